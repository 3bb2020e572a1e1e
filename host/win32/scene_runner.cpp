#include "host/win32/scene_runner.h"

#include <algorithm>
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
#include "host/win32/host_window.h"
#include "host/win32/music_graph.h"
#include "host/win32/sound_output.h"
#include "scene/render_host.h"
#include "scene/scene_document.h"
#include "scene/slide_show.h"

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
// PREFIX-device.txt counts the losses and resets. PREFIX-slides.txt keeps,
// for each slide of the scene, the frames drawn while it was current, the
// process's CPU time over them, their mean duration, the longest of the
// first three frames after it became current (the switch), the slide's
// full-screen passes and draws, and the mean time from one frame's end to
// the next's beside the longest such interval at the switch.
// Whenever a file PREFIX-snap.request exists, the next frame is saved as
// PREFIX-snap.png and the request removed (a frame on demand, e.g. after a
// command).
class FrameCapture {
 public:
  explicit FrameCapture(std::string prefix) : prefix_(std::move(prefix)) {}

  void OnResumed() {
    resumed_ = true;
    resumeStart_ = -1;
    lastCpu_ = -1;  // the paused time is no slide's
    lastRendered_ = -1;
    lastSlide_ = -1;  // the scene loads again: its first frames are no switch
  }

  long Frames() const { return frames_; }

  // What a frame showed: the current slide's index (-1 none), its
  // full-screen passes and its draws.
  struct SlideFrame {
    int slide = -1, passes = 0, draws = 0;
  };

