/*
 * Moves particles along one direction with a sideways drift and decides what happens at the view's
 * edges. A change of angle refreshes the cached velocity, perpendicular and rotation. After
 * moving, a particle is offered to the four bound controls in order until one returns true. A
 * control claims it by writing its side into boundSide, and the others leave it alone until that
 * side resets this to -1. Rain reuses all of this but keeps an alpha of its own.
 */
#include "objects/flow.h"

#include <algorithm>
#include <cmath>

#include "common/random.h"
#include "objects/view_edges.h"
#include "params/param_fields.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kRainTurn = 4.712389f;  // 3 pi / 2

float Seconds(const MediaParamT<unsigned int>& ms) { return static_cast<float>(ms.value) * 0.001f; }

Vector3 Xyz(const Vector4& v) { return Vector3{v.x, v.y, v.z}; }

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

// Works as a state machine whose state lives in the particle: the first half claims a free
// particle, the second carries on with one this side already owns. False lets the next side try;
// true ends the search for this frame.
bool DS_BoundControl::HandleParticle(Particle& p, DS_FlowConstructor& flow) const {
  if (p.boundSide != -1 && p.boundSide != side) return false;
  const ViewEdges e = ViewEdges::Of(flow);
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
        if (!touchTest(p)) return false;
        // Done once, on the claim. Reversing on every frame that still touches would flip the
        // direction back and forth and hold the sprite at the edge.
        reverse();
        p.boundSide = side;
        return true;
      case 2:
        if (!outsideTest(p)) return false;
        reverse();
        p.wakeTime = flow.localTime + delay();
        p.frozen = true;
        p.waitClock = flow.localTime;
        p.boundSide = side;
        return true;
      case 0:
        if (!outsideTest(p)) return false;
        // A visible particle is only claimed here and fades out later. One already at zero alpha,
        // as a finished fade leaves it, is moved to re-enter. With a bottom edge of 600 and halfH
        // 10, y becomes 609 and the sprite's top 599, so the bottom control does not see it as
        // outside.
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
      // Moves the sprite one pixel clear of the edge so that the touch test fails and the side
      // lets go: with top 0 and halfH 10, y 8 becomes 11. If the view is smaller than the sprite,
      // the second line wins.
      if (hi - half < c) c = hi - half - 1;
      if (lo + half > c) c = lo + half + 1;
      if (!touchTest(p)) p.boundSide = -1;
      break;
    case 2:
      // Within one pixel of fully outside while it waits.
      if (c > hi + half) c = hi + half - 1;
      if (lo - half > c) c = lo - half + 1;
      p.waitClock += flow.step;
      if (p.wakeTime < p.waitClock) {
        p.frozen = false;
        if (!outsideTest(p)) p.boundSide = -1;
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
            p.alpha =
                fadeInMs.value == 0
                    ? 1.0f
                    : std::min(p.alpha + flow.step * 1000.0f / static_cast<float>(fadeInMs.value),
                               1.0f);
          } else {
            p.boundSide = -1;
            p.fadingIn = false;
          }
        }
      } else if (p.alpha > 0) {
        // The particle keeps moving while it fades. With fadeOutMs 500 and a step of 0.02 seconds
        // each update takes off 0.04, about 25 updates in all; 0 ms skips the division and ends
        // the fade at once.
        p.alpha =
            fadeOutMs.value == 0
                ? 0.0f
                : std::max(p.alpha - flow.step * 1000.0f / static_cast<float>(fadeOutMs.value),
                           0.0f);
      } else {
        // Letting go while frozen outside lets the next update claim the particle again at zero
        // alpha, which takes the branch that moves it to the opposite edge. The delay set here is
        // then spent there, before the fade-in.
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

// The comparisons are strict, so a sprite lying exactly against the edge is not yet outside: with
// top 0 and halfH 10, y -10 gives false and -11 true.
bool DS_FlowConstructor::OutsideTest(int side, const Particle& p) const {
  const ViewEdges e = ViewEdges::Of(*this);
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

bool DS_FlowConstructor::TouchTest(int side, const Particle& p) const {
  const ViewEdges e = ViewEdges::Of(*this);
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

void DS_FlowConstructor::UpdateParticle(Particle& p) {
  const float d = driftAmplitude.result;
  // A bounce negates the travel part, not the drift. With speed 100, size factor 0.5 and no drift
  // the sprite covers 50 pixels per second.
  const float vx = (perpendicular.x * p.drift * d + velocity.x * p.dirX) * p.sizeFactor;
  const float vy = (velocity.y * p.dirY + perpendicular.y * p.drift * d) * p.sizeFactor;
  // A view without area has no inside to travel through or edges to handle:
  // its particles stay where they are.
  if (!ViewEdges::Of(*this).Empty()) {
    if (!p.frozen) {
      p.pos.x += step * vx;
      p.pos.y += step * vy;
    }
    for (const DS_BoundControl& b : bounds) {
      if (b.HandleParticle(p, *this)) break;
    }
  }
  if (orientationMode.value == 2) {
    p.right = Vector3{std::copysign(1.0f, vx), 0, 0};
    p.up = Vector3{0, 1, 0};
  } else if (orientationMode.value == 3) {
    p.right = Vector3{1, 0, 0};
    p.up = Vector3{0, std::copysign(1.0f, vy), 0};
  }
  // A frequency of 0 means an infinite interval: the drift never changes.
  const float f = driftFrequency.result;
  // The interval restarts whether or not a new drift is drawn. At 0.25 changes per second there is
  // an even chance of one about every 4 seconds.
  if (f != 0 && 1.0f / f < localTime - p.timerA) {
    p.timerA = localTime;
    if (Rand15() % 2 == 1) p.drift = RandRange(-1, 1);
  }
  UpdateColour(p);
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
  DS_FlowConstructor::InitParticle(p);
  p.alpha = Rand01();
  // Rebuilds right and up from the flow's rotation, so the extra turn below is applied once and
  // does not add up when a drop respawns.
  PlaceOrientation(p);
  if (orientationMode.value == 1) {
    p.right = Vec3TransformNormal(p.right, turn);
    p.up = Vec3TransformNormal(p.up, turn);
  }
}

void DS_RainConstructor::UpdateParticle(Particle& p) {
  // Bound fading works on a fully opaque drop and is then undone.
  const float kept = p.alpha;
  p.alpha = 1;
  DS_FlowConstructor::UpdateParticle(p);
  p.alpha = kept;
  Twinkle(p, true);
  UpdateColour(p);
}

namespace {
const RegisterItemClass<DS_FlowConstructor, DS_ABObj_Constructor> registerFlow(ObjectReaders());
const RegisterItemClass<DS_RainConstructor, DS_ABObj_Constructor> registerRain(ObjectReaders());
}  // namespace
