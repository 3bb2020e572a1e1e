// Fuzz target over the scene at run time: any bytes that read as a document
// are loaded, built and played for a few frames on the recording device
// (fuzz/scene_runtime.h). They must play or fail with FormatError, never
// crash, touch memory they do not own, leak or reach undefined behaviour.

#include <cstddef>
#include <cstdint>

#include "fuzz/scene_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)scene_runtime::Play(data, size);
  return 0;
}
