/*
 * Holds the pointer to the current services and answers the engine's free access functions through
 * it. Each accessor looks the set up afresh, so its result changes when a scope begins or ends.
 * Setters write into whichever set is current at that moment: a device set before a scope opens
 * stays with the outer set.
 */
#include "gfx/scene_services.h"

namespace scene_services_detail {

SceneServices* current = nullptr;

SceneServices& Detached() {
  // Built on the first call and kept until the program ends, so values set while detached persist.
  static SceneServices services;
  // From now on the fast path finds it.
  current = &services;
  return services;
}

}  // namespace scene_services_detail

using scene_services_detail::current;

ScopedSceneServices::ScopedSceneServices(SceneServices& services) : previous_(current) {
  current = &services;
}

// Scopes must end in reverse order of their start. A null previous_ is restored as null; the next
// access then finds the detached set again.
ScopedSceneServices::~ScopedSceneServices() { current = previous_; }

SceneServices& ScopedSceneServices::Previous() const {
  return previous_ ? *previous_ : scene_services_detail::Detached();
}

DocResources* TheDocResManager() { return CurrentServices().resources.get(); }
void SetDocResManager(std::unique_ptr<DocResources> resources) {
  // Destroys the resources held before, so pointers got earlier from TheDocResManager dangle.
  CurrentServices().resources = std::move(resources);
}

ModuleResources* TheModuleResources() { return CurrentServices().modules; }
void SetModuleResources(ModuleResources* resources) { CurrentServices().modules = resources; }

audio::AudioDevice* TheAudioDevice() { return CurrentServices().audioDevice; }
audio::MusicPlayer* TheMusicPlayer() { return CurrentServices().musicPlayer; }
audio::TrackStore* TheTrackStore() { return CurrentServices().trackStore; }
void SetAudioDevice(audio::AudioDevice* device) { CurrentServices().audioDevice = device; }
void SetMusicPlayer(audio::MusicPlayer* player, audio::TrackStore* store) {
  // Both pointers are replaced together and neither old object is freed.
  CurrentServices().musicPlayer = player;
  CurrentServices().trackStore = store;
}

RenderContext& TheRenderContext() { return CurrentServices().context; }
CanvasSize& TheCanvasSize() { return CurrentServices().canvas; }
SizeStackList& SizeStack() { return CurrentServices().sizeStack; }
TextureCache& TheTextureCache() { return CurrentServices().textures; }

namespace gfx {
GraphicsDevice* Device() { return CurrentServices().device; }
void SetDevice(GraphicsDevice* device) { CurrentServices().device = device; }
}  // namespace gfx
