#pragma once
// Everything the scene draws with, gathered in one object: the device, the
// render context with the canvas and the size stack, the texture cache, the
// program's module resources, the document's resources, and the sound
// output: the audio device for the scene's sounds, the music player and the
// store that keeps the embedded tracks as files for it.
//
// The render host owns one and makes it current for its life; the engine's
// access points (gfx::Device(), TheRenderContext(), TheCanvasSize(),
// SizeStack(), TheTextureCache(), TheModuleResources(), TheDocResManager(),
// TheAudioDevice(), TheMusicPlayer(), TheTrackStore()) read the current one. Before any is made
// current a detached set is: no device, nothing resolves.

#include <memory>

#include "audio/audio.h"
#include "doc/module_resources.h"
#include "gfx/device.h"
#include "gfx/doc_resources.h"
#include "gfx/render_context.h"
#include "gfx/texture_cache.h"

struct SceneServices {
  gfx::GraphicsDevice* device = nullptr;
  RenderContext context;
  CanvasSize canvas;
  SizeStackList sizeStack;
  TextureCache textures;
  ModuleResources* modules = nullptr;  // not owned: the platform's
  std::unique_ptr<DocResources> resources;
  // Not owned: the platform's. Null when there is no sound output; then
  // nothing plays and nothing fails.
  audio::AudioDevice* audioDevice = nullptr;
  audio::MusicPlayer* musicPlayer = nullptr;
  audio::TrackStore* trackStore = nullptr;
};

namespace scene_services_detail {
extern SceneServices* current;  // null until the first access
SceneServices& Detached();
}  // namespace scene_services_detail

// Inline: particle updates reach the canvas through it many times a frame.
inline SceneServices& CurrentServices() {
  SceneServices* s = scene_services_detail::current;
  return s ? *s : scene_services_detail::Detached();
}

// Makes `services` current until it ends, then restores the services that
// were current before. Scopes nest.
class ScopedSceneServices {
 public:
  explicit ScopedSceneServices(SceneServices& services);
  ~ScopedSceneServices();
  ScopedSceneServices(const ScopedSceneServices&) = delete;
  ScopedSceneServices& operator=(const ScopedSceneServices&) = delete;
  // The services that were current before this scope began.
  SceneServices& Previous() const;

 private:
  SceneServices* previous_;
};

// The document's resources of the current services; null before a document is loaded.
DocResources* TheDocResManager();
void SetDocResManager(std::unique_ptr<DocResources> resources);

// The program's module resources of the current services; null when the
// platform has installed none.
ModuleResources* TheModuleResources();
void SetModuleResources(ModuleResources* resources);

// The sound output of the current services; each is null when the platform
// has none.
audio::AudioDevice* TheAudioDevice();
audio::MusicPlayer* TheMusicPlayer();
audio::TrackStore* TheTrackStore();
void SetAudioDevice(audio::AudioDevice* device);
void SetMusicPlayer(audio::MusicPlayer* player, audio::TrackStore* store);
