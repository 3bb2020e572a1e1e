#pragma once
// Frame pacing on the UI thread: a window timer and the message loop's own
// check both start frames at the interval the "Sleep time" setting gives.

#include <windows.h>

// Seconds of the high-resolution counter.
double GlobalTime();

// Next frame in two intervals, and window timer 1 at one interval.
void ArmFrameTimer(HWND host);

// One frame: render, the icon layer's step, and the host window back on top
// of its siblings when something covered it.
void FrameStep(HWND host);

// Runs until WM_QUIT; 0 then, or 1 when a message handler failed.
int RunFrameLoop(HWND host);
