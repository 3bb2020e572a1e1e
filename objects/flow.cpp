#include "objects/flow.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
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

// The list is written by hand, so a new field left out of it gets its default in copies. bindings
// is not copied: it starts empty and is bound to this copy's own angle.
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
  // Reads speed as it is now; a later change of speed alone does not reach velocity until this
  // handler runs again. Angle 90 turns by 270 degrees and gives travel up the screen.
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
  PlaceMotion(p);
  PlaceOrientation(p);
}

void DS_FlowConstructor::PlaceMotion(Particle& p) {
  p.drift = Rand01() * 2 - 1;
  p.pos = RandomPointInView();
  p.dirX = 1;
  p.dirY = 1;
  p.dirZ = 0;
  p.velX = 0;
  p.velY = 0;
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

const DS_FlowConstructor::Quotients& DS_FlowConstructor::QuotientsNow() const {
  // By bits: -0 and 0 divide differently.
  const auto bits = [](float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  Quotients& q = quotients;
  bool same = q.valid && q.stepBits == bits(step) && q.frequencyBits == bits(driftFrequency.result);
  for (int s = 0; s < 4 && same; ++s) {
    same = q.fadeInMs[s] == bounds[s].fadeInMs.value && q.fadeOutMs[s] == bounds[s].fadeOutMs.value;
  }
  if (same) return q;
  q.valid = true;
  q.stepBits = bits(step);
  q.frequencyBits = bits(driftFrequency.result);
  // A frequency of 0 means an infinite interval: the drift never changes.
  q.driftInterval = driftFrequency.result != 0 ? 1.0f / driftFrequency.result
                                               : std::numeric_limits<float>::infinity();
  for (int s = 0; s < 4; ++s) {
    const BoundFrame b = BoundFrameOf(bounds[s], *this);
    q.fadeInMs[s] = bounds[s].fadeInMs.value;
    q.fadeOutMs[s] = bounds[s].fadeOutMs.value;
    q.fadeInStep[s] = b.fadeInStep;
    q.fadeOutStep[s] = b.fadeOutStep;
  }
  return q;
}

DS_FlowConstructor::Frame DS_FlowConstructor::FrameNow() const {
  // Filled field by field: the frame is made for every run of particles.
  Frame f;
  f.e = ViewEdges::Of(*this);
  f.colour = Colour();
  const Quotients& q = QuotientsNow();
  f.driftInterval = q.driftInterval;
  // A view without area has no inside to travel through or edges to handle:
  // its particles stay where they are.
  f.moving = !f.e.Empty();
  f.outsideSides = 0;
  f.touchSides = 0;
  f.fadeSides = 0;
  f.waitSides = 0;
  for (int s = 0; s < 4; ++s) {
    const int b = bounds[s].behaviour.value;
    if (b == 1) f.touchSides |= static_cast<uint8_t>(1u << s);
    if (b == 0 || b == 2) f.outsideSides |= static_cast<uint8_t>(1u << s);
    if (b == 0) f.fadeSides |= static_cast<uint8_t>(1u << s);
    if (b == 2) f.waitSides |= static_cast<uint8_t>(1u << s);
    f.touchLanes[s] = b == 1 ? ~0u : 0u;
    f.outsideLanes[s] = b == 0 || b == 2 ? ~0u : 0u;
    f.bounds[s] = BoundFrame{step, localTime, q.fadeInStep[s], q.fadeOutStep[s]};
  }
  // Negation is exact, so -B > -(y + h) exactly when B < y + h.
  f.edges[0] = f.e.T;
  f.edges[1] = -f.e.B;
  f.edges[2] = f.e.L;
  f.edges[3] = -f.e.R;
  f.drift = driftAmplitude.result;
  f.velocityX = velocity.x;
  f.velocityY = velocity.y;
  f.perpendicularX = perpendicular.x;
  f.perpendicularY = perpendicular.y;
  f.step = step;
  f.localTime = localTime;
  f.orientation = orientationMode.value;
  f.twinkle = TwinkleNow();
  f.sameSides = true;
  for (int s = 1; s < 4; ++s) {
    const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    f.sameSides = f.sameSides && bounds[s].behaviour.value == bounds[0].behaviour.value &&
                  (bounds[s].fadeOutMs.value == 0) == (bounds[0].fadeOutMs.value == 0) &&
                  (bounds[s].fadeInMs.value == 0) == (bounds[0].fadeInMs.value == 0) &&
                  same(f.bounds[s].fadeOutStep, f.bounds[0].fadeOutStep) &&
                  same(f.bounds[s].fadeInStep, f.bounds[0].fadeInStep);
  }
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

#ifdef PELLUCIDE_FLOW_SSE2
namespace {

// A group's fields are loaded as one vector per particle (two floats from
// `at`, or four) and turned into one vector per field over the group.
inline __m128 Load2(const void* at) {
  return _mm_castsi128_ps(_mm_loadl_epi64(static_cast<const __m128i*>(at)));
}

inline void Lanes01(__m128 a, __m128 b, __m128 c, __m128 d, __m128& l0, __m128& l1) {
  const __m128 ab = _mm_unpacklo_ps(a, b), cd = _mm_unpacklo_ps(c, d);
  l0 = _mm_movelh_ps(ab, cd);
  l1 = _mm_movehl_ps(cd, ab);
}

inline __m128 Lane0(__m128 a, __m128 b, __m128 c, __m128 d) {
  return _mm_movelh_ps(_mm_unpacklo_ps(a, b), _mm_unpacklo_ps(c, d));
}

inline __m128 Lane3(__m128 a, __m128 b, __m128 c, __m128 d) {
  return _mm_movehl_ps(_mm_unpackhi_ps(c, d), _mm_unpackhi_ps(a, b));
}

inline void Lanes23(__m128 a, __m128 b, __m128 c, __m128 d, __m128& l2, __m128& l3) {
  const __m128 ab = _mm_unpackhi_ps(a, b), cd = _mm_unpackhi_ps(c, d);
  l2 = _mm_movelh_ps(ab, cd);
  l3 = _mm_movehl_ps(cd, ab);
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

template <int k>
inline float LaneOf(__m128 v) {
  return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(k, k, k, k)));
}

template <int k>
inline uint32_t IntLaneOf(__m128i v) {
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, _MM_SHUFFLE(k, k, k, k))));
}

