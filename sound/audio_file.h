#pragma once
// A background music track carried in the scene.

#include "doc/item.h"

class DS_AudioFile : public DS_IOF_Item {
  DS_STORED_CLASS("DS_AudioFile", 1);

 public:
  ds_string name;  // display name; not used by the player
  Blob file;       // the track's bytes and the path they came from
};
