#pragma once
// Fresh scene services for a test or a benchmark: a recording device, an
// empty document resource cache and a canvas of the caller's size, current
// while the object lives. Everything the services made goes with them, so
// nothing sees what an earlier test left behind.

#include <cstdint>
#include <memory>

#include "gfx/recording/recording_device.h"
#include "gfx/scene_services.h"
#include "scene/doc_resource_cache.h"

struct TestServices {
  explicit TestServices(uint32_t backBufferWidth = 640, uint32_t backBufferHeight = 480)
      : device(backBufferWidth, backBufferHeight) {
    services.device = &device;
    services.resources = std::make_unique<DocResourceCache>();
  }
  // The canvas (picture) size that the particle kinds and view objects read.
  void SetCanvas(uint32_t width, uint32_t height) {
    services.canvas.width = width;
    services.canvas.height = height;
  }
  DocResources& Resources() { return *services.resources; }

  // Declared first: the services' device objects go before the device.
  gfx::RecordingDevice device;
  SceneServices services;
  ScopedSceneServices current{services};
};
