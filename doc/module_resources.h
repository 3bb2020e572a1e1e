#pragma once
// Access to resources stored in program modules: the program's own ("DDS"
// resources such as the built-in textures) and library modules named by
// links. The platform provides it and installs it in the scene services;
// without one, nothing is found.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/ds_string.h"

enum class ResourceType { DDS, RCData };

struct ResourceBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

class ModuleResources {
 public:
  virtual ~ModuleResources() = default;
  // False when the library cannot be loaded (an empty name is the program itself).
  virtual bool HasModule(ds_string_view module) = 0;
  // Resource `id` of `type` in `module`; nothing when the module or the resource is missing.
  virtual std::optional<ResourceBytes> Find(ds_string_view module, ResourceType type,
                                            int64_t id) = 0;
};