// Lane k of `v` into `field` of the group's record k.
inline void StoreLanes(Particle& p0, Particle& p1, Particle& p2, Particle& p3,
                       float Particle::*field, __m128 v) {
  p0.*field = LaneOf<0>(v);
  p1.*field = LaneOf<1>(v);
  p2.*field = LaneOf<2>(v);
  p3.*field = LaneOf<3>(v);
}

inline void StoreLanes(Particle& p0, Particle& p1, Particle& p2, Particle& p3,
                       uint32_t Particle::*field, __m128i v) {
  p0.*field = IntLaneOf<0>(v);
  p1.*field = IntLaneOf<1>(v);
  p2.*field = IntLaneOf<2>(v);
  p3.*field = IntLaneOf<3>(v);
}

// The low two bytes of lane k (frozen, then fadingIn, as loaded) into the
// flags of the group's record k.
inline void StoreFlags(Particle& p0, Particle& p1, Particle& p2, Particle& p3, __m128i v) {
  static_assert(offsetof(Particle, fadingIn) == offsetof(Particle, frozen) + 1);
  const auto store = [](Particle& p, int bits) {
    const auto two = static_cast<uint16_t>(bits);
    std::memcpy(reinterpret_cast<unsigned char*>(&p) + offsetof(Particle, frozen), &two, 2);
  };
  store(p0, _mm_extract_epi16(v, 0));
  store(p1, _mm_extract_epi16(v, 2));
  store(p2, _mm_extract_epi16(v, 4));
  store(p3, _mm_extract_epi16(v, 6));
}

// Lanes k of `x` and `y` into the position of the group's record k.
inline void StorePositions(Particle& p0, Particle& p1, Particle& p2, Particle& p3, __m128 x,
                           __m128 y) {
  const __m128 lo = _mm_unpacklo_ps(x, y), hi = _mm_unpackhi_ps(x, y);
  _mm_storel_pi(reinterpret_cast<__m64*>(&p0.pos.x), lo);
  _mm_storeh_pi(reinterpret_cast<__m64*>(&p1.pos.x), lo);
  _mm_storel_pi(reinterpret_cast<__m64*>(&p2.pos.x), hi);
  _mm_storeh_pi(reinterpret_cast<__m64*>(&p3.pos.x), hi);
}

// The colour of Advance: the alpha byte of transparency x shade over `rgb`.
inline __m128i Colours(__m128 transparency, __m128 shade, __m128i byte, __m128i rgb) {
  return _mm_or_si128(
      _mm_slli_epi32(_mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(transparency, shade)), byte), 24),
      rgb);
}

// For each mask of four lanes, the numbers of its set lanes in order, one
// per byte, and how many there are.
constexpr uint32_t LaneList(unsigned mask) {
  uint32_t list = 0;
  int at = 0;
  for (uint32_t lane = 0; lane < 4; ++lane) {
    if ((mask >> lane & 1) != 0) list |= lane << (8 * at++);
  }
  return list;
}
constexpr uint32_t kLaneLists[16] = {LaneList(0),  LaneList(1),  LaneList(2),  LaneList(3),
                                     LaneList(4),  LaneList(5),  LaneList(6),  LaneList(7),
                                     LaneList(8),  LaneList(9),  LaneList(10), LaneList(11),
                                     LaneList(12), LaneList(13), LaneList(14), LaneList(15)};
