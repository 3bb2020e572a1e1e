#pragma once
// Where the embedded music tracks are written so that the media platform can
// open them by name: a folder of the store's own, made new under the user's
// temporary folder when the first track is written, holding files of the
// store's own naming. Everything it wrote goes again with RemoveAll (and
// when the store is destroyed).

#include <functional>
#include <string>
#include <vector>

#include "audio/audio.h"

class TempTrackStore final : public audio::TrackStore {
 public:
  // Makes the names of the folder (a new one for each attempt).
  using NameSource = std::function<std::wstring()>;

  // `names` is for tests; by default the names are random.
  explicit TempTrackStore(NameSource names = {});
  ~TempTrackStore() override;
  TempTrackStore(const TempTrackStore&) = delete;
  TempTrackStore& operator=(const TempTrackStore&) = delete;

  std::string Write(std::span<const uint8_t> bytes, const std::string& extension) override;
  void RemoveAll() override;

  // The folder, with a final "\", while there is one; else empty.
  const std::wstring& Folder() const { return folder_; }

 private:
  bool MakeFolder();

  NameSource names_;
  std::wstring folder_;
  std::vector<std::wstring> files_;
  unsigned next_ = 0;
};
