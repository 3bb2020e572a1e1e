#include "objects/fog.h"

#include <cmath>

#include "common/random.h"
#include "objects/view_edges.h"

DS_FogConstructor::DS_FogConstructor() {
  alphaMin = 0.2f;
  transparency.SetValue(50);
}

DS_FogConstructor::DS_FogConstructor(const DS_FogConstructor& other) = default;

void DS_FogConstructor::SerializeFields(ItemArchive& a) {
  a.Float("maxSpeedX", maxSpeedX);
  a.Float("maxSpeedY", maxSpeedY);
  a.BaseLevel<DS_BaseSpriteProp>(*this);
}

void DS_FogConstructor::InitParticle(Particle& p) {
  p.pos = RandomPointInView();
  p.velX = -maxSpeedX + Rand01() * 2 * maxSpeedX;
  p.velY = -maxSpeedY + Rand01() * 2 * maxSpeedY;
  p.alpha = Rand01();
  p.spin = MatrixRotationZ(Rand01() * 0.008f - 0.004f);
}

namespace {

// Vec3TransformNormal in the same order of operations, inline for the loop.
inline Vector3 Turn(const Vector3& v, const Matrix& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

}  // namespace

void DS_FogConstructor::UpdateParticle(Particle& p) { UpdateParticles(&p, 1); }

void DS_FogConstructor::UpdateParticles(Particle* ps, size_t n) {
  // Local copies stay in registers across the stores to each particle.
  const ViewEdges e = ViewEdges::Of(*this);
  const ParticleColour colour = Colour();
  const float step = this->step, alphaMin = this->alphaMin, alphaMax = this->alphaMax;
  for (size_t i = 0; i < n; ++i) {
    Particle& p = ps[i];
    p.pos.x += step * p.velX;
    p.pos.y += step * p.velY;

    p.alpha += step * p.alphaSpeed;
    if (alphaMin > p.alpha) {
      p.alpha = alphaMin;
      p.alphaSpeed = -p.alphaSpeed;
    } else if (p.alpha > alphaMax) {
      p.alpha = alphaMax;
      p.alphaSpeed = -p.alphaSpeed;
    }

    // The centre turns back at the edges; it is never pushed inside, so it
    // keeps heading back for as long as it stays beyond an edge.
    const float x = p.pos.x, y = p.pos.y;
    if (e.B < y) p.velY = -std::fabs(p.velY);
    if (e.T > y) p.velY = std::fabs(p.velY);
    if (e.L > x) p.velX = std::fabs(p.velX);
    if (e.R < x) p.velX = -std::fabs(p.velX);

    // Once per update, whatever the time step.
    p.right = Turn(p.right, p.spin);
    p.up = Turn(p.up, p.spin);

    p.argb = colour.Of(p.alpha);
  }
}

const RegisterItemClass<DS_FogConstructor, DS_ABObj_Constructor> registerFog(ObjectReaders());
