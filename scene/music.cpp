/*
 * Turns a track's embedded bytes into a playable file, with the play path carrying the result from
 * PrepareTrack to PlayTrack.
 */
#include "scene/music.h"

#include <algorithm>
#include <vector>

#include "audio/track_names.h"

void PrepareTrack(DS_AudioFile& track, audio::TrackStore* store) {
  track.playPath.clear();
  if (track.file.data.empty() || !store) return;
  std::string path = store->Write(track.file.data, audio::TrackExtension(track.file.name));
  if (path.empty()) return;  // the track stays silent
  track.playPath = std::move(path);
  // Swapping frees the memory, which clear() would keep; preparing the same track again then finds
  // no bytes and leaves it silent.
  std::vector<uint8_t>().swap(track.file.data);
}

bool PlayTrack(const DS_AudioFile& track, audio::MusicPlayer* player) {
  if (!player) return false;
  if (track.playPath.empty()) {
    // Otherwise the previous track would play on.
    player->Stop();
    return false;
  }
  return player->Play(track.playPath);
}

long ClampMusicVolume(long volume) {
  return std::clamp(volume, audio::kSilence, audio::kFullVolume);
}
