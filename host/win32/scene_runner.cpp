#include "host/win32/scene_runner.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/d3d9/framework.h"
#include "gfx/d3d9/png_file.h"
#include "host/win32/frame_loop.h"
#include "host/win32/host_process.h"
#include "scene/render_host.h"
#include "scene/scene_document.h"

// A development aid: with PELLUCIDE_CAPTURE=PREFIX in the environment the
// player saves the frame it presents two seconds after its first one as
// PREFIX.png, keeps PREFIX-frames.txt up to date with the number of frames
// drawn and the seconds since the first, and writes the time from the
// process's start to its first frame into PREFIX-start.txt. After each
// resume (the end of a pause) it saves the frame two seconds after the first
// one drawn again as PREFIX-resumed.png. After each reset of a lost device
// it saves the frame half a second on as PREFIX-reset.png, with the seconds
// the scene had played by then (since its first frame, or the first after
// the last resume, which loads it again) in PREFIX-reset.txt;
// PREFIX-device.txt counts the losses and resets. Whenever a file
// PREFIX-snap.request exists, the next frame is saved as PREFIX-snap.png
// and the request removed (a frame on demand, e.g. after a command).
class FrameCapture {
 public:
  explicit FrameCapture(std::string prefix) : prefix_(std::move(prefix)) {}

  void OnResumed() {
    resumed_ = true;
    resumeStart_ = -1;
  }

  void OnFrame(gfx::GraphicsDevice& device, const gfx::d3d9::D3D9Framework& framework) {
    const double now = GlobalTime();
    if (frames_ == 0) {
      start_ = lastReport_ = now;
      sceneStart_ = framework.Time();
      WriteStartTime();
    }
    if (resumed_ && resumeStart_ < 0) sceneStart_ = framework.Time();
    const DeviceCounts counts{framework.LossCount(), framework.ResetCount(),
                              framework.FailedResetCount()};
    if (frames_ == 0 || counts != counts_) {
      if (counts.resets != counts_.resets) resetStart_ = now;
      counts_ = counts;
      WriteDeviceCounts();
    }
    if (resetStart_ >= 0 && now - resetStart_ >= 0.5) {
      Save(device, "-reset.png");
      if (FILE* f = std::fopen((prefix_ + "-reset.txt").c_str(), "w")) {
        std::fprintf(f, "scene-seconds %.3f\n", framework.Time() - sceneStart_);
        std::fclose(f);
      }
      resetStart_ = -1;
    }
    ++frames_;
    const std::string request = prefix_ + "-snap.request";
    if (GetFileAttributesA(request.c_str()) != INVALID_FILE_ATTRIBUTES) {
      Save(device, "-snap.png");
      DeleteFileA(request.c_str());
    }
    if (!saved_ && now - start_ >= 2.0) {
      Save(device, ".png");
      saved_ = true;
    }
    if (resumed_) {
      if (resumeStart_ < 0) resumeStart_ = now;
      if (now - resumeStart_ >= 2.0) {
        Save(device, "-resumed.png");
        resumed_ = false;
      }
    }
    if (now - lastReport_ >= 1.0) {
      lastReport_ = now;
      if (FILE* f = std::fopen((prefix_ + "-frames.txt").c_str(), "w")) {
        std::fprintf(f, "frames %ld seconds %.3f\n", frames_ - 1, now - start_);
        std::fclose(f);
      }
    }
  }

 private:
  void Save(gfx::GraphicsDevice& device, const char* suffix) const {
    gfx::RgbaImage image;
    if (device.ReadPixels(nullptr, image)) WritePng(prefix_ + suffix, image);
  }

  // Milliseconds from the process's creation to its first drawn frame.
  void WriteStartTime() const {
    FILETIME created, exited, kernel, user, now;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return;
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
      return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    if (FILE* f = std::fopen((prefix_ + "-start.txt").c_str(), "w")) {
      std::fprintf(f, "first-frame-ms %.1f\n", (ticks(now) - ticks(created)) / 10000.0);
      std::fclose(f);
    }
  }

  struct DeviceCounts {
    uint32_t losses = 0, resets = 0, failedResets = 0;
    bool operator==(const DeviceCounts&) const = default;
  };

  void WriteDeviceCounts() const {
    if (FILE* f = std::fopen((prefix_ + "-device.txt").c_str(), "w")) {
      std::fprintf(f, "losses %u resets %u failed-resets %u\n", counts_.losses, counts_.resets,
                   counts_.failedResets);
      std::fclose(f);
    }
  }

  std::string prefix_;
  DeviceCounts counts_;
  double resetStart_ = -1;  // the first frame after the last reset, until its frame is saved
  double sceneStart_ = 0;   // framework time of the scene's first frame
  long frames_ = 0;
  double start_ = 0, lastReport_ = 0;
  bool saved_ = false;
  bool resumed_ = false;     // a resumed frame is still to be saved
  double resumeStart_ = -1;  // the first frame after the resume; -1 until it is drawn
};

namespace {

std::vector<uint8_t> ReadWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

SceneRunner::SceneRunner() = default;
SceneRunner::~SceneRunner() = default;

bool SceneRunner::Initialize(HWND hostWindow) {
  framework_ = std::make_unique<gfx::d3d9::D3D9Framework>();
  host_ = std::make_unique<RenderHost>(*framework_, IsLegacyDesktop());
  if (const char* prefix = std::getenv("PELLUCIDE_CAPTURE"); prefix && *prefix) {
    capture_ = std::make_shared<FrameCapture>(prefix);
    host_->SetFrameTap([capture = capture_, framework = framework_.get()](
                           gfx::GraphicsDevice& device) { capture->OnFrame(device, *framework); });
  }
  return host_->Initialize(hostWindow);
}

void SceneRunner::LoadAndPrepare(HMODULE) {
  // The document comes from the program's own resources (module resources
  // are installed for the whole process).
  host_->SetRoot(LoadSceneDocument());
  host_->PrepareScene();
}

void SceneRunner::LoadAgainAndPrepare(HMODULE module) {
  if (!host_) return;
  const char* file = std::getenv("PELLUCIDE_RESUME_SCENE");
  if (!file || !*file) {
    LoadAndPrepare(module);
    return;
  }
  // An unreadable file reads as empty, which is a damaged document.
  const std::vector<uint8_t> bytes = ReadWholeFile(file);
  host_->SetRoot(LoadSceneDocument(bytes.data(), bytes.size()));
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
  if (!paused && capture_) capture_->OnResumed();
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
