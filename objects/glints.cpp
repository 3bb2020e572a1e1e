#include "objects/glints.h"

#include <cmath>

#include "common/random.h"
#include "objects/view_edges.h"
#include "params/param_fields.h"

namespace {

constexpr float kQuarterPi = 0.7853982f;
constexpr float kEighthPi = 0.3926991f;
constexpr float kDegrees = 0.017453292f;  // radians per degree

}  // namespace

// --- Sparkles

DS_SparkleConstructor::DS_SparkleConstructor() { viewFlag = 1; }

void DS_SparkleConstructor::SerializeFields(ItemArchive& a) {
  a.BaseLevel<DS_BaseSpriteProp>(*this);
}

void DS_SparkleConstructor::InitParticle(Particle& p) {
  p.velX = Rand01() * 50 - 25;
  p.velY = Rand01() * 50 - 25;
  p.dirX = p.dirY = p.dirZ = p.drift = 0;
  p.pos = RandomPointInView();
  p.alpha = Rand01();
}

void DS_SparkleConstructor::UpdateParticle(Particle& p) { UpdateParticles(&p, 1); }

void DS_SparkleConstructor::UpdateParticles(Particle* ps, size_t n) {
  // Local copies stay in registers across the stores to each particle.
  const ParticleColour colour = Colour();
  const TwinkleFrame twinkle = TwinkleNow();
  const float step = twinkle.step;
  const float size = static_cast<float>(spriteSize.value);
  for (size_t i = 0; i < n; ++i) {
    Particle& p = ps[i];
    p.pos.x += step * p.velX;
    p.pos.y += step * p.velY;
    Twinkle(p, true, twinkle);
    p.argb = colour.Of(p.alpha);
    const float b = p.sizeFactor * size * 0.5f;
    p.halfW = 0.5f * b * (1 + p.alpha);
    p.halfH = 0.5f * b + 0.5f * p.alpha * p.halfW;
  }
}

const RegisterItemClass<DS_SparkleConstructor, DS_ABObj_Constructor> registerSparkle(
    ObjectReaders());

// --- God rays

DS_GodRayConstructor::DS_GodRayConstructor() { angle.SetValue(80); }

void DS_GodRayConstructor::SerializeFields(ItemArchive& a) {
  Field(a, "angle", angle);
  a.BaseLevel<DS_BaseSpriteProp>(*this);
}

Vector3 DS_GodRayConstructor::RayUp(unsigned int degrees) {
  // In float arithmetic, so that angles of 360 and more do not wrap.
  const float a = static_cast<float>(degrees);
  // Angle 80 becomes 100 degrees, whose tangent of about -5.67 gives a lean of -0.18. Angle 360
  // becomes 0 and takes the upright case. The y part stays 1, so a slanted ray keeps its full
  // height.
  const float theta = (a < 180.0f ? 180.0f - a : 360.0f - a) * kDegrees;
  const float t = std::tan(theta);
  const float lean = 1.0f / t;
  // A zero tangent has no finite lean; such a ray is drawn upright.
  if (t == 0 || !std::isfinite(lean)) return Vector3{0, 1, 0};
  return Vector3{lean, 1, 0};
}

Vector3 DS_GodRayConstructor::RayUpOf(unsigned int degrees) {
  if (!rayUpKnown || rayUpDegrees != degrees) {
    rayUp = RayUp(degrees);
    rayUpDegrees = degrees;
    rayUpKnown = true;
  }
  return rayUp;
}

void DS_GodRayConstructor::InitParticle(Particle& p) {
  const ViewEdges e = ViewEdges::Of(*this);
  const float x = e.L + Rand01() * (e.R - e.L);
  p.velX = Rand01() * 20 - 10;
  p.dirX = p.dirY = p.dirZ = p.velY = p.drift = 0;
  p.pos = Vector3{x, (e.B - e.T) * 0.5f, 0};
  p.halfW = static_cast<float>(spriteSize.value) * 0.5f;
  p.halfH = e.H * 0.5f;
  p.up = RayUpOf(angle.value);
  p.alpha = Rand01();
}

void DS_GodRayConstructor::UpdateParticle(Particle& p) {
  Shine(p, Colour(), TwinkleNow(), localTime);
}

