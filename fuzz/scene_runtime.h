#pragma once
// The scene at run time over any bytes, as the player runs it: the document
// is loaded into fresh scene services on a recording device (recording off),
// every slide is built, and a few frames are advanced and drawn, among them
// a slide switch, a long gap, a clock that runs backwards, a lost and reset
// device and changes of the picture position. Sounds play on a recording
// audio device, and the music tracks are written to an in-memory store and
// played in turn. Bounded in time and memory by
// the document's own size (the engine caps what a count can allocate) and
// by the fixed number of frames.
//
// Shared by the runtime fuzz target and the unit test that plays its seeds.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "audio/recording/recording_audio.h"
#include "common/random.h"
#include "gfx/recording/recording_device.h"
#include "gfx/render_context.h"
#include "gfx/scene_services.h"
#include "scene/music.h"
#include "scene/scene_document.h"
#include "scene/slide_show.h"

// The header reader of the picture decoder the recording device uses, for
// the sizes pictures claim (a private copy: the device keeps its own).
#if __has_include(<stb/stb_image.h>)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#if defined(__GNUC__) && !defined(__clang__)
// Inlined into the size query, its PNG reader trips gcc's flow analysis.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
#else
#include <stb/stb_image.h>
#endif
#define SCENE_RUNTIME_HAVE_STB_IMAGE 1
#endif

namespace scene_runtime {

// A recording device that makes pictures from the size their header
// claims, without decoding their pixels (what the scene sees of a picture is
// a texture or none, and its size), up to a largest side as real devices
// have: a picture that claims more, or whose header does not read, is
// refused like any picture the device cannot make, and the scene draws it
// untextured. Decoding is left out because the recording device's decoder
// is not the engine's: over hostile bytes it reaches undefined behaviour of
// its own (a PNG whose first data chunk is empty makes stb_image copy to a
// null pointer) and a few hundred bytes of run-length TGA claiming 16384 x
// 16384 pixels cost it a gigabyte and seconds. The cap keeps a stored DDS
// header of 2^31 pixels or more from the recording device's power-of-two
// rounding, which never ends there.
class CappedDevice final : public gfx::RecordingDevice {
 public:
  static constexpr uint32_t kMaxTextureSide = 4096;

  CappedDevice() : RecordingDevice(640, 360) {}

  gfx::TextureRef CreateTextureFromMemory(const void* bytes, size_t size,
                                          const gfx::TextureLoad& load,
                                          gfx::ImageInfo* info) override {
    uint32_t w = 0, h = 0;
    if (!ClaimedSize(static_cast<const uint8_t*>(bytes), size, w, h) || w == 0 || h == 0 ||
        w > kMaxTextureSide || h > kMaxTextureSide) {
      return RecordingDevice::CreateTextureFromMemory(nullptr, 0, load, info);  // refused
    }
    // The same picture as a bare DDS header, which the device sizes without decoding.
    uint8_t header[128] = {'D', 'D', 'S', ' ', 124};
    std::memcpy(header + 12, &h, 4);
    std::memcpy(header + 16, &w, 4);
    return RecordingDevice::CreateTextureFromMemory(header, sizeof header, load, info);
  }

 private:
  // The size a picture's header claims.
  static bool ClaimedSize(const uint8_t* b, size_t size, uint32_t& w, uint32_t& h) {
    if (!b) return false;
    if (size >= 128 && std::memcmp(b, "DDS ", 4) == 0) {
      uint32_t header = 0;
      std::memcpy(&header, b + 4, 4);
      std::memcpy(&h, b + 12, 4);
      std::memcpy(&w, b + 16, 4);
      return header == 124;
    }
#ifdef SCENE_RUNTIME_HAVE_STB_IMAGE
    int iw = 0, ih = 0, comp = 0;
    if (size > 0 && size <= 0x7FFFFFFF &&
        stbi_info_from_memory(b, static_cast<int>(size), &iw, &ih, &comp)) {
      w = static_cast<uint32_t>(iw);
      h = static_cast<uint32_t>(ih);
      return true;
    }
#endif
    return false;
  }
};

// One frame as the render host makes it: advance to `t`, then draw.
inline void Frame(gfx::RecordingDevice& device, DS_SlideShow_Light& root, float t) {
  root.Advance(t);
  if (device.BeginScene()) {
    device.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
    root.Render(0);
    device.EndScene();
  }
}

// A lost device and its reset, in the order the render host passes them on.
inline void LoseAndResetDevice(gfx::RecordingDevice& device, DS_SlideShow_Light& root) {
  root.OnLostDevice();
  if (DocResources* resources = TheDocResManager()) resources->OnDeviceLost();
  device.ReleaseDefaultPool();
  if (DocResources* resources = TheDocResManager()) resources->OnDeviceReset();
  root.OnResetDevice();
}

// What a play reached.
struct PlayResult {
  bool loaded = false;
  size_t objects = 0;  // runtime objects built, over all slides
};

// Plays the document in `data` for a few frames. A damaged document ends
// with FormatError caught here; anything else escapes.
inline PlayResult Play(const uint8_t* data, size_t size) {
  PlayResult result;
  SeedRandom(1);  // every input plays from the generator's first state
  CappedDevice device;
  device.SetRecording(false);
  audio::RecordingAudioDevice audio;
  audio::RecordingMusicPlayer player;
  audio::MemoryTrackStore tracks;
  SceneServices services;
  services.device = &device;
  services.audioDevice = &audio;
  services.musicPlayer = &player;
  services.trackStore = &tracks;
  ScopedSceneServices current(services);
  std::unique_ptr<DS_SlideShow_Light> root;
  try {
    root = LoadSceneDocument(data, size);
  } catch (const FormatError&) {
    return result;
  }
  result.loaded = true;
  for (auto& slide : root->slides) {
    if (!slide) continue;
    slide->Build();
    result.objects += slide->objects.size() + slide->extraObjects.size();
  }
  for (auto& track : root->music) {
    if (!track) continue;
    PrepareTrack(*track, &tracks);
    PlayTrack(*track, &player);
  }
  SetPicturePosition(*root, kFill);

  Frame(device, *root, 0.0f);
  Frame(device, *root, 1.0f / 60);
  Frame(device, *root, 0.25f);
  if (root->current) {
    for (const auto& o : root->current->objects) {
      if (o) (void)o->HitTest(320, 180);
    }
  }
  LoseAndResetDevice(device, *root);
  SetPicturePosition(*root, kStretch);
  Frame(device, *root, 3.0f);  // a long gap: steps are capped
  // Just past the end of the current slide: the next one becomes current.
  if (root->current) {
    const float end = root->start + root->current->TotalTime() + 0.05f;
    Frame(device, *root, end);
    Frame(device, *root, end + 1.0f / 60);
    SetPicturePosition(*root, kFit);
    Frame(device, *root, end - 1.0f);  // the clock runs backwards
  }
  root.reset();  // the scene goes before the services it drew with
  return result;
}

}  // namespace scene_runtime
