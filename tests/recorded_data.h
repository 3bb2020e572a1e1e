#pragma once
// Small helpers of the tests that build documents' records and read back
// what the recording device kept of a draw.

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "doc/archive.h"
#include "gfx/recording/recording_calls.h"

// A file record of `name` holding `data`, as a document carries it.
inline FileRecord Record(const char16_t* name, std::vector<uint8_t> data) {
  FileRecord r;
  r.name = name;
  r.data = std::move(data);
  return r;
}

// The vertices a recorded draw kept, as vertices of type V.
template <class V>
std::vector<V> VerticesOf(const gfx::Call& draw) {
  std::vector<V> v(draw.vertices.size() / sizeof(V));
  if (!v.empty()) std::memcpy(v.data(), draw.vertices.data(), v.size() * sizeof(V));
  return v;
}
