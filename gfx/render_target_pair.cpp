/*
 * Makes and drops a pair of equal textures, with current as a further reference to the one that
 * index selects.
 */
#include "gfx/render_target_pair.h"

bool RenderTargetPair::Create(uint32_t w, uint32_t h) {
  Release();
  gfx::GraphicsDevice* device = gfx::Device();
  if (!device || w == 0 || h == 0) return false;
  for (auto& t : textures) {
    t = device->CreateTexture(w, h, 1, gfx::usage::kRenderTarget, gfx::Format::A8R8G8B8,
                              gfx::Pool::Default);
  }
  width = w;
  height = h;
  current = textures[index];
  return textures[0] && textures[1];
}

void RenderTargetPair::Release() {
  // current shares ownership, so it has to go too or its texture would stay alive. width, height
  // and index are kept.
  current.reset();
  textures[0].reset();
  textures[1].reset();
}

bool MaskTarget::Make(const gfx::TextureRef& mask, uint32_t w, uint32_t h) {
  if (!Create(w, h)) return false;
  gfx::GraphicsDevice* device = gfx::Device();
  // A missing mask is no failure: the pair exists, but nothing is copied into it.
  if (device && mask && current) {
    device->CopySurface(current->SurfaceLevel(0), mask->SurfaceLevel(0),
                        gfx::ImageFilter::Triangle);
  }
  return true;
}
