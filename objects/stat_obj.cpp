#include "objects/stat_obj.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "common/checked.h"
#include "common/random.h"
#include "objects/sprite_array_obj.h"
#include "params/param_fields.h"

namespace {

// Writes an edge without telling its controllers, but keeps its undo mirror
// current. Truncated toward zero and held within the edge limit; a sprite
// of no defined size (a NaN size factor) gets the edge's default, 0.
void SetEdgeQuietly(MediaParamT<int>& edge, float v) {
  const int32_t limit = DS_ViewObjCtrl::kEdgeLimit;
  edge.value = ToIntClamped(v, -limit, limit, 0);
  edge.undo.OnParamChanged(nullptr);
}

}  // namespace

// --- Static emitter

DS_StatObjConstructor::DS_StatObjConstructor(const DS_StatObjConstructor& other) = default;

void DS_StatObjConstructor::SerializeFields(ItemArchive& a) {
  Field(a, "placement", placement);
  Field(a, "rotationAngle", rotationAngle);
  if (a.Version() < 2) {
    // Where version 1 kept them; a newer sprite section stores them again.
    Field(a, "flipV", flipV);
    Field(a, "flipH", flipH);
  }
  a.BaseLevel<DS_BaseSpriteProp>(*this);
}

std::unique_ptr<DS_ABObj> DS_StatObjConstructor::CreateObject() {
  ConvertLegacyImages();
  auto obj = std::make_unique<DS_SpriteArrayObj>(Clone());
  obj->markerState = 1;
  return obj;
}

void DS_StatObjConstructor::GetScreenQuad(std::array<DX_V::PT, 4>& out) const {
  const float L = static_cast<float>(placement.left.value);
  const float R = static_cast<float>(placement.right.value);
  const float T = static_cast<float>(placement.top.value);
  const float B = static_cast<float>(placement.bottom.value);
  out = {DX_V::PT{L, B, 1, 0, 1}, DX_V::PT{L, T, 1, 0, 0}, DX_V::PT{R, B, 1, 1, 1},
         DX_V::PT{R, T, 1, 1, 0}};
}

bool DS_StatObjConstructor::HitTest(float x, float y) const { return placement.Contains(x, y); }

void DS_StatObjConstructor::InitParticle(Particle& p) {
  const float x = static_cast<float>(placement.spareA.value);
  const float y = static_cast<float>(placement.spareB.value);
  p.pos.x = x;
  p.pos.y = y;
  ApplySize(p);
  UpdateColour(p);
  // Converted before negating: the angle is unsigned.
  const float angle = -static_cast<float>(rotationAngle.value) * std::numbers::pi_v<float> / 180.0f;
  orientation = MatrixRotationZ(angle);
  p.right = Vec3TransformNormal({1, 0, 0}, orientation);
  p.up = Vec3TransformNormal({0, 1, 0}, orientation);

  const float a = std::fabs(p.right.x * p.halfW);
  const float b = std::fabs(p.up.x * p.halfH);
  const float c = std::fabs(p.up.y * p.halfH);
  const float d = std::fabs(p.right.y * p.halfW);
  SetEdgeQuietly(placement.left, x - a - b);
  SetEdgeQuietly(placement.right, x + a + b);
  SetEdgeQuietly(placement.top, y - c - d);
  SetEdgeQuietly(placement.bottom, y + c + d);
}

const RegisterItemClass<DS_StatObjConstructor, DS_ABObj_Constructor> registerStatObj(
    ObjectReaders());

// --- Flower

DS_FlowerConstructor::DS_FlowerConstructor(const DS_FlowerConstructor& other) = default;

void DS_FlowerConstructor::SerializeFields(ItemArchive& a) {
  a.Float("bendAmplitude", bendAmplitude);
  a.BaseLevel<DS_StatObjConstructor>(*this);
}

namespace {

// The shear of a flower at phase `phase`: not finite for a bend of a half
// turn (an amplitude of 90 degrees or more) or a NaN time or amplitude.
inline float FlowerShear(float localTime, float phase, float amplitude) {
  const double s = std::sin(static_cast<double>(localTime) + static_cast<double>(phase));
  const double bend = s * static_cast<double>(amplitude) + 90.0;
  const double theta = (180.0 - bend) * 2.0 * std::numbers::pi / 360.0;
  return static_cast<float>(1.0 / std::tan(theta));
}

}  // namespace

void DS_FlowerConstructor::UpdateParticle(Particle& p) { UpdateParticles(&p, 1); }

void DS_FlowerConstructor::UpdateParticles(Particle* ps, size_t n) {
  const float x = static_cast<float>(placement.spareA.value);
  const float y = static_cast<float>(placement.spareB.value);
  // Flowers of one emitter mostly share their phase: the shear is the same
  // for the same phase, so it is worked out once for each run of them.
  float phase = 0, e = 0;
  Vector3 up{};
  bool known = false;
  for (size_t i = 0; i < n; ++i) {
    Particle& p = ps[i];
    if (!known || std::bit_cast<uint32_t>(p.velY) != std::bit_cast<uint32_t>(phase)) {
      phase = p.velY;
      e = FlowerShear(localTime, phase, bendAmplitude);
      if (std::isfinite(e)) up = Vec3TransformNormal({e, 1, 0}, orientation);
      known = true;
    }
    // A bend of a half turn lays the sprite flat: the shear is unbounded,
    // and the flower keeps its last pose rather than going to infinity.
    if (!std::isfinite(e)) continue;
    p.up = up;
    p.pos.x = x - p.right.x * p.halfH * e;
    p.pos.y = y - e * p.halfH * p.right.y;
  }
}

const RegisterItemClass<DS_FlowerConstructor, DS_ABObj_Constructor> registerFlower(ObjectReaders());

// --- Discharge

DS_DischargeConstructor::DS_DischargeConstructor(const DS_DischargeConstructor& other) = default;

void DS_DischargeConstructor::SerializeFields(ItemArchive& a) {
  a.BaseLevel<DS_StatObjConstructor>(*this);
}

unsigned DS_DischargeConstructor::NextFrame(unsigned frame) const {
  // With fewer than two frames no other frame exists and the draw would
  // never end (and a count of 0 would divide by zero).
  if (frameCount < 2) return 0;
  unsigned n = frame;
  while (n == frame) n = static_cast<unsigned>(Rand15()) % frameCount;
  return n;
}

const RegisterItemClass<DS_DischargeConstructor, DS_ABObj_Constructor> registerDischarge(
    ObjectReaders());