constexpr uint8_t kLaneCounts[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// The fields both loops read of a group of four, one vector per field:
// pos and halfW; halfH; the motion multipliers; drift, size factor and
// alpha; twinkle speed, flags (frozen, then fadingIn, in the low bytes),
// timer and bound side. The last four come in one load per record, or
// (`kPairs`, faster in rain, measured) in two.
template <bool kPairs = false>
struct FourRecords {
  __m128 x, y, hw, hh, dirX, dirY, own, size, alpha, speed, flags, timer, held;

  FourRecords(const Particle& p0, const Particle& p1, const Particle& p2, const Particle& p3) {
    const __m128 a0 = _mm_loadu_ps(&p0.pos.x), a1 = _mm_loadu_ps(&p1.pos.x);
    const __m128 a2 = _mm_loadu_ps(&p2.pos.x), a3 = _mm_loadu_ps(&p3.pos.x);
    Lanes01(a0, a1, a2, a3, x, y);
    hw = Lane3(a0, a1, a2, a3);
    hh = Lane0(_mm_load_ss(&p0.halfH), _mm_load_ss(&p1.halfH), _mm_load_ss(&p2.halfH),
               _mm_load_ss(&p3.halfH));
    Lanes01(Load2(&p0.dirX), Load2(&p1.dirX), Load2(&p2.dirX), Load2(&p3.dirX), dirX, dirY);
    const __m128 d0 = _mm_loadu_ps(&p0.drift), d1 = _mm_loadu_ps(&p1.drift);
    const __m128 d2 = _mm_loadu_ps(&p2.drift), d3 = _mm_loadu_ps(&p3.drift);
    Lanes01(d0, d1, d2, d3, own, size);
    alpha = Lane3(d0, d1, d2, d3);
    static_assert(offsetof(Particle, frozen) == offsetof(Particle, alphaSpeed) + 4 &&
                  offsetof(Particle, fadingIn) == offsetof(Particle, frozen) + 1 &&
                  offsetof(Particle, timerA) == offsetof(Particle, alphaSpeed) + 8 &&
                  offsetof(Particle, boundSide) == offsetof(Particle, alphaSpeed) + 12);
    if constexpr (kPairs) {
      Lanes01(Load2(&p0.alphaSpeed), Load2(&p1.alphaSpeed), Load2(&p2.alphaSpeed),
              Load2(&p3.alphaSpeed), speed, flags);
      Lanes01(Load2(&p0.timerA), Load2(&p1.timerA), Load2(&p2.timerA), Load2(&p3.timerA), timer,
              held);
    } else {
      const __m128 t0 = _mm_loadu_ps(&p0.alphaSpeed), t1 = _mm_loadu_ps(&p1.alphaSpeed);
      const __m128 t2 = _mm_loadu_ps(&p2.alphaSpeed), t3 = _mm_loadu_ps(&p3.alphaSpeed);
      Lanes01(t0, t1, t2, t3, speed, flags);
      Lanes23(t0, t1, t2, t3, timer, held);
    }
  }

  // The velocity of Advance: the drift across the direction of travel, then
  // the motion along it, times the size factor.
  void Velocity(__m128 perpX, __m128 perpY, __m128 drift, __m128 velX, __m128 velY, __m128& vx,
                __m128& vy) const {
    const __m128 across = _mm_mul_ps(_mm_mul_ps(perpX, own), drift);
    const __m128 acrossY = _mm_mul_ps(_mm_mul_ps(perpY, own), drift);
    vx = _mm_mul_ps(_mm_add_ps(across, _mm_mul_ps(velX, dirX)), size);
    vy = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(velY, dirY), acrossY), size);
  }
};

}  // namespace

