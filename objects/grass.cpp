#include "objects/grass.h"

#include <cmath>

#include "common/random.h"
#include "gfx/render_context.h"
#include "objects/view_edges.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

}  // namespace

DS_GrassConstructor::DS_GrassConstructor(const DS_GrassConstructor& other) = default;

void DS_GrassConstructor::SerializeFields(ItemArchive& a) {
  a.Float("bendAmplitude", bendAmplitude);
  a.BaseLevel<DS_BaseSpriteProp>(*this);
}

void DS_GrassConstructor::InitParticle(Particle& p) {
  const ViewEdges e = ViewEdges::Of(*this);
  const float x = e.L + Rand01() * (e.R - e.L);
  p.pos = Vector3{x, e.B - p.halfH, p.pos.z};
  p.drift = x;
  p.velY = Rand01() * kHalfPi;
  const float s = (Rand15() & 1) == 0 ? 1.0f : -1.0f;
  p.right = Vector3{s, 0, 0};
}

void DS_GrassConstructor::UpdateParticle(Particle& p) { UpdateParticles(&p, 1); }

void DS_GrassConstructor::UpdateParticles(Particle* ps, size_t n) {
  const float W = static_cast<float>(TheCanvasSize().width);
  const float localTime = this->localTime, bendAmplitude = this->bendAmplitude;
  for (size_t i = 0; i < n; ++i) {
    Particle& p = ps[i];
    // Without a canvas width the position term has no meaning; it is left out.
    const float along = W != 0 ? p.pos.x / W * kTwoPi : 0.0f;
    const float a = std::sin(localTime + p.velY + along);
    const float bend = a * bendAmplitude + 90.0f;
    const float theta = (180.0f - bend) * kTwoPi / 360.0f;
    const float t = std::tan(theta);
    const float lean = 1.0f / t;
    // A blade bent flat (tan 0) has no finite lean: it keeps the last one.
    if (t != 0 && std::isfinite(lean)) p.up = Vector3{lean, 1, 0};
    p.pos.x = p.drift - p.up.x * p.halfH;
  }
}

const RegisterItemClass<DS_GrassConstructor, DS_ABObj_Constructor> registerGrass(ObjectReaders());
