#pragma once
// The background music's track handling: each embedded track is written
// through the track store to a file of the store's own naming, and only
// that file is ever played. A path stored in the document is never opened.

#include "audio/audio.h"
#include "sound/audio_file.h"

// Writes the track's bytes through `store` (keeping the stored name's
// extension when it is a track extension) and records the new file as the
// track's play path; the bytes are released once written. A track without
// bytes, without a store, or whose write fails has no play path.
void PrepareTrack(DS_AudioFile& track, audio::TrackStore* store);

// Starts the track on `player`; a track without a play path stops the music.
// False when nothing plays.
bool PlayTrack(const DS_AudioFile& track, audio::MusicPlayer* player);

// The music volume held within what the player takes (-10000..0).
long ClampMusicVolume(long volume);
