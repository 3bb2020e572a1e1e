#pragma once
// The slide's renderer: background picture, camera, and the drawing services
// that objects use.

#include "doc/camera.h"
#include "doc/file_link.h"
#include "doc/item.h"

class DS_2D_Light : public DS_IOF_Item {
  DS_STORED_CLASS("DS_2D_Light", 3);

 public:
  DS_2D_Light();

  DS_ImageFileLink Image;  // the background picture
  DSM_Camera Camera;
};

// Reads one light through LightReaders; null for an unknown class.
std::unique_ptr<DS_2D_Light> ReadLight(DS_IOF_Virtual& reader);
