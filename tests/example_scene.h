#pragma once
// The example scene's document, as the build made it, for the tests and
// benchmarks that play it.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

// Its bytes; empty when the file is missing.
inline std::vector<uint8_t> ExampleSceneBytes() {
  std::ifstream in(PELLUCIDE_EXAMPLE_SCENE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