void DS_GodRayConstructor::UpdateParticles(Particle* ps, size_t n) {
  const ParticleColour colour = Colour();
  const TwinkleFrame twinkle = TwinkleNow();
  const float step = twinkle.step, localTime = this->localTime;
  // A ray draws only when its timer is due or it fades out; the others take
  // a loop without calls. There the twinkle comes first: it shares its sum
  // with the test, and the move touches none of its fields.
  UpdateSplit(
      ps, n, [&](const Particle& p) { return localTime - p.timerA > 0.25f || twinkle.Fades(p); },
      [&](Particle& p) {
        Twinkle(p, false, twinkle);
        p.argb = colour.Of(p.alpha);
        p.pos.x += step * p.velX;
        p.pos.y += step * p.velY;
      },
      [&](Particle& p) { Shine(p, colour, twinkle, localTime); });
}

void DS_GodRayConstructor::Shine(Particle& p, const ParticleColour& colour,
                                 const TwinkleFrame& twinkle, float localTime) {
  if (localTime - p.timerA > 0.25f) {
    p.timerA = localTime;
    if ((Rand15() & 1) == 1) {
      p.velX = RandRange(-10, 10);
      p.velY = 0;
      p.drift = 0;
    }
  }
  p.pos.x += twinkle.step * p.velX;
  p.pos.y += twinkle.step * p.velY;
  Twinkle(p, true, twinkle);
  p.argb = colour.Of(p.alpha);
}

const RegisterItemClass<DS_GodRayConstructor, DS_ABObj_Constructor> registerGodRay(ObjectReaders());

// --- Lightning

DS_LightingConstructor::DS_LightingConstructor() {
  blendMode.SetValue(1);
  viewFlag = 1;
}

void DS_LightingConstructor::SerializeFields(ItemArchive& a) {
  a.BaseLevel<DS_BaseSpriteProp>(*this);
}

void DS_LightingConstructor::InitParticle(Particle& p) {
  // Must come first: the placement below needs the half sizes.
  ApplySize(p);
  const ViewEdges e = ViewEdges::Of(*this);
  // Fully inside the view; a flash larger than the view overhangs it evenly
  // on the far side instead.
  const float x = e.L + p.halfW + Rand01() * (e.R - e.L - 2 * p.halfW);
  const float y = e.T + p.halfH + Rand01() * (e.B - e.T - 2 * p.halfH);
  p.pos = Vector3{x, y, 0};
  const float a = Rand01() * kQuarterPi - kEighthPi;
  const Matrix m = MatrixRotationZ(a);
  const float s = (Rand15() & 1) == 0 ? 1.0f : -1.0f;
  p.right = Vec3TransformNormal(Vector3{s, 0, 0}, m);
  p.up = Vec3TransformNormal(Vector3{0, 1, 0}, m);
  p.alpha = 0;
}

void DS_LightingConstructor::UpdateParticle(Particle& p) {
  const float step = this->step, localTime = this->localTime;
  if (p.alpha != 0) {
    p.alpha -= step * 6;
    if (localTime - p.timerA > 0.15f) {
      p.timerA = localTime;
      if ((Rand15() & 1) == 1) p.alpha = 1;  // a re-flash
    }
  }
  if (p.alpha == 0) {
    if (localTime - p.timerA > 1) {
      p.timerA = localTime;
      if ((Rand15() & 1) == 1) {
        InitParticle(p);  // a new strike elsewhere
        p.alpha = 1;
      }
    }
  }
  if (p.alpha < 0) {
    p.alpha = 0;
    p.timerA = localTime;
  }
  UpdateColour(p);
}

void DS_LightingConstructor::UpdateParticles(Particle* ps, size_t n) {
  const ParticleColour colour = Colour();
  const float localTime = this->localTime;
  const float fade = step * 6;
  // Only a timer that has run out draws: a flash whose timer has not (by
  // far the most of them) takes the path without the draws, where whether
  // it is lit only selects values instead of branching.
  UpdateSplit(
      ps, n,
      [&](const Particle& p) {
        return localTime - p.timerA > ChooseIfNonZero(p.alpha, 0.15f, 1.0f);
      },
      [&](Particle& p) {
        // a - 0 is a itself, -0 too.
        float a = p.alpha - ChooseIfNonZero(p.alpha, fade, 0.0f);
        // A flash that has faded out waits from now; once a frame per flash.
        if (a < 0) {
          a = 0;
          p.timerA = localTime;
        }
        p.alpha = a;
        p.argb = colour.Of(a);
      },
      [&](Particle& p) { DS_LightingConstructor::UpdateParticle(p); });
}

const RegisterItemClass<DS_LightingConstructor, DS_ABObj_Constructor> registerLighting(
    ObjectReaders());
