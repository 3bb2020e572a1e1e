#pragma once
// Start-up decisions that do not need the system: the delay switch and the
// size of the host window.

#include <cstdint>
#include <span>

#include "common/ds_string.h"

// Only a command line that is exactly "-d" delays the start.
bool IsDelaySwitch(ds_string_view commandLine);

struct ScreenRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// One display monitor as enumerated at process start.
struct MonitorRecord {
  uintptr_t handle = 0;
  ScreenRect rect;  // in virtual-screen pixels
};

// The rectangle the host window covers: the first monitor whose left and top
// are both 0 (the primary one), else the desktop view's own rectangle.
ScreenRect HostScreenRect(std::span<const MonitorRecord> monitors, const ScreenRect& viewRect);
