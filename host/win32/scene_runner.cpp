#include "host/win32/scene_runner.h"

#include "doc/scene_document.h"
#include "gfx/d3d9/framework.h"
#include "gfx/render_host.h"
#include "host/win32/host_process.h"

SceneRunner::SceneRunner() = default;
SceneRunner::~SceneRunner() = default;

bool SceneRunner::Initialize(HWND hostWindow) {
  framework_ = std::make_unique<gfx::d3d9::D3D9Framework>();
  host_ = std::make_unique<RenderHost>(*framework_, IsLegacyDesktop());
  return host_->Initialize(hostWindow);
}

void SceneRunner::LoadAndPrepare(HMODULE) {
  // The document comes from the program's own resources (module resources
  // are installed for the whole process).
  host_->SetRoot(LoadSceneDocument());
  host_->PrepareScene();
}

void SceneRunner::SetPicturePosition(int position) {
  if (host_) host_->ApplyPicturePosition(position);
}

void SceneRunner::SetIconFilter(int filter) {
  if (host_) host_->iconFilter = filter;
}

VolumeTarget* SceneRunner::Music() { return nullptr; }

void SceneRunner::RenderFrame() {
  if (framework_) framework_->Render3DEnvironment();
}

void SceneRunner::Pause(bool paused) {
  if (framework_) framework_->Pause(paused, paused);
}

void SceneRunner::DeleteRoot() {
  if (host_) host_->DeleteRoot();
}

void SceneRunner::OnMusicEvent() {}

void SceneRunner::Shutdown() {
  if (host_) host_->Shutdown();
  host_.reset();
  if (framework_) framework_->Shutdown();
  framework_.reset();
}

bool SceneRunner::HasRoot() const { return host_ && host_->Root() != nullptr; }

SceneRunner& Scene() {
  static SceneRunner runner;
  return runner;
}