template <int kOrientation, bool kRain, class One>
void DS_FlowConstructor::UpdateRun(Particle* ps, size_t n, const Frame& f, One&& one) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const __m128 perpX = _mm_set1_ps(f.perpendicularX), perpY = _mm_set1_ps(f.perpendicularY);
  const __m128 velX = _mm_set1_ps(f.velocityX), velY = _mm_set1_ps(f.velocityY);
  const __m128 drift = _mm_set1_ps(f.drift), step = _mm_set1_ps(f.step);
  // Each side's edge for its test, and for a side without that test an
  // infinity no comparison passes: T > y and L > x against -inf, B < y and
  // R < x against +inf are false for every y and x.
  const auto edge = [&](unsigned sides, int s, float e, float never) {
    return _mm_set1_ps((sides >> s & 1) != 0 ? e : never);
  };
  const bool anyOutside = f.outsideSides != 0, anyTouch = f.touchSides != 0;
  const __m128 outT = edge(f.outsideSides, 0, f.e.T, -kInf);
  const __m128 outB = edge(f.outsideSides, 1, f.e.B, kInf);
  const __m128 outL = edge(f.outsideSides, 2, f.e.L, -kInf);
  const __m128 outR = edge(f.outsideSides, 3, f.e.R, kInf);
  const __m128 touchT = edge(f.touchSides, 0, f.e.T, -kInf);
  const __m128 touchB = edge(f.touchSides, 1, f.e.B, kInf);
  const __m128 touchL = edge(f.touchSides, 2, f.e.L, -kInf);
  const __m128 touchR = edge(f.touchSides, 3, f.e.R, kInf);
  // An infinite (or undefined) interval never passes its comparison.
  const bool drifting = f.driftInterval < kInf;
  const __m128 interval = _mm_set1_ps(f.driftInterval), now = _mm_set1_ps(f.localTime);
  const __m128 transparency = _mm_set1_ps(f.colour.transparency);
  const __m128i rgb = _mm_set1_epi32(static_cast<int>(f.colour.rgb));
  const __m128i byte = _mm_set1_epi32(0xFF), none = _mm_set1_epi32(-1);
  const __m128 sign = _mm_set1_ps(-0.0f), one1 = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128 twinkleStep = _mm_set1_ps(f.twinkle.step);
  const __m128 alphaMin = _mm_set1_ps(f.twinkle.alphaMin),
               alphaMax = _mm_set1_ps(f.twinkle.alphaMax);
  // The sides that fade, as lanes of all bits.
  const auto fades = [&](int s) { return _mm_set1_epi32((f.fadeSides >> s & 1) != 0 ? -1 : 0); };
  const __m128i fade0 = fades(0), fade1 = fades(1), fade2 = fades(2), fade3 = fades(3);
  const bool anyHolds = (f.fadeSides | f.waitSides) != 0;
  const __m128i fadingInBit = _mm_set1_epi32(0xFF00);

  constexpr size_t kChunk = 128;  // the lanes left out are numbered in a byte
  for (size_t base = 0; base < n; base += kChunk) {
    Particle* const c = ps + base;
    const size_t m = std::min(kChunk, n - base);
    alignas(4) uint8_t left[kChunk + 3];  // and room to make up a group of four
    size_t leftCount = 0;
    size_t i = 0;
    for (; i + 4 <= m; i += 4) {
      Particle &p0 = c[i], &p1 = c[i + 1], &p2 = c[i + 2], &p3 = c[i + 3];
      const FourRecords<kRain> r(p0, p1, p2, p3);
      const __m128 x = r.x, y = r.y, hw = r.hw, hh = r.hh, alpha = r.alpha, timer = r.timer;
      const __m128 held = r.held;
      const __m128 speed = r.speed;
      const __m128i flagBits = _mm_castps_si128(r.flags);
      const __m128i side = _mm_castps_si128(held);

      // The motion, in the order of Advance.
      __m128 vx, vy;
      r.Velocity(perpX, perpY, drift, velX, velY, vx, vy);
      const __m128 nx = _mm_add_ps(x, _mm_mul_ps(step, vx));
      const __m128 ny = _mm_add_ps(y, _mm_mul_ps(step, vy));

      // The side tests at the new place, as Outside and Touches.
      __m128 acts = zero;
      if (anyOutside) {
        const __m128 ah = _mm_andnot_ps(sign, hh), aw = _mm_andnot_ps(sign, hw);
        acts = _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(outT, _mm_add_ps(ny, ah)),
                                   _mm_cmplt_ps(outB, _mm_sub_ps(ny, ah))),
                         _mm_or_ps(_mm_cmpgt_ps(outL, _mm_add_ps(nx, aw)),
                                   _mm_cmplt_ps(outR, _mm_sub_ps(nx, aw))));
      }
      if (anyTouch) {
        acts = _mm_or_ps(acts, _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(touchT, _mm_sub_ps(ny, hh)),
                                                   _mm_cmplt_ps(touchB, _mm_add_ps(ny, hh))),
                                         _mm_or_ps(_mm_cmpgt_ps(touchL, _mm_sub_ps(nx, hw)),
                                                   _mm_cmplt_ps(touchR, _mm_add_ps(nx, hw)))));
      }

      // Free, no side acting and not frozen (in rain also held by a fading
      // side), and no drift draw due. The held ones of a flow have a pass of
      // their own after the loop.
      const __m128i freeBits = _mm_cmpeq_epi32(side, none);
      const __m128 notFrozen =
          _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(flagBits, byte), _mm_setzero_si128()));
      __m128 common = _mm_and_ps(_mm_andnot_ps(acts, _mm_castsi128_ps(freeBits)), notFrozen);
      __m128 moves = notFrozen;  // frozen ones stay where they are
      __m128 shade = alpha;      // the alpha of the colour
      if (drifting) common = _mm_andnot_ps(_mm_cmplt_ps(interval, _mm_sub_ps(now, timer)), common);
      const __m128 notFadingIn = _mm_castsi128_ps(
          _mm_cmpeq_epi32(_mm_and_si128(flagBits, fadingInBit), _mm_setzero_si128()));
      if constexpr (kRain) {
        // Held by a fading side, fading out: the fade works on the opaque
        // drop and is undone, so only the motion and the twinkle remain.
        const __m128i s0 = _mm_and_si128(_mm_cmpeq_epi32(side, _mm_setzero_si128()), fade0);
        const __m128i s1 = _mm_and_si128(_mm_cmpeq_epi32(side, _mm_set1_epi32(1)), fade1);
        const __m128i s2 = _mm_and_si128(_mm_cmpeq_epi32(side, _mm_set1_epi32(2)), fade2);
        const __m128i s3 = _mm_and_si128(_mm_cmpeq_epi32(side, _mm_set1_epi32(3)), fade3);
        const __m128 fading =
            _mm_castsi128_ps(_mm_or_si128(_mm_or_si128(s0, s1), _mm_or_si128(s2, s3)));
        __m128 heldOk = _mm_and_ps(_mm_and_ps(fading, notFadingIn), notFrozen);
        if (drifting)
          heldOk = _mm_andnot_ps(_mm_cmplt_ps(interval, _mm_sub_ps(now, timer)), heldOk);
        common = _mm_or_ps(common, heldOk);

        const __m128 a = _mm_add_ps(alpha, _mm_mul_ps(twinkleStep, speed));
        const __m128 low = _mm_cmpgt_ps(alphaMin, a);  // placed anew: left out
        const __m128 high = _mm_cmpgt_ps(a, alphaMax);
        common = _mm_andnot_ps(low, common);
        shade = Select(high, alphaMax, a);
        const __m128 turned = _mm_xor_ps(speed, _mm_and_ps(high, sign));
        const __m128 newAlpha = Select(common, shade, alpha);
        const __m128 newSpeed = Select(common, turned, speed);
        StoreLanes(p0, p1, p2, p3, &Particle::alpha, newAlpha);
        StoreLanes(p0, p1, p2, p3, &Particle::alphaSpeed, newSpeed);
      }

      // The particles left out keep their place for the careful pass.
      moves = _mm_and_ps(moves, common);
      const __m128 px = Select(moves, nx, x), py = Select(moves, ny, y);
      StorePositions(p0, p1, p2, p3, px, py);

      // The careful pass writes the colour and the facing of the particles
      // left out again, with the same values from the same motion.
      const __m128i argb = Colours(transparency, shade, byte, rgb);
      StoreLanes(p0, p1, p2, p3, &Particle::argb, argb);
      if constexpr (kOrientation == 2) {
        const __m128 facing = _mm_or_ps(_mm_and_ps(vx, sign), one1);
        p0.right = Vector3{LaneOf<0>(facing), 0, 0};
        p1.right = Vector3{LaneOf<1>(facing), 0, 0};
        p2.right = Vector3{LaneOf<2>(facing), 0, 0};
        p3.right = Vector3{LaneOf<3>(facing), 0, 0};
        p0.up = p1.up = p2.up = p3.up = Vector3{0, 1, 0};
      } else if constexpr (kOrientation == 3) {
        const __m128 facing = _mm_or_ps(_mm_and_ps(vy, sign), one1);
        p0.right = p1.right = p2.right = p3.right = Vector3{1, 0, 0};
        p0.up = Vector3{0, LaneOf<0>(facing), 0};
        p1.up = Vector3{0, LaneOf<1>(facing), 0};
        p2.up = Vector3{0, LaneOf<2>(facing), 0};
        p3.up = Vector3{0, LaneOf<3>(facing), 0};
      }

      const unsigned mask = ~static_cast<unsigned>(_mm_movemask_ps(common)) & 0xFu;
      const uint32_t lanes = kLaneLists[mask] + static_cast<uint32_t>(i) * 0x01010101u;
      std::memcpy(left + leftCount, &lanes, sizeof lanes);
      leftCount += kLaneCounts[mask];
    }
    // Then the held ones of a flow, and what is left one by one in order.
    if (!kRain && anyHolds && leftCount != 0) {
      if (f.waitSides == 0) {
        leftCount = f.sameSides ? UpdateHeld<true, false>(c, left, leftCount, f)
                                : UpdateHeld<false, false>(c, left, leftCount, f);
      } else {
        leftCount = f.sameSides ? UpdateHeld<true, true>(c, left, leftCount, f)
                                : UpdateHeld<false, true>(c, left, leftCount, f);
      }
    }
    for (size_t k = 0; k < leftCount; ++k) one(c[left[k]]);
    for (; i < m; ++i) one(c[i]);
  }
}

