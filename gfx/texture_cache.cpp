/*
 * Turns image bytes into textures and keeps those made from module resources, so that later
 * requests share one texture. Failures are not stored, so a request made before the device or the
 * resources exist can succeed later.
 */
#include "gfx/texture_cache.h"

#include "gfx/scene_services.h"

TextureInfo MakeTexture(const void* bytes, size_t size, const gfx::TextureLoad& load) {
  TextureInfo info;
  gfx::GraphicsDevice* device = gfx::Device();
  if (!device || !bytes || size == 0) return info;
  gfx::ImageInfo image;
  info.texture = device->CreateTextureFromMemory(bytes, size, load, &image);
  if (info.texture) {
    info.width = image.width;
    info.height = image.height;
    // Height over width, 0.5625 for 1920 x 1080; an image reporting no width keeps 1 instead of
    // dividing by 0.
    info.ratio = image.width ? static_cast<float>(image.height) / image.width : 1.0f;
  }
  return info;
}

TextureInfo TextureCache::ModuleTexture(ds_string_view module, int64_t id,
                                        const gfx::TextureLoad& load) {
  const auto key = std::make_pair(ds_string(module), id);
  // The key leaves out load: whoever asks first settles the mip levels and filters for later
  // callers.
  if (auto it = textures_.find(key); it != textures_.end() && it->second.texture) {
    return it->second;
  }
  ModuleResources* resources = TheModuleResources();
  if (!resources) return {};
  const auto bytes = resources->Find(module, ResourceType::DDS, id);
  if (!bytes) return {};
  TextureInfo info = MakeTexture(bytes->data, bytes->size, load);
  if (info.texture) textures_[key] = info;
  return info;
}

gfx::TextureRef BuiltInTexture(int number) {
  gfx::TextureLoad load;
  load.mipLevels = 0;  // a full chain
  load.filter = gfx::ImageFilter::None;
  load.mipFilter = gfx::ImageFilter::Default;
  return TheTextureCache().ModuleTexture(u"", number, load).texture;
}
