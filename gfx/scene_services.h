#pragma once
// Everything the scene draws with, gathered in one object: the device, the
// render context with the canvas and the size stack, the texture cache, the
// program's module resources and the document's resources.
//
// The render host owns one and makes it current for its life; the engine's
// access points (gfx::Device(), TheRenderContext(), TheCanvasSize(),
// SizeStack(), TheTextureCache(), TheModuleResources(), TheDocResManager())
// read the current one. Before any is made current a detached set is: no
// device, nothing resolves.

#include <memory>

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
