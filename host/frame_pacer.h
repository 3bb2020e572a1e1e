#pragma once
// Frame pacing: the interval a "Sleep time" setting gives, and the next-frame
// time that both the window timer and the message loop's own check advance.

// The execution priority indices the settings offer: High, Normal, Low.
inline constexpr int kSleepTimeHigh = 0;
inline constexpr int kSleepTimeLow = 2;

// Milliseconds between frames for an execution priority index: 10, 30 and 60
// for High, Normal and Low. An index outside them paces as the nearest one,
// so the interval is always one of the three.
int FrameIntervalForSleepTime(int sleepTime);

class FramePacer {
 public:
  // The window timer fired (or was set): the loop's own check waits two
  // intervals, so while timer messages arrive on time they drive the frames.
  void Arm(double now, int intervalMs) { next_ = now + 0.002 * intervalMs; }

  // The loop's check: true when `now` is strictly past the next-frame time,
  // which then moves one interval ahead of now.
  bool Due(double now, int intervalMs) {
    if (!(now > next_)) return false;
    next_ = now + 0.001 * intervalMs;
    return true;
  }

  double NextFrameTime() const { return next_; }

 private:
  double next_ = 0.0;  // seconds of the global timer
};
