#pragma once
// What the tests of the particle kinds share: an independent copy of the
// program's generator to work out expected values, the view set as a loaded
// document would set it, the stored view and sprite sections written from
// their stored field order (independently of the loader), and stored-form
// round trips. The canvas comes from the test's own TestServices.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/ds_string.h"
#include "doc/archive.h"
#include "objects/ab_obj_constructor.h"
#include "objects/particle_system.h"
#include "objects/view_obj_ctrl.h"
#include "tests/stored_bytes.h"
#include "tests/test_services.h"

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

// The stored view section: the view rectangle, its fractions, the flag, from
// version 2 the speed, then the object section with the name.
struct StoredView {
  std::array<int32_t, 6> rect{0, 800, 0, 600, 0, 0};  // left, right, top, bottom, spareA, spareB
  std::array<float, 4> norm{0, 1, 0, 1};              // left, right, top, bottom
  bool flag = false;
  uint32_t speed = 60;
  ds_string name;
};

inline void WriteViewSection(DS_IOF_W& w, const StoredView& v, int version) {
  WriteSectionHeader(w, u"DS_ViewObjCtrl", version);
  for (int32_t e : v.rect) w.WriteDWord(static_cast<uint32_t>(e));
  for (float f : v.norm) w.WriteFloat(f);
  w.WriteBool(v.flag);
  if (version > 1) w.WriteUInt(v.speed);
  WriteSectionHeader(w, u"DS_ABObj_Constructor", 1);
  w.WriteString(v.name);
}

// The stored sprite section, every field in its stored order. Version 1 keeps
// the image animation itself, versions 1 and 2 keep the speed here, and the
// view section inside is of version 2 from sprite version 3 on.
struct StoredSprite {
  StoredView view;
  uint32_t count = 1;
  uint32_t speed = 60;  // versions 1 and 2 only
  uint32_t spriteSize = 64;
  uint32_t transparency = 20;
  uint32_t blendMode = 0;
  int32_t colour = 0x00FF8000;
  float twinkleSpeed = 0.25f, alphaMin = 0.1f, alphaMax = 0.9f, sizeMin = 0.5f, sizeMax = 1.0f;
  ds_string image;  // the image and overlay links, from version 2
  int64_t imageStamp = 3;
  ds_string overlay;
  int64_t overlayStamp = 0;
  std::vector<FileRecord> legacyFrames;  // version 1
  FileRecord legacyOverlay;              // version 1
  uint32_t extraCount = 1;
  float extraRate = 0;
  uint32_t frameCount = 1;
  float frameRate = 0;
  bool isStrip = false;
  std::vector<float> legacyTimes;   // version 1, its last field
  uint32_t imageSource = 0;         // from version 4
  uint32_t flipV = 0, flipH = 1;    // from version 5
  uint32_t rebuildOnFrameOnly = 0;  // from version 6
};

inline void WriteSpriteSection(DS_IOF_W& w, const StoredSprite& s, int version = 6) {
  WriteSectionHeader(w, u"DS_BaseSpriteProp", version);
  WriteViewSection(w, s.view, version >= 3 ? 2 : 1);
  w.WriteUInt(s.count);
  if (version < 3) w.WriteUInt(s.speed);
  w.WriteUInt(s.spriteSize);
  w.WriteUInt(s.transparency);
  w.WriteDWord(s.blendMode);
  w.WriteInt(s.colour);
  for (float f : {s.twinkleSpeed, s.alphaMin, s.alphaMax, s.sizeMin, s.sizeMax}) w.WriteFloat(f);
  if (version == 1) {
    w.WriteInt(static_cast<int32_t>(s.legacyFrames.size()));
    for (const FileRecord& r : s.legacyFrames) w.WriteFileRecord(r);
    w.WriteFileRecord(s.legacyOverlay);
  } else {
    w.WriteString(s.image);
    w.WriteInt64(s.imageStamp);
    w.WriteString(s.overlay);
    w.WriteInt64(s.overlayStamp);
  }
  w.WriteUInt(s.extraCount);
  w.WriteFloat(s.extraRate);
  w.WriteUInt(s.frameCount);
  w.WriteFloat(s.frameRate);
  w.WriteBool(s.isStrip);
  if (version == 1) {
    w.WriteInt(static_cast<int32_t>(s.legacyTimes.size()));
    for (float t : s.legacyTimes) w.WriteFloat(t);
    return;
  }
  if (version > 3) w.WriteDWord(s.imageSource);
  if (version > 4) {
    w.WriteDWord(s.flipV);
    w.WriteDWord(s.flipH);
  }
  if (version > 5) w.WriteDWord(s.rebuildOnFrameOnly);
}

using stored::ReadStored;
using stored::Saved;

}  // namespace kinds
