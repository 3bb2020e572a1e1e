/*
 * Reduces the reported conditions to single pause and resume steps, which Next gives out only when
 * the wanted state changes.
 */
#include "host/visibility.h"

bool CoversMonitor(const ForegroundWindow& w, const ScreenRect& m) {
  if (!w.exists || !w.visible || w.minimized || w.shellOrOwn) return false;
  // A monitor without area is covered by nothing.
  if (m.right <= m.left || m.bottom <= m.top) return false;
  return w.rect.left <= m.left && w.rect.top <= m.top && w.rect.right >= m.right &&
         w.rect.bottom >= m.bottom;
}

bool DisplayIsOff(uint32_t consoleDisplayState) { return consoleDisplayState == 0; }

void VisibilityGate::SetSuspended(bool on) {
  suspended_ = on;
  // With the hold dropped, causes still set after the suspend make Next return kPause again.
  if (on) holding_ = false;
}

VisibilityGate::Step VisibilityGate::Next() {
  const bool hold = enabled_ && !suspended_ && causes_ != 0;
  if (hold == holding_) return Step::kNone;
  holding_ = hold;
  return hold ? Step::kPause : Step::kResume;
}