  // A frame was drawn in `seconds` (advance, draw and present).
  void OnRendered(double seconds, const SlideFrame& frame) {
    const double cpu = ProcessCpuSeconds();
    const double now = GlobalTime();
    // From the end of the frame before: what the eye sees between two frames.
    const double interval = lastRendered_ >= 0 ? now - lastRendered_ : -1;
    lastRendered_ = now;
    if (frame.slide >= 0) {
      if (static_cast<size_t>(frame.slide) >= slides_.size()) slides_.resize(frame.slide + 1);
      SlideStats& s = slides_[frame.slide];
      if (frame.slide != lastSlide_) {
        sinceSwitch_ = 0;
        // The first frames of all (or after a pause) follow no switch: they
        // make the device's first uses of everything and are no slide's hitch.
        afterSwitch_ = lastSlide_ >= 0;
      }
      if (sinceSwitch_ < 3 && afterSwitch_) {
        s.longestSwitch = std::max(s.longestSwitch, seconds);
        s.longestSwitchInterval = std::max(s.longestSwitchInterval, interval);
      } else {
        ++s.steadyFrames;
        s.steadySeconds += seconds;
        if (interval >= 0) {
          ++s.steadyIntervals;
          s.steadyIntervalSeconds += interval;
        }
      }
      ++s.frames;
      if (lastCpu_ >= 0) s.cpu += cpu - lastCpu_;
      s.passes = frame.passes;
      s.draws = frame.draws;
      ++sinceSwitch_;
    }
    lastSlide_ = frame.slide;
    lastCpu_ = cpu;
    if (now - lastSlidesReport_ >= 1.0) WriteSlides();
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

  static double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    const auto ticks = [](const FILETIME& t) {
      return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;
  }

  void WriteSlides() {
    lastSlidesReport_ = GlobalTime();
    FILE* f = std::fopen((prefix_ + "-slides.txt").c_str(), "w");
    if (!f) return;
    for (size_t i = 0; i < slides_.size(); ++i) {
      const SlideStats& s = slides_[i];
      std::fprintf(f,
                   "slide %zu frames %ld cpu-ms %.1f frame-ms %.3f switch-frame-ms %.3f passes %d "
                   "draws %d interval-ms %.3f switch-interval-ms %.3f\n",
                   i, s.frames, s.cpu * 1e3,
                   s.steadyFrames ? s.steadySeconds * 1e3 / s.steadyFrames : 0.0,
                   s.longestSwitch * 1e3, s.passes, s.draws,
                   s.steadyIntervals ? s.steadyIntervalSeconds * 1e3 / s.steadyIntervals : 0.0,
                   s.longestSwitchInterval * 1e3);
    }
    std::fclose(f);
  }

  struct SlideStats {
    long frames = 0, steadyFrames = 0, steadyIntervals = 0;
    double cpu = 0, steadySeconds = 0, longestSwitch = 0;
    double steadyIntervalSeconds = 0, longestSwitchInterval = 0;
    int passes = 0, draws = 0;
  };
  std::vector<SlideStats> slides_;
  int lastSlide_ = -1, sinceSwitch_ = 0;
  bool afterSwitch_ = false;  // the current slide became current by a switch
  double lastCpu_ = -1, lastSlidesReport_ = 0;
  double lastRendered_ = -1;  // when the last frame was drawn; -1 after a pause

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

// The host window passes the graph's messages on to OnMusicEvent.
static_assert(kMusicGraphMessage == kMusicEventMessage);

bool SceneRunner::Initialize(HWND hostWindow) {
  framework_ = std::make_unique<gfx::d3d9::D3D9Framework>();
  host_ = std::make_unique<RenderHost>(*framework_, IsLegacyDesktop());
  if (const char* prefix = std::getenv("PELLUCIDE_CAPTURE"); prefix && *prefix) {
    capture_ = std::make_shared<FrameCapture>(prefix);
    host_->SetFrameTap([capture = capture_, framework = framework_.get()](
                           gfx::GraphicsDevice& device) { capture->OnFrame(device, *framework); });
  }
  if (!host_->Initialize(hostWindow)) return false;
  // The graph posts its events to the host window (WM_APP).
  music_ = std::make_unique<MusicGraph>(hostWindow);
  host_->SetAudio(SoundDevice(), music_.get(), &tracks_);
  return true;
}

void SceneRunner::LoadAndPrepare(HMODULE) {
  // The document comes from the program's own resources (module resources
  // are installed for the whole process).
  host_->SetRoot(LoadSceneDocument());
  host_->PrepareScene();
  PrimeScene();
}

void SceneRunner::PrimeScene() {
  gfx::d3d9::D3D9Device* device = framework_ ? framework_->D3DDevice() : nullptr;
  if (!device || !device->Native()) return;
  // A state block of every state (the drawing leaves those of the last
  // slide), released at once: a device reset fails while one is held.
  gfx::d3d9::ComPtr<IDirect3DStateBlock9> saved;
  if (FAILED(device->Native()->CreateStateBlock(D3DSBT_ALL, saved.Out()))) saved = nullptr;
  host_->PrimeScene();
  if (saved) saved->Apply();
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
  PrimeScene();
}

void SceneRunner::SetPicturePosition(int position) {
  if (host_) host_->ApplyPicturePosition(position);
}

void SceneRunner::SetIconFilter(int filter) {
  if (host_) host_->iconFilter = filter;
}

VolumeTarget* SceneRunner::Music() { return music_.get(); }

void SceneRunner::RenderFrame() {
  if (!framework_) return;
  if (!capture_) {
    framework_->Render3DEnvironment();
    return;
  }
  const long before = capture_->Frames();
  const double start = GlobalTime();
  framework_->Render3DEnvironment();
  if (capture_->Frames() == before) return;  // nothing drawn
  FrameCapture::SlideFrame shown;
  if (const DS_SlideShow_Light* root = host_ ? host_->Root() : nullptr) {
    for (size_t i = 0; i < root->slides.size(); ++i) {
      if (root->slides[i] != root->current || !root->current) continue;
      shown.slide = static_cast<int>(i);
      // The background, the objects and the fade; one pass for the
      // background and one more for each capture of the scene.
      shown.draws = 2 + static_cast<int>(root->current->objects.size());
      shown.passes = 1 + root->current->SceneReaders();
      break;
    }
  }
  capture_->OnRendered(GlobalTime() - start, shown);
}

void SceneRunner::Pause(bool paused) {
  if (framework_) framework_->Pause(paused, paused);
  if (!paused && capture_) capture_->OnResumed();
}

void SceneRunner::HoldMusic(bool held) {
  if (music_) music_->Hold(held);
}

void SceneRunner::DeleteRoot() {
  if (host_) host_->DeleteRoot();
}

void SceneRunner::OnMusicEvent() {
  if (host_) host_->HandleMusicEvent();
}

void SceneRunner::Shutdown() {
  if (host_) host_->Shutdown();
  host_.reset();
  // The graph goes before the track files: it holds the one playing open.
  music_.reset();
  tracks_.RemoveAll();
  if (framework_) framework_->Shutdown();
  framework_.reset();
}

bool SceneRunner::HasRoot() const { return host_ && host_->Root() != nullptr; }

SceneRunner& Scene() {
  static SceneRunner runner;
  return runner;
}
