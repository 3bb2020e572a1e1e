#pragma once
// The stored form of one item, and one object read back from it through the
// object registry: what the kind and effect tests share.

#include <cstdint>
#include <memory>
#include <vector>

#include "doc/archive.h"
#include "objects/ab_obj_constructor.h"

namespace stored {

using Bytes = std::vector<uint8_t>;

inline Bytes Saved(const DS_IOF_Item& item) {
  DS_IOF_W w;
  item.Save(w);
  return w.TakeBytes();
}

// Reads one stored object through the object registry; `left` gets the bytes after it.
inline std::unique_ptr<DS_ABObj_Constructor> ReadStored(const Bytes& b, size_t* left = nullptr) {
  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  auto item = ReadObject(r);
  if (left) *left = buf.Remaining();
  return item;
}

}  // namespace stored
