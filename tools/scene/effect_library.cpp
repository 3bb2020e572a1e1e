/*
 * Looks an effect up by scanning the list from the start.
 */
#include "tools/scene/effect_library.h"

const LibraryEffect* FindLibraryEffect(int64_t id) {
  for (const LibraryEffect& e : LibraryEffects()) {
    if (e.id == id) return &e;
  }
  return nullptr;
}
