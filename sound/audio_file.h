#pragma once
// A background music track carried in the scene.

#include <string>

#include "doc/item.h"

class DS_AudioFile : public DS_IOF_Item {
  DS_STORED_CLASS("DS_AudioFile", 1);

 public:
  ds_string name;  // display name; not used by the player
  Blob file;       // the track's bytes and the path they came from

  // Not stored: the file the track store wrote for the track (PrepareTrack),
  // the only path ever played. Empty while there is none.
  std::string playPath;
};
