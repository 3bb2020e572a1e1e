#pragma once
// What the tests of the particle kinds share: an independent copy of the
// program's generator to work out expected values, the canvas and view set
// as a loaded document would set them, and stored-form round trips.

#include <cstdint>
#include <memory>
#include <vector>

#include "doc/archive.h"
#include "gfx/render_context.h"
#include "objects/ab_obj_constructor.h"
#include "objects/particle_system.h"
#include "objects/view_obj_ctrl.h"

namespace kinds {

using Bytes = std::vector<uint8_t>;

// The generator's own arithmetic, kept apart from the code under test.
struct Lcg {
  uint32_t state = 1;
  int Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
  float R() { return static_cast<float>(Next()) / 32767.0f; }
};

inline void SetCanvas(uint32_t w, uint32_t h) {
  TheCanvasSize().width = w;
  TheCanvasSize().height = h;
}

// The whole canvas as the view. A description constructed while a canvas
// size is set derives its fractions from its zero pixel edges, so tests set
// them as a loaded document would.
inline void WholeView(DS_ViewObjCtrl& v) {
  v.normLeft = 0;
  v.normRight = 1;
  v.normTop = 0;
  v.normBottom = 1;
}

// A new particle as the geometry makes it: InitBase, Reset, then the kind's InitParticle.
inline Particle NewParticle(DS_ParticleSystemCtrl& kind) {
  Particle p;
  kind.InitBase(p);
  kind.Reset(p);
  kind.InitParticle(p);
  return p;
}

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

}  // namespace kinds
