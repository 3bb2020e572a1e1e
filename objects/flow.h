#pragma once
// Streams of sprites travelling in one direction at a speed proportional to
// their size (bubbles, stars, jellyfish), with what happens at each side of
// the view decided by a bound control; and rain, a flow with rain defaults.

#include "objects/particle_system.h"
#include "objects/view_edges.h"

class DS_FlowConstructor;

// What a bound control reads of its flow in one frame: the clock and the
// alpha steps of its fades (for a fade time other than 0).
struct BoundFrame {
  float step, localTime;
  float fadeInStep, fadeOutStep;
};

// Fade and re-enter, bounce, or wait and come back, for one side of a flow's
// view. Stored inside its flow, never alone.
class DS_BoundControl : public DS_IOF_Item {
  DS_STORED_CLASS("DS_BoundControl", 1);

 public:
  // One side test of the owning flow: whether a particle lies completely
  // outside, or touches or passes, the side's edge.
  struct SideTest {
    using Test = bool (DS_FlowConstructor::*)(int side, const Particle& p) const;
    const DS_FlowConstructor* flow = nullptr;
    Test test = nullptr;
    int side = -1;
    bool operator()(const Particle& p) const { return flow && (flow->*test)(side, p); }
  };

  DS_BoundControl() = default;
  DS_BoundControl(const DS_BoundControl& other) = default;

  // Binds the control to `side` of `flow`.
  void Attach(DS_FlowConstructor& flow, int side);
  // Whether this side handled the particle this frame.
  bool HandleParticle(Particle& p, DS_FlowConstructor& flow) const;
  // The same with the flow's view edges of this frame.
  bool HandleParticle(Particle& p, DS_FlowConstructor& flow, const ViewEdges& e) const;

  int side = -1;  // 0 top, 1 bottom, 2 left, 3 right
  SideTest outsideTest, touchTest;
  MediaParamT<int> behaviour;  // 0 fade and re-enter, 1 bounce, 2 wait and come back
  MediaParamT<unsigned int> fadeOutMs, fadeInMs;
  MediaParamT<unsigned int> minDelayMs, maxDelayMs;
};

class DS_FlowConstructor : public ParticleKind<DS_FlowConstructor> {
  DS_STORED_CLASS("DS_FlowConstructor", 4);

 public:
  DS_FlowConstructor();
  DS_FlowConstructor(const DS_FlowConstructor& other);

  void InitParticle(Particle& p) override;
  void UpdateParticle(Particle& p) override;
  void UpdateParticles(Particle* p, size_t n) override;

  // The side tests of the four sides (0 top, 1 bottom, 2 left, 3 right)
  // against the view rectangle in pixels.
  bool OutsideTest(int side, const Particle& p) const;
  bool TouchTest(int side, const Particle& p) const;

  MediaParamT<unsigned int> angle;  // degrees, counter-clockwise on screen; 90 is up
  MediaFloat<unsigned int> driftAmplitude{0, 3.0f, 0.0f};   // result: pixels per second
  MediaFloat<unsigned int> driftFrequency{0, 0.25f, 0.0f};  // result: changes per second
  float speed = 0;                                          // pixels per second at size factor 1
  // 0 upright, 1 turned to the direction of travel, 2 mirrored to face the
  // x motion, 3 mirrored to face the y motion.
  MediaParamT<int> orientationMode;
  DS_BoundControl bounds[4];  // top, bottom, left, right
  Vector4 velocity{0, 0, 0, 1};
  Vector4 perpendicular{0, 1, 0, 1};
  Matrix rotation = MatrixIdentity();

 protected:
  // The steps of InitParticle: the draws and the motion fields; then size,
  // colour and orientation.
  void PlaceMotion(Particle& p);
  void PlaceOrientation(Particle& p);

  // What every particle of one frame shares.
  struct Frame {
    ViewEdges e;
    ParticleColour colour;
    float driftInterval;               // seconds between drift draws; infinite for none
    bool moving;                       // the view has an inside to move through
    uint8_t outsideSides, touchSides;  // bit s: side s's bound acts on that test
    // The side tests of all four sides as one comparison: T, -B, L, -R
    // against y, -y, x, -x moved by the half size; all bits set in a lane
    // of a side whose bound acts on that test.
    alignas(16) float edges[4];
    alignas(16) uint32_t outsideLanes[4], touchLanes[4];
    // The description's values the loop reads, copied so that they stay in
    // registers across the stores to each particle.
    float drift, velocityX, velocityY, perpendicularX, perpendicularY, step, localTime;
    int orientation;
    TwinkleFrame twinkle;
    BoundFrame bounds[4];  // each side's
    // Bit s: side s fades (the one bound state rain keeps a drop in), or
    // waits and comes back.
    uint8_t fadeSides, waitSides;
    // All four sides have the same behaviour and the same alpha steps.
    bool sameSides;
  };
  Frame FrameNow() const;
  // One particle's update; `colour` false leaves argb to the caller.
  void Advance(Particle& p, const Frame& f, bool colour);
  // The frame's update of ps[0, n): four particles at a time without a
  // branch while none is held by a side, frozen or due a drift draw. The
  // others (and a tail of fewer than four) are left as they were; the held
  // ones of a flow then go through UpdateHeld, and what is still left goes
  // to `one` in the order of the particles, so the draws come in that order.
  // In rain the twinkle is part of the update, and a drop held by a fading
  // side (whose fading rain undoes) stays on the common path.
  template <int kOrientation, bool kRain, class One>
  void UpdateRun(Particle* ps, size_t n, const Frame& f, One&& one);
  // The held particles among the `count` left out of ps (numbers in
  // `left`) that are fading out, fading in or waiting with no draw or
  // release due, four at a time; the others stay in `left`, in order, and
  // their number is returned. `left` has room for three more numbers.
  // `kSameSides`: all four sides act alike (Frame::sameSides); `kWaits`:
  // some side waits.
  template <bool kSameSides, bool kWaits>
  size_t UpdateHeld(Particle* ps, uint8_t* left, size_t count, const Frame& f) const;
  // The same for any orientation mode.
  template <bool kRain, class One>
  void UpdateAll(Particle* ps, size_t n, const Frame& f, One&& one);

 private:
  void OnAngle(unsigned int a);
  void AttachBounds();
  // The divisions of FrameNow, kept for the next call with the same step,
  // frequency and times: the runtime object updates its particles in runs
  // of a frame, each with a frame of its own.
  struct Quotients {
    bool valid = false;
    uint32_t stepBits = 0, frequencyBits = 0;
    unsigned fadeInMs[4] = {}, fadeOutMs[4] = {};
    float driftInterval = 0;
    float fadeInStep[4] = {}, fadeOutStep[4] = {};
  };
  const Quotients& QuotientsNow() const;
  mutable Quotients quotients;
  ParamBindings bindings;
};

class DS_RainConstructor : public ParticleKind<DS_RainConstructor, DS_FlowConstructor> {
  DS_STORED_CLASS("DS_RainConstructor", 1);

 public:
  DS_RainConstructor();
  DS_RainConstructor(const DS_RainConstructor& other) = default;

  void InitParticle(Particle& p) override;
  void UpdateParticle(Particle& p) override;
  void UpdateParticles(Particle* p, size_t n) override;

  Matrix turn;  // a quarter turn that lines the drop image up with its motion

 private:
  // One drop's update, as the flow's with the twinkle after it.
  void Step(Particle& p, const Frame& f);
};
