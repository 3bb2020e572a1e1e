// Fuzz target over the whole scene document: banner, scene root with its
// slides, lights and objects created through the class registries, and the
// resources section. Any bytes must read or fail with FormatError.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "scene/scene_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    SceneDocument doc = ReadSceneDocument(data, size);
    // A document that reads writes back, unless it holds items of unknown
    // classes, which have nothing to write.
    try {
      (void)WriteSceneDocument(doc);
    } catch (const std::logic_error&) {
    }
  } catch (const FormatError&) {
    // A damaged document.
  }
  return 0;
}
