#pragma once
// Textures made from module resources, created once and shared: library
// images by (library, id) and the program's built-in textures by number.

#include <map>
#include <utility>

#include "common/ds_string.h"
#include "gfx/device.h"

struct TextureInfo {
  gfx::TextureRef texture;
  uint32_t width = 0, height = 0;  // the image's own size
  float ratio = 1.0f;              // height / width; 1 until a texture exists
};

class TextureCache {
 public:
  // The texture of resource `id` of type "DDS" in `module` (empty: the
  // program itself), made with `load`; an empty info when it cannot be made.
  TextureInfo ModuleTexture(ds_string_view module, int64_t id, const gfx::TextureLoad& load);
  void Clear() { textures_.clear(); }

 private:
  std::map<std::pair<ds_string, int64_t>, TextureInfo> textures_;
};

// The texture cache of the current scene services.
TextureCache& TheTextureCache();

// Made from raw image bytes; empty when the device refuses them.
TextureInfo MakeTexture(const void* bytes, size_t size, const gfx::TextureLoad& load);

// A built-in texture: the program's own "DDS" resource `number`, with a full
// mip chain; null when there is no such resource.
gfx::TextureRef BuiltInTexture(int number);
