#pragma once
// Two render-target textures (one level, 32-bit ARGB, default pool), one of
// them current: the scene capture of a light, and the mask targets that
// objects draw into.

#include <cstdint>

#include "gfx/device.h"

struct RenderTargetPair {
  gfx::TextureRef textures[2];
  gfx::TextureRef current;
  int index = 0;
  gfx::SurfaceRef savedTarget, savedDepth;
  uint32_t width = 0, height = 0;

  // Makes both textures at w x h (releasing earlier ones); false without a
  // device or when the device refuses.
  bool Create(uint32_t w, uint32_t h);
  void Release();
};

// A render-target pair that starts as a copy of a mask image; objects draw
// into it. Its size is kept so the pair can be made again after a reset.
struct MaskTarget : RenderTargetPair {
  // Makes the pair at w x h and copies the mask texture into the current one.
  bool Make(const gfx::TextureRef& mask, uint32_t w, uint32_t h);
};
