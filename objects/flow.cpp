#include "objects/flow.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/random.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define PELLUCIDE_FLOW_SSE2 1
#endif
#include "objects/view_edges.h"
#include "params/param_fields.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kRainTurn = 4.712389f;  // 3 pi / 2

float Seconds(const MediaParamT<unsigned int>& ms) { return static_cast<float>(ms.value) * 0.001f; }

Vector3 Xyz(const Vector4& v) { return Vector3{v.x, v.y, v.z}; }

// Whether the particle lies completely outside side `side` of the view.
inline bool Outside(int side, const ViewEdges& e, const Particle& p) {
  const float x = p.pos.x, y = p.pos.y;
  switch (side) {
    case 0:
      return e.T > y + std::fabs(p.halfH);
    case 1:
      return e.B < y - std::fabs(p.halfH);
    case 2:
      return e.L > x + std::fabs(p.halfW);
    case 3:
      return e.R < x - std::fabs(p.halfW);
    default:
      return false;
  }
}

// Whether the particle touches or passes the edge of side `side`.
inline bool Touches(int side, const ViewEdges& e, const Particle& p) {
  const float x = p.pos.x, y = p.pos.y;
  switch (side) {
    case 0:
      return e.T > y - p.halfH;
    case 1:
      return e.B < y + p.halfH;
    case 2:
      return e.L > x - p.halfW;
    case 3:
      return e.R < x + p.halfW;
    default:
      return false;
  }
}

// Whether a side whose bound acts on a particle at (x, y) of half size
// (w, h) finds it outside or touching: the tests of Outside and Touches for
// the sides `f` selects.
template <class Frame>
inline bool AnySideActs(const Frame& f, float x, float y, float w, float h) {
#ifdef PELLUCIDE_FLOW_SSE2
  const __m128 at = _mm_setr_ps(y, -y, x, -x);
  const __m128 half = _mm_setr_ps(h, h, w, w);
  const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), half);
  const __m128 edges = _mm_load_ps(f.edges);
  const __m128 outside = _mm_cmpgt_ps(edges, _mm_add_ps(at, magnitude));
  const __m128 touch = _mm_cmpgt_ps(edges, _mm_sub_ps(at, half));
  const __m128 acts =
      _mm_or_ps(_mm_and_ps(outside, _mm_load_ps(reinterpret_cast<const float*>(f.outsideLanes))),
                _mm_and_ps(touch, _mm_load_ps(reinterpret_cast<const float*>(f.touchLanes))));
  return _mm_movemask_ps(acts) != 0;
#else
  const float aw = std::fabs(w), ah = std::fabs(h);
  const ViewEdges& e = f.e;
  const unsigned outside =
      static_cast<unsigned>(e.T > y + ah) | static_cast<unsigned>(e.B < y - ah) << 1 |
      static_cast<unsigned>(e.L > x + aw) << 2 | static_cast<unsigned>(e.R < x - aw) << 3;
  const unsigned touch =
      static_cast<unsigned>(e.T > y - h) | static_cast<unsigned>(e.B < y + h) << 1 |
      static_cast<unsigned>(e.L > x - w) << 2 | static_cast<unsigned>(e.R < x + w) << 3;
  return ((outside & f.outsideSides) | (touch & f.touchSides)) != 0;
#endif
}

}  // namespace

// --- Bound control

void DS_BoundControl::SerializeFields(ItemArchive& a) {
  Field(a, "behaviour", behaviour);
  Field(a, "fadeOutMs", fadeOutMs);
  Field(a, "fadeInMs", fadeInMs);
  Field(a, "minDelayMs", minDelayMs);
  Field(a, "maxDelayMs", maxDelayMs);
}

void DS_BoundControl::Attach(DS_FlowConstructor& flow, int s) {
  side = s;
  outsideTest = SideTest{&flow, &DS_FlowConstructor::OutsideTest, s};
  touchTest = SideTest{&flow, &DS_FlowConstructor::TouchTest, s};
}

bool DS_BoundControl::HandleParticle(Particle& p, DS_FlowConstructor& flow) const {
  if (p.boundSide != -1 && p.boundSide != side) return false;
  return HandleParticle(p, flow, ViewEdges::Of(flow));
}

