#include "audio/track_names.h"

#include <array>

namespace audio {

namespace {

// Compressed and plain audio the media platform renders by file name.
constexpr std::array<std::string_view, 9> kTrackExtensions = {
    ".mp3", ".mp2", ".mpa", ".wav", ".wma", ".mid", ".midi", ".aif", ".aiff"};

}  // namespace

bool IsTrackExtension(std::string_view extension) {
  for (std::string_view allowed : kTrackExtensions) {
    if (extension == allowed) return true;
  }
  return false;
}

std::string TrackExtension(ds_string_view storedPath) {
  const size_t slash = storedPath.find_last_of(u"\\/");
  const ds_string_view name =
      slash == ds_string_view::npos ? storedPath : storedPath.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot == ds_string_view::npos) return {};
  std::string extension;
  for (char16_t c : name.substr(dot)) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    // Only ASCII reaches the comparison; anything else cannot match.
    if (c > 0x7F) return {};
    extension.push_back(static_cast<char>(c));
  }
  return IsTrackExtension(extension) ? extension : std::string();
}

}  // namespace audio