template <bool kSameSides, bool kWaits>
size_t DS_FlowConstructor::UpdateHeld(Particle* ps, uint8_t* left, size_t count,
                                      const Frame& f) const {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const __m128 perpX = _mm_set1_ps(f.perpendicularX), perpY = _mm_set1_ps(f.perpendicularY);
  const __m128 velX = _mm_set1_ps(f.velocityX), velY = _mm_set1_ps(f.velocityY);
  const __m128 drift = _mm_set1_ps(f.drift), step = _mm_set1_ps(f.step);
  const __m128 T = _mm_set1_ps(f.e.T), B = _mm_set1_ps(f.e.B);
  const __m128 L = _mm_set1_ps(f.e.L), R = _mm_set1_ps(f.e.R);
  const bool drifting = f.driftInterval < kInf;
  const __m128 interval = _mm_set1_ps(f.driftInterval), now = _mm_set1_ps(f.localTime);
  const __m128 transparency = _mm_set1_ps(f.colour.transparency);
  const __m128i rgb = _mm_set1_epi32(static_cast<int>(f.colour.rgb));
  const __m128i byte = _mm_set1_epi32(0xFF);
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128 inf = _mm_set1_ps(kInf), negInf = _mm_set1_ps(-kInf);
  // Each side's alpha steps: an infinite one for a time of 0, which takes
  // any finite alpha straight to its end (infinite ones are left out); and
  // the sides that fade and that wait, as lanes of all bits. All in locals:
  // the stores of the flags may alias anything.
  const auto outStep = [&](int s) {
    return _mm_set1_ps(bounds[s].fadeOutMs.value == 0 ? kInf : f.bounds[s].fadeOutStep);
  };
  const auto inStep = [&](int s) {
    return _mm_set1_ps(bounds[s].fadeInMs.value == 0 ? kInf : f.bounds[s].fadeInStep);
  };
  const __m128 out0 = outStep(0), out1 = outStep(1), out2 = outStep(2), out3 = outStep(3);
  const __m128 in0 = inStep(0), in1 = inStep(1), in2 = inStep(2), in3 = inStep(3);
  const auto sides = [](uint8_t bits, int s) {
    return _mm_set1_epi32((bits >> s & 1) != 0 ? -1 : 0);
  };
  const __m128i fade0 = sides(f.fadeSides, 0), fade1 = sides(f.fadeSides, 1),
                fade2 = sides(f.fadeSides, 2), fade3 = sides(f.fadeSides, 3);
  const __m128i wait0 = sides(f.waitSides, 0), wait1 = sides(f.waitSides, 1),
                wait2 = sides(f.waitSides, 2), wait3 = sides(f.waitSides, 3);
  // Without a side that waits, one fades.
  const bool anyFade = !kWaits || f.fadeSides != 0;

  // A group short of four is made up with the last particle again: its
  // lanes compute and store the same values.
  std::memset(left + count, left[count - 1], 3);
  size_t kept = 0;
  for (size_t j = 0; j < count; j += 4) {
    const size_t real = std::min<size_t>(4, count - j);
    const uint8_t n0 = left[j], n1 = left[j + 1], n2 = left[j + 2], n3 = left[j + 3];
    Particle &p0 = ps[n0], &p1 = ps[n1], &p2 = ps[n2], &p3 = ps[n3];

    const FourRecords<> r(p0, p1, p2, p3);
    const __m128 x = r.x, y = r.y, hw = r.hw, hh = r.hh, alpha = r.alpha, timer = r.timer;
    const __m128 held = r.held;
    const __m128i side = _mm_castps_si128(held);
    // The delays.
    static_assert(offsetof(Particle, waitClock) == offsetof(Particle, wakeTime) + 4);
    __m128 wake, waited;
    Lanes01(Load2(&p0.wakeTime), Load2(&p1.wakeTime), Load2(&p2.wakeTime), Load2(&p3.wakeTime),
            wake, waited);
    const __m128i flags = _mm_castps_si128(r.flags);
    const __m128 notFrozen =
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(flags, byte), _mm_setzero_si128()));
    const __m128 notFadingIn = _mm_castsi128_ps(
        _mm_cmpeq_epi32(_mm_and_si128(flags, _mm_set1_epi32(0xFF00)), _mm_setzero_si128()));

    // The motion as in the loop over all; a frozen one stays.
    __m128 vx, vy;
    r.Velocity(perpX, perpY, drift, velX, velY, vx, vy);
    const __m128 mx = Select(notFrozen, _mm_add_ps(x, _mm_mul_ps(step, vx)), x);
    const __m128 my = Select(notFrozen, _mm_add_ps(y, _mm_mul_ps(step, vy)), y);

    // The holding side, by lanes of all bits; with all sides alike only
    // whether it is one of them, and which axis it acts on.
    const __m128i anySide = _mm_andnot_si128(_mm_cmplt_epi32(side, _mm_setzero_si128()),
                                             _mm_cmplt_epi32(side, _mm_set1_epi32(4)));
    const __m128i s0 = _mm_cmpeq_epi32(side, _mm_setzero_si128());
    const __m128i s1 = _mm_cmpeq_epi32(side, _mm_set1_epi32(1));
    const __m128i s2 = _mm_cmpeq_epi32(side, _mm_set1_epi32(2));
    const __m128i s3 = _mm_cmpeq_epi32(side, _mm_set1_epi32(3));
    const auto ofSides = [&](__m128i m0, __m128i m1, __m128i m2, __m128i m3) {
      if constexpr (kSameSides) return _mm_castsi128_ps(_mm_and_si128(anySide, m0));
      return _mm_castsi128_ps(
          _mm_or_si128(_mm_or_si128(_mm_and_si128(s0, m0), _mm_and_si128(s1, m1)),
                       _mm_or_si128(_mm_and_si128(s2, m2), _mm_and_si128(s3, m3))));
    };
    const auto bySide = [&](__m128 v0, __m128 v1, __m128 v2, __m128 v3) {
      if constexpr (kSameSides) return v0;
      return _mm_or_ps(
          _mm_or_ps(_mm_and_ps(_mm_castsi128_ps(s0), v0), _mm_and_ps(_mm_castsi128_ps(s1), v1)),
          _mm_or_ps(_mm_and_ps(_mm_castsi128_ps(s2), v2), _mm_and_ps(_mm_castsi128_ps(s3), v3)));
    };
    const __m128 clock = _mm_add_ps(waited, step);
    const __m128 awake = _mm_cmplt_ps(wake, clock);
    // Left and right act on x (a lane of no side is never done).
    const __m128 acrossSide = _mm_castsi128_ps(kSameSides ? _mm_cmpgt_epi32(side, _mm_set1_epi32(1))
                                                          : _mm_or_si128(s2, s3));
    __m128 out = zero, faded = alpha, in = zero, raised = alpha, wait = zero, along = zero;
    if (anyFade) {
      const __m128 fading = ofSides(fade0, fade1, fade2, fade3);
      // Fading out: alpha above 0 (and finite) goes down by its step,
      // floored at 0, while it moves.
      out = _mm_and_ps(_mm_and_ps(_mm_and_ps(fading, notFadingIn), notFrozen),
                       _mm_and_ps(_mm_cmplt_ps(zero, alpha), _mm_cmplt_ps(alpha, inf)));
      faded = _mm_max_ps(zero, _mm_sub_ps(alpha, bySide(out0, out1, out2, out3)));
      // Fading in: the wait clock runs; once past the wake time it moves
      // again and alpha below 1 goes up by its step, capped at 1 (at 1 it
      // is released).
      in = _mm_andnot_ps(
          _mm_andnot_ps(_mm_cmplt_ps(alpha, one), awake),
          _mm_andnot_ps(notFadingIn, _mm_and_ps(fading, _mm_cmplt_ps(negInf, alpha))));
      raised = _mm_min_ps(one, _mm_add_ps(alpha, bySide(in0, in1, in2, in3)));
    }
    if constexpr (kWaits) {
      // Waiting and not yet awake: kept within one pixel of fully outside
      // along its side's axis while the clock runs.
      wait = _mm_andnot_ps(awake, ofSides(wait0, wait1, wait2, wait3));
      const __m128 lo = Select(acrossSide, L, T), hi = Select(acrossSide, R, B);
      const __m128 half = Select(acrossSide, hw, hh);
      along = Select(acrossSide, mx, my);
      const __m128 far = _mm_add_ps(hi, half), near = _mm_sub_ps(lo, half);
      along = Select(_mm_cmpgt_ps(along, far), _mm_sub_ps(far, one), along);
      along = Select(_mm_cmpgt_ps(near, along), _mm_add_ps(near, one), along);
    }

    __m128 done = _mm_or_ps(_mm_or_ps(out, in), wait);
    if (drifting) done = _mm_andnot_ps(_mm_cmplt_ps(interval, _mm_sub_ps(now, timer)), done);
    const __m128 inDone = _mm_and_ps(done, in), waitDone = _mm_and_ps(done, wait);

    const __m128 shade =
        Select(_mm_and_ps(done, out), faded, Select(_mm_and_ps(inDone, awake), raised, alpha));
    const __m128 newClock = Select(_mm_or_ps(inDone, waitDone), clock, waited);
    const __m128 nx = Select(done, Select(_mm_and_ps(waitDone, acrossSide), along, mx), x);
    const __m128 ny = Select(done, Select(_mm_andnot_ps(acrossSide, waitDone), along, my), y);
    // Moving again once awake.
    const __m128i thawed = _mm_and_si128(_mm_castps_si128(_mm_and_ps(inDone, awake)), byte);
    const __m128i argb = Colours(transparency, shade, byte, rgb);

    StorePositions(p0, p1, p2, p3, nx, ny);
    StoreLanes(p0, p1, p2, p3, &Particle::alpha, shade);
    StoreLanes(p0, p1, p2, p3, &Particle::waitClock, newClock);
    StoreFlags(p0, p1, p2, p3, _mm_andnot_si128(thawed, flags));
    StoreLanes(p0, p1, p2, p3, &Particle::argb, argb);

    // The rest stay left out, in order.
    const unsigned rest = ~static_cast<unsigned>(_mm_movemask_ps(done)) & ((1u << real) - 1);
    left[kept] = n0;
    kept += rest & 1;
    left[kept] = n1;
    kept += rest >> 1 & 1;
    left[kept] = n2;
    kept += rest >> 2 & 1;
    left[kept] = n3;
    kept += rest >> 3 & 1;
  }
  return kept;
}

