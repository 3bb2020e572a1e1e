#pragma once
// The render host ties the scene root to the graphics device: it registers
// callbacks with the device framework (which creates the device on the host
// window, keeps the clock and recovers a lost device) and forwards them to
// the scene root. It also draws the desktop icon overlay when the desktop is
// not in legacy mode. It owns the scene services that the scene draws and
// plays with, and plays the root's music tracks one after the other.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "audio/audio.h"
#include "gfx/device.h"
#include "gfx/device_framework.h"
#include "gfx/geometry.h"
#include "gfx/scene_services.h"

class DS_SlideShow_Light;

// A window rectangle in pixels.
struct WindowRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

class RenderHost : public gfx::DeviceCallbacks {
 public:
  // The icon overlay exists only when the desktop is not in legacy mode. The
  // host's scene services become current for its life and keep the module
  // resources and the sound output that were current before.
  RenderHost(gfx::DeviceFramework& framework, bool legacyDesktop);
  ~RenderHost() override;
  RenderHost(const RenderHost&) = delete;
  RenderHost& operator=(const RenderHost&) = delete;

  // Creates the device on the host window; false on any failure.
  bool Initialize(void* window);
  // The sound output the scene plays through; not owned, each may be null
  // (no sound: nothing plays, nothing fails). Set before PrepareScene.
  void SetAudio(audio::AudioDevice* device, audio::MusicPlayer* player, audio::TrackStore* store);
  // Builds every slide's runtime objects, then starts the music: every track
  // of the root is written through the track store, the first one plays and
  // the music volume is silence until the settings apply theirs.
  void PrepareScene();
  // Draws every slide of the prepared scene once into the back buffer, in
  // a scene of its own that is never presented (the next frame clears the
  // back buffer first), so that the device's first uses of each slide are
  // made now rather than on its first frame (DS_SlideShow_Light::PrimeSlides).
  // Only before the scene's first frame; returns the slides drawn.
  int PrimeScene();
  // Plays the track at the music cursor and moves the cursor on, back to the
  // first track after the last: the tracks play in list order and repeat.
  void PlayNextTrack();
  // The music player signalled: takes one event; a completed track is
  // followed by the next.
  void HandleMusicEvent();
  // Hundredths of a decibel, held within -10000 (silence) .. 0.
  void SetMusicVolume(long volume);
  // The position in the root's music list of the next track to play.
  size_t MusicCursor() const { return musicCursor_; }
  // Stops the music and removes the track files, deletes the root, releases
  // the overlay and the device objects of the services (document resources,
  // cached textures, borders), and lets go of the sound output. The device
  // stays with the framework.
  void Shutdown();

  void SetRoot(std::unique_ptr<DS_SlideShow_Light> root);
  void DeleteRoot();
  DS_SlideShow_Light* Root() const { return root_.get(); }
  // Stores the picture position and applies it to the root's slides.
  void ApplyPicturePosition(int32_t mode);

  // The frame render callback's work. Without a root the frame is cleared to
  // black and false returned.
  bool RenderFrame();
  // The device reset callback's work.
  void HandleDeviceReset();

  bool Active() const { return active_; }
  // Called after every frame drawn, between the end of the scene and the
  // present, while the back buffer holds the frame (development aids).
  void SetFrameTap(std::function<void(gfx::GraphicsDevice&)> tap) { frameTap_ = std::move(tap); }
  gfx::DeviceFramework& Framework() { return framework_; }
  SceneServices& Services() { return services_; }
  // The overlay: null in legacy mode; its texture is null while the device is lost.
  bool HasIconOverlay() const { return iconOverlay_ != nullptr; }
  DS_SimpleMesh<DX_V::TLCT>* IconOverlay() { return iconOverlay_.get(); }
  const gfx::TextureRef& IconTexture() const;
  // Copies a bottom-up 32-bit bitmap (bytes blue, green, red, alpha; rows of
  // `width` pixels) into the icon texture, top row first, by locking it: a
  // default-pool A8R8G8B8 texture has no GDI device context. Only the part
  // both cover is copied; false without an overlay texture or a lock.
  bool UploadIconPixels(const uint8_t* bottomUpPixels, int32_t width, int32_t height);
  // The part of the icon texture that holds icons, in texture pixels (right
  // and bottom exclusive): the overlay draws only that part, with texture
  // coordinates that keep every pixel as the whole texture drew it. An empty
  // rectangle draws nothing. Until the first call the whole texture is drawn.
  void SetIconBounds(const WindowRect& bounds) { iconBounds_ = bounds; }
  // Called after a device reset made a new, empty icon texture, to fill it again.
  void SetIconRefill(std::function<void()> refill) { iconRefill_ = std::move(refill); }

  // DeviceCallbacks. All but OnDeviceCreated do nothing until Initialize has
  // succeeded; the two that choose the device always answer.
  bool IsDeviceAcceptable(const gfx::DeviceCandidate& candidate) override;
  void ModifyDeviceSettings(gfx::DeviceSettings& settings) override;
  bool OnDeviceCreated(gfx::GraphicsDevice& device) override;
  bool OnDeviceReset(gfx::GraphicsDevice& device) override;
  void OnFrameMove(double time, float elapsed) override;
  void OnFrameRender(double time, float elapsed) override;
  void OnDeviceLost() override;
  void OnDeviceDestroyed() override;

  int32_t picturePosition = 1;  // the last "PicPos" applied
  WindowRect windowRect;        // the host window's, read by Initialize
  bool iconsVisible;            // the overlay is drawn
  int32_t iconFilter = 1;       // 1 point, 2 linear

 private:
  bool CreateIconTexture();
  void DrawIconOverlay();
  void StartMusic();
  void StopMusic();

  gfx::DeviceFramework& framework_;
  // Declared before everything that draws, so they go while the services are current.
  SceneServices services_;
  ScopedSceneServices current_{services_};
  std::unique_ptr<DS_SlideShow_Light> root_;
  std::unique_ptr<DS_SimpleMesh<DX_V::TLCT>> iconOverlay_;
  std::optional<WindowRect> iconBounds_;  // none: the whole texture
  bool active_ = false;
  bool registered_ = false;
  size_t musicCursor_ = 0;
  std::function<void(gfx::GraphicsDevice&)> frameTap_;
  std::function<void()> iconRefill_;
};
