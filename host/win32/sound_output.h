#pragma once
// DirectSound output for the scene's sounds.

#include <windows.h>

#include "host/settings.h"

void StartSoundOutput(HWND host);
// Sets the primary buffer to full volume and stops it.
void StopSoundOutput();
// The primary sound buffer's volume, or null while there is none.
VolumeTarget* PrimarySoundBuffer();
