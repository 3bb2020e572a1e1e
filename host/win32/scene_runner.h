#pragma once
// What the host needs from the render host: the device on the host window,
// the embedded scene, frames, pause and teardown.

#include <windows.h>

#include <memory>

#include "host/settings.h"

#include "host/win32/track_store.h"

class MusicGraph;
class RenderHost;
class FrameCapture;
namespace gfx::d3d9 {
class D3D9Framework;
}

class SceneRunner {
 public:
  SceneRunner();
  ~SceneRunner();

  // Creates the device on the host window; false on any failure.
  bool Initialize(HWND hostWindow);
  // Reads the embedded scene (resource 107 of type "DDS"), hands its root to
  // the render host and builds every slide (and starts the music). A
  // missing or damaged document raises FormatError.
  void LoadAndPrepare(HMODULE module);
  // The same again after a suspend, on the device that stayed. A
  // development aid: with PELLUCIDE_RESUME_SCENE=FILE in the environment the
  // document comes from that file instead (a changed scene can be tried
  // without a new build). Raises FormatError as LoadAndPrepare does.
  void LoadAgainAndPrepare(HMODULE module);
  // 0 Stretch, 1 Fit, 2 Fill: kept and passed to the root when there is one.
  void SetPicturePosition(int position);
  // 1 point, 2 linear: the desktop icon overlay's texture filter.
  void SetIconFilter(int filter);
  // The background music's volume, or null while there is none.
  VolumeTarget* Music();
  // Advances the scene by the elapsed time and draws one frame.
  void RenderFrame();
  // Stops or restarts the framework's time and rendering.
  void Pause(bool paused);
  // Pauses the music where it is, or runs it on.
  void HoldMusic(bool held);
  // Deletes the scene root; frames then draw nothing.
  void DeleteRoot();
  // A music graph event arrived (WM_APP).
  void OnMusicEvent();
  // Stops the music and releases everything; at process exit.
  void Shutdown();

  bool HasRoot() const;
  // The render host while the device lives; null before Initialize and after Shutdown.
  RenderHost* Render() const { return host_.get(); }

 private:
  // The render host's PrimeScene with the device's states as they were
  // before it: the first frame starts from the same states as without it.
  void PrimeScene();

  std::unique_ptr<gfx::d3d9::D3D9Framework> framework_;
  std::unique_ptr<RenderHost> host_;
  std::shared_ptr<FrameCapture> capture_;  // only with PELLUCIDE_CAPTURE
  // The music's graph on the host window, and the files of its tracks.
  std::unique_ptr<MusicGraph> music_;
  TempTrackStore tracks_;
};

SceneRunner& Scene();
