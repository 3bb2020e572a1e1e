#pragma once
// Stops the frames while nobody can see the wallpaper (a full-screen window
// of another program over the primary monitor, a locked session, the screen
// off, battery saver) and starts them again when that ends. The scene stays
// loaded and its clock stops, so it goes on where it was. Off when the
// "Pause when hidden" setting is 0.

#include <windows.h>

// A hidden window of its own receives the session, display and battery
// saver notifications; a timer on it checks the foreground window.
void StartVisibilityWatch(HINSTANCE instance, HWND host);
void StopVisibilityWatch();

// The player is held paused: the frame timer is off and no frame is drawn.
bool FramesHeldForVisibility();

// The user's suspend (true) and resume (false) take the player over while
// they last.
void OnUserSuspend(bool suspended);
