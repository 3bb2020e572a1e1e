// DirectSound output for the scene's sounds.
// Not in the player yet: each entry point does nothing, so that start-up,
// frames and teardown already run in their final order.

#include "host/win32/sound_output.h"

// The DirectSound device and primary buffer on the host window.
void StartSoundOutput(HWND) {}
// Primary buffer volume 0, then stop.
void StopSoundOutput() {}
// The primary buffer's volume control.
VolumeTarget* PrimarySoundBuffer() { return nullptr; }
