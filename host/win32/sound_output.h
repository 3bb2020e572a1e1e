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
// Stops every playing sound where it is while held (nobody sees the
// wallpaper) and plays them on when released.
void HoldSoundOutput(bool held);
// The master volume of the scene's sounds (applied on each sound's buffer,
// so that it leaves the music alone), or null while there is no device.
VolumeTarget* PrimarySoundBuffer();
// The device to make sound buffers on, or null while there is none.
audio::AudioDevice* SoundDevice();