template <bool kRain, class One>
void DS_FlowConstructor::UpdateAll(Particle* ps, size_t n, const Frame& f, One&& one) {
  if (!f.moving) {
    for (size_t i = 0; i < n; ++i) one(ps[i]);
    return;
  }
  switch (f.orientation) {
    case 2:
      UpdateRun<2, kRain>(ps, n, f, one);
      break;
    case 3:
      UpdateRun<3, kRain>(ps, n, f, one);
      break;
    default:
      UpdateRun<0, kRain>(ps, n, f, one);
      break;
  }
}
#else
template <bool kRain, class One>
void DS_FlowConstructor::UpdateAll(Particle* ps, size_t n, const Frame&, One&& one) {
  for (size_t i = 0; i < n; ++i) one(ps[i]);
}
#endif

void DS_FlowConstructor::UpdateParticle(Particle& p) { Advance(p, FrameNow(), true); }

void DS_FlowConstructor::UpdateParticles(Particle* ps, size_t n) {
  const Frame f = FrameNow();
  UpdateAll<false>(ps, n, f, [&](Particle& p) { Advance(p, f, true); });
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
  // At the default angle of 270 the flow's rotation is 90 degrees; these 270 complete the circle,
  // so the drop image is drawn unturned.
  turn = MatrixRotationZ(kRainTurn);
}

