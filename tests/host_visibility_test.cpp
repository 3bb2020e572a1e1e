// When the player stops drawing because nobody can see the wallpaper: which
// foreground windows cover the primary monitor, what the display states mean,
// the pause and resume steps the conditions give (also around the user's own
// suspend), and the "Pause when hidden" setting.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/registry.h"
#include "host/settings.h"
#include "host/visibility.h"

namespace {

using Step = VisibilityGate::Step;

// Checks two stateless predicates, a stateful gate and one stored setting, without a real window,
// display or registry. Foreground-window and display states go straight into the predicates, while
// the gate receives named causes through Set and answers each Next call with the step to take now.
// Next reports a change once and then kNone, so the order of Set and Next calls in these tests is
// part of what they check. The settings test runs on an in-memory registry. This helper returns a
// window that exists, is visible and has no other flag changed, so a test can alter one property
// at a time.
ForegroundWindow Window(ScreenRect rect) {
  ForegroundWindow w;
  w.exists = w.visible = true;
  w.rect = rect;
  return w;
}

// Each flagged window keeps the full monitor rectangle, so its one changed flag alone must turn
// the result to false. The rectangle cases work on edges: {-8, -8, 1288, 1032} encloses {0, 0,
// 1280, 1024}, while a left edge of 1 or a bottom of 1023 leaves a strip uncovered.
TEST(HostVisibility, OnlyAVisibleWindowOfAnotherProgramOverTheWholeMonitorCovers) {
  const ScreenRect monitor{0, 0, 1280, 1024};
  ForegroundWindow minimized = Window(monitor);
  minimized.minimized = true;
  ForegroundWindow hidden = Window(monitor);
  hidden.visible = false;
  ForegroundWindow shell = Window(monitor);
  shell.shellOrOwn = true;
  ForegroundWindow none = Window(monitor);
  none.exists = false;
  const struct {
    const char* what;
    ForegroundWindow window;
    ScreenRect monitor;
    bool covers;
  } cases[] = {
      {"exactly the monitor", Window(monitor), monitor, true},
      {"larger on every side (a borderless window with its frame outside)",
       Window({-8, -8, 1288, 1032}), monitor, true},
      {"a maximised window leaving the taskbar", Window({0, 0, 1280, 994}), monitor, false},
      {"one pixel short on the left", Window({1, 0, 1280, 1024}), monitor, false},
      {"one pixel short at the bottom", Window({0, 0, 1280, 1023}), monitor, false},
      {"on the secondary monitor", Window({1280, 0, 2560, 1024}), monitor, false},
      {"on a monitor left of the primary", Window({-1920, 0, 0, 1080}), monitor, false},
      {"over both monitors", Window({-1920, 0, 1280, 1080}), monitor, true},
      {"minimised", minimized, monitor, false},
      {"not visible", hidden, monitor, false},
      {"the desktop, the taskbar or the player", shell, monitor, false},
      {"no foreground window", none, monitor, false},
      {"a monitor without area", Window(monitor), ScreenRect{0, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CoversMonitor(c.window, c.monitor), c.covers) << c.what;
  }
}

// Zero alone counts as off. A value outside the usual states, such as 7, counts as on, so an
// unexpected report does not stop the drawing.
TEST(HostVisibility, OnlyADisplayThatIsOffHidesTheWallpaper) {
  EXPECT_TRUE(DisplayIsOff(0));
  EXPECT_FALSE(DisplayIsOff(1));
  EXPECT_FALSE(DisplayIsOff(2));  // dimmed: still seen
  EXPECT_FALSE(DisplayIsOff(7));
}

TEST(HostVisibility, EachCausePausesOnceAndTheLastOneGoneResumes) {
  for (VisibilityGate::Cause cause : {VisibilityGate::kCovered, VisibilityGate::kLocked,
                                      VisibilityGate::kDisplayOff, VisibilityGate::kBatterySaver}) {
    SCOPED_TRACE(static_cast<int>(cause));
    // A fresh gate for each cause shows that it pauses on its own, with nothing left over from the
    // previous round.
    VisibilityGate gate;
    EXPECT_EQ(gate.Next(), Step::kNone);
    gate.Set(cause, true);
    EXPECT_EQ(gate.Next(), Step::kPause);
    EXPECT_TRUE(gate.Holding());
    // Causes are states, not counts: after two reports of true, the single false below is enough
    // to resume.
    gate.Set(cause, true);  // reported again (a periodic check)
    EXPECT_EQ(gate.Next(), Step::kNone);
    gate.Set(cause, false);
    EXPECT_EQ(gate.Next(), Step::kResume);
    EXPECT_FALSE(gate.Holding());
    EXPECT_EQ(gate.Next(), Step::kNone);
  }
}

TEST(HostVisibility, OverlappingCausesHoldUntilTheLastEnds) {
  VisibilityGate gate;
  gate.Set(VisibilityGate::kCovered, true);
  EXPECT_EQ(gate.Next(), Step::kPause);
  gate.Set(VisibilityGate::kLocked, true);
  EXPECT_EQ(gate.Next(), Step::kNone);
  gate.Set(VisibilityGate::kCovered, false);
  EXPECT_EQ(gate.Next(), Step::kNone);  // still locked
  // The gate was already holding when the second cause came, so swapping which cause remains gives
  // no step, yet Causes must drop the ended one.
  EXPECT_EQ(gate.Causes(), VisibilityGate::kLocked);
  gate.Set(VisibilityGate::kLocked, false);
  EXPECT_EQ(gate.Next(), Step::kResume);
}

TEST(HostVisibility, TurnedOffItNeverPausesAndLetsAHeldPlayerGo) {
  VisibilityGate off(false);
  off.Set(VisibilityGate::kCovered, true);
  off.Set(VisibilityGate::kBatterySaver, true);
  // Causes are set here, but a disabled gate neither asks for a pause nor counts as holding.
  EXPECT_EQ(off.Next(), Step::kNone);
  EXPECT_FALSE(off.Holding());

  VisibilityGate gate;
  gate.Set(VisibilityGate::kDisplayOff, true);
  EXPECT_EQ(gate.Next(), Step::kPause);
  // The display cause is never cleared in this sequence. Disabling releases the hold but keeps the
  // cause, which is why enabling again pauses without another Set.
  gate.SetEnabled(false);
  EXPECT_EQ(gate.Next(), Step::kResume);
  gate.SetEnabled(true);
  EXPECT_EQ(gate.Next(), Step::kPause);
}

TEST(HostVisibility, TheUsersSuspendTakesOverAndTheConditionsCountAgainAfterIt) {
  VisibilityGate gate;
  gate.Set(VisibilityGate::kCovered, true);
  EXPECT_EQ(gate.Next(), Step::kPause);
  // Suspended while held: the suspend pauses in its own way, so the gate
  // neither resumes nor pauses again while it lasts.
  gate.SetSuspended(true);
  // Holding turns false as soon as the suspend is set, before Next is called.
  EXPECT_FALSE(gate.Holding());
  EXPECT_EQ(gate.Next(), Step::kNone);
  // Causes are still recorded during the suspend: covered gives way to locked here, and locked is
  // what pauses after it ends.
  gate.Set(VisibilityGate::kCovered, false);
  gate.Set(VisibilityGate::kLocked, true);
  EXPECT_EQ(gate.Next(), Step::kNone);
  // Resumed while still locked: held again at once.
  gate.SetSuspended(false);
  EXPECT_EQ(gate.Next(), Step::kPause);
  gate.Set(VisibilityGate::kLocked, false);
  EXPECT_EQ(gate.Next(), Step::kResume);

  // Resumed with nothing hiding the wallpaper: nothing to do.
  gate.SetSuspended(true);
  // No Next call comes between the two changes, and with no cause left the pair must leave no
  // pending step.
  gate.SetSuspended(false);
  EXPECT_EQ(gate.Next(), Step::kNone);
}

class NoEnvironment : public SettingsEnvironment {
 public:
  ds_string ExecutablePath() override { return u"C:\\pellucide.exe"; }
  uint16_t SystemDefaultLanguage() override { return 0x0409; }
  void MinimizeAllWindows() override {}
};

TEST(HostVisibility, PauseWhenHiddenIsOnUnlessStoredAsZero) {
  const struct {
    const char* what;
    bool stored;
    int32_t value;
    bool on;
  } cases[] = {{"nothing stored", false, 0, true},
               {"0", true, 0, false},
               {"1", true, 1, true},
               {"any other value", true, -5, true}};
  for (const auto& c : cases) {
    MemoryRegistry registry;
    NoEnvironment env;
    // The first row's 0 is never written, which separates a missing value (on) from a stored 0
    // (off).
    if (c.stored) registry.PutDWord(kSettingsKey, kPauseWhenHiddenName, c.value);
    SettingsStore store(registry, env);
    EXPECT_EQ(store.PauseWhenHidden(), c.on) << c.what;
  }
  MemoryRegistry registry;
  NoEnvironment env;
  SettingsStore store(registry, env);
  store.SetPauseWhenHidden(false);
  // Reads through the literal name instead of the constant, so changing the constant's text fails
  // here, although the loop above would still pass.
  EXPECT_EQ(registry.DWordValue(kSettingsKey, u"Pause when hidden"), 0);
}

}  // namespace