namespace {

// What a bound control reads of its flow in one frame, worked out once.
BoundFrame BoundFrameOf(const DS_BoundControl& b, const DS_FlowConstructor& flow) {
  const unsigned in = b.fadeInMs.value, out = b.fadeOutMs.value;
  return {flow.step, flow.localTime, in == 0 ? 0.0f : flow.step * 1000.0f / static_cast<float>(in),
          out == 0 ? 0.0f : flow.step * 1000.0f / static_cast<float>(out)};
}

// The work of HandleParticle, inline in the flow's particle loop.
[[gnu::always_inline]] inline bool HandleBound(const DS_BoundControl& bound, Particle& p,
                                               const BoundFrame& flow, const ViewEdges& e) {
  const int side = bound.side;
  const MediaParamT<unsigned int>&fadeInMs = bound.fadeInMs, &fadeOutMs = bound.fadeOutMs;
  const MediaParamT<unsigned int>&minDelayMs = bound.minDelayMs, &maxDelayMs = bound.maxDelayMs;
  const MediaParamT<int>& behaviour = bound.behaviour;
  if (p.boundSide != -1 && p.boundSide != side) return false;
  const bool horizontal = side >= 2;  // left and right act on x
  auto reverse = [&] {
    if (horizontal) {
      p.dirX = -p.dirX;
    } else {
      p.dirY = -p.dirY;
    }
  };
  auto delay = [&] { return RandRange(Seconds(minDelayMs), Seconds(maxDelayMs)); };

  if (p.boundSide == -1) {
    switch (behaviour.value) {
      case 1:
        if (!Touches(side, e, p)) return false;
        reverse();
        p.boundSide = side;
        return true;
      case 2:
        if (!Outside(side, e, p)) return false;
        reverse();
        p.wakeTime = flow.localTime + delay();
        p.frozen = true;
        p.waitClock = flow.localTime;
        p.boundSide = side;
        return true;
      case 0:
        if (!Outside(side, e, p)) return false;
        if (p.alpha <= 0) {
          // Just beyond the opposite edge; the edge coordinate comes first,
          // then the random one along it.
          switch (side) {
            case 0:
              p.pos.y = e.B + p.halfH - 1;
              p.pos.x = RandRange(e.L, e.R);
              break;
            case 1:
              p.pos.y = e.T - p.halfH + 1;
              p.pos.x = RandRange(e.L, e.R);
              break;
            case 2:
              p.pos.x = e.R + p.halfW - 1;
              p.pos.y = RandRange(e.T, e.B);
              break;
            default:
              p.pos.x = e.L - p.halfW + 1;
              p.pos.y = RandRange(e.T, e.B);
              break;
          }
          p.fadingIn = true;
        }
        p.boundSide = side;
        return true;
      default:
        return false;
    }
  }

  float& c = horizontal ? p.pos.x : p.pos.y;
  const float lo = horizontal ? e.L : e.T;
  const float hi = horizontal ? e.R : e.B;
  const float half = horizontal ? p.halfW : p.halfH;
  switch (behaviour.value) {
    case 1:
      if (hi - half < c) c = hi - half - 1;
      if (lo + half > c) c = lo + half + 1;
      if (!Touches(side, e, p)) p.boundSide = -1;
      break;
    case 2:
      // Within one pixel of fully outside while it waits.
      if (c > hi + half) c = hi + half - 1;
      if (lo - half > c) c = lo - half + 1;
      p.waitClock += flow.step;
      if (p.wakeTime < p.waitClock) {
        p.frozen = false;
        if (!Outside(side, e, p)) p.boundSide = -1;
      }
      break;
    case 0:
      if (p.fadingIn) {
        p.waitClock += flow.step;
        // It fades in only once it moves again, so it cannot be released
        // while still frozen.
        if (p.wakeTime < p.waitClock) {
          p.frozen = false;
          if (p.alpha < 1) {
            p.alpha = fadeInMs.value == 0 ? 1.0f : std::min(p.alpha + flow.fadeInStep, 1.0f);
          } else {
            p.boundSide = -1;
            p.fadingIn = false;
          }
        }
      } else if (p.alpha > 0) {
        p.alpha = fadeOutMs.value == 0 ? 0.0f : std::max(p.alpha - flow.fadeOutStep, 0.0f);
      } else {
        p.boundSide = -1;
        p.wakeTime = flow.localTime + delay();
        p.frozen = true;
        p.waitClock = flow.localTime;
      }
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

bool DS_BoundControl::HandleParticle(Particle& p, DS_FlowConstructor& flow,
                                     const ViewEdges& e) const {
  return HandleBound(*this, p, BoundFrameOf(*this, flow), e);
}

// --- Flow

DS_FlowConstructor::DS_FlowConstructor() {
  AttachBounds();
  bindings.Bind(angle, this, &DS_FlowConstructor::OnAngle);
}

DS_FlowConstructor::DS_FlowConstructor(const DS_FlowConstructor& o)
    : ParticleKind(o),
      angle(o.angle),
      driftAmplitude(o.driftAmplitude),
      driftFrequency(o.driftFrequency),
      speed(o.speed),
      orientationMode(o.orientationMode),
      bounds{o.bounds[0], o.bounds[1], o.bounds[2], o.bounds[3]},
      velocity(o.velocity),
      perpendicular(o.perpendicular),
      rotation(o.rotation) {
  AttachBounds();  // the copies' side tests must ask this flow
  bindings.Bind(angle, this, &DS_FlowConstructor::OnAngle);
}

void DS_FlowConstructor::AttachBounds() {
  for (int s = 0; s < 4; ++s) bounds[s].Attach(*this, s);
}

void DS_FlowConstructor::OnAngle(unsigned int a) {
  // y grows downward, so turning by (360 - a) makes the angle counter-clockwise on screen.
  rotation = MatrixRotationZ((360.0f - static_cast<float>(a)) * kPi / 180.0f);
  velocity = Vec3Transform(Vector3{speed, 0, 0}, rotation);
  perpendicular = Vec3Transform(Vector3{0, 1, 0}, rotation);
}

void DS_FlowConstructor::SerializeFields(ItemArchive& a) {
  const int v = a.Version();
  Field(a, "angle", angle);
  Field(a, "driftAmplitude", driftAmplitude);
  Field(a, "driftFrequency", driftFrequency);
  a.Float("speed", speed);
  if (v == 2) {
    // Version 2 only knew whether sprites turn with the motion.
    uint32_t turned = orientationMode.value != 0 ? 1 : 0;
    a.DWord("orientationMode", turned);
    orientationMode.value = turned != 0 ? 1 : 0;
  } else if (v > 2) {
    Field(a, "orientationMode", orientationMode);
  }
  if (v > 3) {
    static constexpr const char* kNames[4] = {"boundTop", "boundBottom", "boundLeft", "boundRight"};
    for (int s = 0; s < 4; ++s) a.Section(kNames[s], bounds[s]);
  }
  a.BaseLevel<DS_BaseSpriteProp>(*this);
}

bool DS_FlowConstructor::OutsideTest(int side, const Particle& p) const {
  return Outside(side, ViewEdges::Of(*this), p);
}

bool DS_FlowConstructor::TouchTest(int side, const Particle& p) const {
  return Touches(side, ViewEdges::Of(*this), p);
}

void DS_FlowConstructor::InitParticle(Particle& p) {
  p.drift = Rand01() * 2 - 1;
  p.pos = RandomPointInView();
  p.dirX = 1;
  p.dirY = 1;
  p.dirZ = 0;
  p.velX = 0;
  p.velY = 0;
  PlaceOrientation(p);
}

void DS_FlowConstructor::PlaceOrientation(Particle& p) {
  ApplySize(p);
  UpdateColour(p);
  if (orientationMode.value == 1) {
    p.right = Xyz(Vec3Transform(Vector3{1, 0, 0}, rotation));
    p.up = Xyz(Vec3Transform(Vector3{0, 1, 0}, rotation));
  } else if (orientationMode.value == 0) {
    p.right = Vector3{1, 0, 0};
    p.up = Vector3{0, 1, 0};
  }
}

DS_FlowConstructor::Frame DS_FlowConstructor::FrameNow() const {
  Frame f{ViewEdges::Of(*this),
          Colour(),
          std::numeric_limits<float>::infinity(),
          false,
          0,
          0,
          {},
          {},
          {},
          driftAmplitude.result,
          velocity.x,
          velocity.y,
          perpendicular.x,
          perpendicular.y,
          step,
          localTime,
          orientationMode.value,
          TwinkleNow(),
          {}};
  for (int s = 0; s < 4; ++s) f.bounds[s] = BoundFrameOf(bounds[s], *this);
  // A view without area has no inside to travel through or edges to handle:
  // its particles stay where they are.
  f.moving = !f.e.Empty();
  // A frequency of 0 means an infinite interval: the drift never changes.
  if (driftFrequency.result != 0) f.driftInterval = 1.0f / driftFrequency.result;
  for (int s = 0; s < 4; ++s) {
    const int b = bounds[s].behaviour.value;
    if (b == 1) f.touchSides |= static_cast<uint8_t>(1u << s);
    if (b == 0 || b == 2) f.outsideSides |= static_cast<uint8_t>(1u << s);
    f.touchLanes[s] = b == 1 ? ~0u : 0u;
    f.outsideLanes[s] = b == 0 || b == 2 ? ~0u : 0u;
  }
  // Negation is exact, so -B > -(y + h) exactly when B < y + h.
  f.edges[0] = f.e.T;
  f.edges[1] = -f.e.B;
  f.edges[2] = f.e.L;
  f.edges[3] = -f.e.R;
  return f;
}

[[gnu::always_inline]] inline void DS_FlowConstructor::Advance(Particle& p, const Frame& f,
                                                               bool colour) {
  const float d = f.drift;
  const float vx = (f.perpendicularX * p.drift * d + f.velocityX * p.dirX) * p.sizeFactor;
  const float vy = (f.velocityY * p.dirY + f.perpendicularY * p.drift * d) * p.sizeFactor;
  if (f.moving) {
    float x = p.pos.x, y = p.pos.y;
    if (!p.frozen) {
      x += f.step * vx;
      y += f.step * vy;
      p.pos.x = x;
      p.pos.y = y;
    }
    if (p.boundSide != -1) {
      // Only the side that holds it can act on it.
      if (p.boundSide >= 0 && p.boundSide < 4) {
        HandleBound(bounds[p.boundSide], p, f.bounds[p.boundSide], f.e);
      }
    } else if (AnySideActs(f, x, y, p.halfW, p.halfH)) {
      // Some side takes it: the first in order whose test holds.
      for (int s = 0; s < 4; ++s) {
        if (HandleBound(bounds[s], p, f.bounds[s], f.e)) break;
      }
    }
  }
  if (f.orientation == 2) {
    p.right = Vector3{std::copysign(1.0f, vx), 0, 0};
    p.up = Vector3{0, 1, 0};
  } else if (f.orientation == 3) {
    p.right = Vector3{1, 0, 0};
    p.up = Vector3{0, std::copysign(1.0f, vy), 0};
  }
  if (f.driftInterval < f.localTime - p.timerA) {
    p.timerA = f.localTime;
    if (Rand15() % 2 == 1) p.drift = RandRange(-1, 1);
  }
  if (colour) p.argb = f.colour.Of(p.alpha);
}

void DS_FlowConstructor::UpdateParticle(Particle& p) { Advance(p, FrameNow(), true); }

void DS_FlowConstructor::UpdateParticles(Particle* p, size_t n) {
  const Frame f = FrameNow();
  for (size_t i = 0; i < n; ++i) Advance(p[i], f, true);
}

// --- Rain

DS_RainConstructor::DS_RainConstructor() {
  // The angle handler runs now, before `speed` is set: the velocity of this
  // description stays zero until it is copied.
  angle.SetValue(270);
  driftAmplitude.SetValue(0);
  speed = 2000.0f;
  sizeMin = 0.5f;
  sizeMax = 1.0f;
  orientationMode.SetValue(1);
  turn = MatrixRotationZ(kRainTurn);
}

void DS_RainConstructor::SerializeFields(ItemArchive& a) { a.BaseLevel<DS_FlowConstructor>(*this); }

void DS_RainConstructor::InitParticle(Particle& p) {
  DS_FlowConstructor::InitParticle(p);
  p.alpha = Rand01();
  PlaceOrientation(p);
  if (orientationMode.value == 1) {
    p.right = Vec3TransformNormal(p.right, turn);
    p.up = Vec3TransformNormal(p.up, turn);
  }
}

void DS_RainConstructor::UpdateParticle(Particle& p) { UpdateParticles(&p, 1); }

void DS_RainConstructor::UpdateParticles(Particle* ps, size_t n) {
  const Frame f = FrameNow();
  for (size_t i = 0; i < n; ++i) {
    Particle& p = ps[i];
    // Bound fading works on a fully opaque drop and is then undone.
    const float kept = p.alpha;
    p.alpha = 1;
    Advance(p, f, false);  // the colour follows the twinkle below
    p.alpha = kept;
    Twinkle(p, true, f.twinkle);
    p.argb = f.colour.Of(p.alpha);
  }
}

namespace {
const RegisterItemClass<DS_FlowConstructor, DS_ABObj_Constructor> registerFlow(ObjectReaders());
const RegisterItemClass<DS_RainConstructor, DS_ABObj_Constructor> registerRain(ObjectReaders());
}  // namespace
