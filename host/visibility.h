#pragma once
// When nobody can see the wallpaper: a full-screen window of another
// program over the primary monitor, a locked session, a screen that is off,
// battery saver. The player then stops drawing (its scene stays loaded) and
// goes on where it was once the wallpaper can be seen again. The system
// reports the conditions; these decide what they mean.

#include <cstdint>

#include "host/startup.h"

// What the system says about the foreground window.
struct ForegroundWindow {
  bool exists = false;
  bool visible = false;
  bool minimized = false;
  // The desktop or the taskbar (their windows are as large as the screen),
  // or a window of the player itself.
  bool shellOrOwn = false;
  ScreenRect rect;
};

// Whether `window` hides all of `monitor`: a visible, not minimised window
// of another program whose rectangle contains the monitor's.
bool CoversMonitor(const ForegroundWindow& window, const ScreenRect& monitor);

// The power setting of the console display: 0 off, 1 on, 2 dimmed. A dimmed
// screen still shows the wallpaper; a value the system adds later counts as on.
bool DisplayIsOff(uint32_t consoleDisplayState);

// The conditions, and whether the player is held paused for them.
class VisibilityGate {
 public:
  enum Cause : uint8_t {
    kCovered = 1,       // a full-screen window of another program
    kLocked = 2,        // the session is locked
    kDisplayOff = 4,    // the console display is off
    kBatterySaver = 8,  // the system saves energy
  };
  enum class Step { kNone, kPause, kResume };

  // `enabled`: the "Pause when hidden" setting.
  explicit VisibilityGate(bool enabled = true) : enabled_(enabled) {}

  void Set(Cause cause, bool on) { causes_ = on ? causes_ | cause : causes_ & ~cause; }
  void SetEnabled(bool on) { enabled_ = on; }
  // The user's suspend (WM_USER+2) takes the player over: while it lasts the
  // gate does nothing, and a pause of the gate's own is over (the suspend
  // pauses in its own way). After the resume the conditions count again.
  void SetSuspended(bool on);

  // What the player has to do now to follow the conditions; the gate then
  // counts it as done.
  Step Next();

  // The gate holds the player paused.
  bool Holding() const { return holding_; }
  uint8_t Causes() const { return causes_; }

 private:
  bool enabled_;
  bool suspended_ = false;
  bool holding_ = false;
  uint8_t causes_ = 0;
};
