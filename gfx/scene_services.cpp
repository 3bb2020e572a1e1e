#include "gfx/scene_services.h"

namespace {

SceneServices& Detached() {
  static SceneServices services;
  return services;
}

SceneServices* g_current = nullptr;

}  // namespace

SceneServices& CurrentServices() { return g_current ? *g_current : Detached(); }

ScopedSceneServices::ScopedSceneServices(SceneServices& services) : previous_(g_current) {
  g_current = &services;
}

ScopedSceneServices::~ScopedSceneServices() { g_current = previous_; }

SceneServices& ScopedSceneServices::Previous() const { return previous_ ? *previous_ : Detached(); }

DocResources* TheDocResManager() { return CurrentServices().resources.get(); }
void SetDocResManager(std::unique_ptr<DocResources> resources) {
  CurrentServices().resources = std::move(resources);
}

ModuleResources* TheModuleResources() { return CurrentServices().modules; }
void SetModuleResources(ModuleResources* resources) { CurrentServices().modules = resources; }

RenderContext& TheRenderContext() { return CurrentServices().context; }
CanvasSize& TheCanvasSize() { return CurrentServices().canvas; }
SizeStackList& SizeStack() { return CurrentServices().sizeStack; }
TextureCache& TheTextureCache() { return CurrentServices().textures; }

namespace gfx {
GraphicsDevice* Device() { return CurrentServices().device; }
void SetDevice(GraphicsDevice* device) { CurrentServices().device = device; }
}  // namespace gfx
