#pragma once
// DirectSound output for the scene's sounds: the device and its primary
// buffer, made once on the host window, and the audio device the scene's
// sound objects make their buffers on.

#include <windows.h>

#include "audio/audio.h"
#include "host/settings.h"

// Creates the device on the default output, the primary buffer (volume
// control, global focus) and plays it looping; false on any failure, and the
// program then runs without sound.
bool StartSoundOutput(HWND host);
// Sets the primary buffer to full volume and stops it.
void StopSoundOutput();
// Releases the primary buffer and the device. Buffers made on the device
// must be gone by then: the device's release takes theirs with it.
void ReleaseSoundOutput();
// The primary sound buffer's volume, or null while there is none.
VolumeTarget* PrimarySoundBuffer();
// The device to make sound buffers on, or null while there is none.
audio::AudioDevice* SoundDevice();