void DS_RainConstructor::SerializeFields(ItemArchive& a) { a.BaseLevel<DS_FlowConstructor>(*this); }

void DS_RainConstructor::InitParticle(Particle& p) {
  // The flow's InitParticle with its size, colour and orientation steps
  // once, after the alpha: they draw nothing, and run before it as well they
  // would only write the same fields again.
  PlaceMotion(p);
  p.alpha = Rand01();
  PlaceOrientation(p);
  if (orientationMode.value == 1) {
    p.right = Vec3TransformNormal(p.right, turn);
    p.up = Vec3TransformNormal(p.up, turn);
  }
}

void DS_RainConstructor::UpdateParticle(Particle& p) { UpdateParticles(&p, 1); }

void DS_RainConstructor::Step(Particle& p, const Frame& f) {
  // Bound fading works on a fully opaque drop and is then undone.
  const float kept = p.alpha;
  p.alpha = 1;
  Advance(p, f, false);  // the colour follows the twinkle below
  p.alpha = kept;
  Twinkle(p, true, f.twinkle);
  p.argb = f.colour.Of(p.alpha);
}

void DS_RainConstructor::UpdateParticles(Particle* ps, size_t n) {
  const Frame f = FrameNow();
  UpdateAll<true>(ps, n, f, [&](Particle& p) { Step(p, f); });
}

namespace {
const RegisterItemClass<DS_FlowConstructor, DS_ABObj_Constructor> registerFlow(ObjectReaders());
const RegisterItemClass<DS_RainConstructor, DS_ABObj_Constructor> registerRain(ObjectReaders());
}  // namespace
