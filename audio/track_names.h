#pragma once
// Which file name extensions an embedded music track may keep on the file
// the track store writes for it. Anything else (no extension, an unknown one,
// one with other characters) is written without one: a document's name never
// chooses how the system opens the file.

#include <string>
#include <string_view>

#include "common/ds_string.h"

namespace audio {

// True for the lower-case audio extensions below, with their dot (".mp3").
bool IsTrackExtension(std::string_view extension);

// The extension of the last part of a stored path (parts end at "\" or "/"),
// lower-cased, when it is a track extension; otherwise empty.
std::string TrackExtension(ds_string_view storedPath);

}  // namespace audio
