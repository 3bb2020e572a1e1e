// Slide switches without a hitch: the example scene played through a whole
// round of its slides at 60 frames per second of scene time, on the
// recording device with recording off, each frame (advance and draw) timed.
// The longest frame within two frames of a switch beside the median frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/bench_summary.h"
#include "gfx/recording/recording_device.h"
#include "scene/scene_document.h"
#include "tests/test_services.h"

namespace {

struct SwitchFigures {
  double medianFrame = 0, longestAtSwitch = 0, longestElsewhere = 0;
  int switches = 0;
};
SwitchFigures g_figures;

void BM_ExampleSlideSwitches(benchmark::State& state) {
  std::ifstream in(PELLUCIDE_EXAMPLE_SCENE, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  if (bytes.empty()) {
    state.SkipWithError("no example scene");
    return;
  }
  TestServices services(1280, 1024);
  gfx::RecordingDevice& device = services.device;
  device.SetRecording(false);
  for (auto _ : state) {
    // A new scene each time: the clock starts again at 0.
    auto root = LoadSceneDocument(bytes.data(), bytes.size());
    for (auto& s : root->slides) s->Build();
    float round = 0;
    for (auto& s : root->slides) round += s ? s->TotalTime() : 0;
    const int frames = static_cast<int>(std::min(round, 600.0f) * 60) + 120;
    std::vector<double> us;
    std::vector<int> switchFrames;
    us.reserve(static_cast<size_t>(frames));
    const DS_SlideContainer* shown = nullptr;
    for (int i = 0; i < frames; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      root->Advance(static_cast<float>(i) / 60.0f);
      device.BeginScene();
      root->Render(0);
      device.EndScene();
      const auto t1 = std::chrono::steady_clock::now();
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      if (root->current.get() != shown) {
        if (shown) switchFrames.push_back(i);
        shown = root->current.get();
      }
    }
    std::vector<bool> near(us.size(), false);
    for (int f : switchFrames) {
      for (int k = std::max(0, f - 2); k <= std::min<int>(frames - 1, f + 2); ++k) near[k] = true;
    }
    SwitchFigures fig;
    fig.switches = static_cast<int>(switchFrames.size());
    std::vector<double> sorted = us;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    fig.medianFrame = sorted[sorted.size() / 2];
    // The first frames (first texture uses) are not a steady state.
    for (size_t i = 60; i < us.size(); ++i) {
      double& slot = near[i] ? fig.longestAtSwitch : fig.longestElsewhere;
      slot = std::max(slot, us[i]);
    }
    g_figures = fig;
  }
}

BENCHMARK(BM_ExampleSlideSwitches)->Iterations(1)->Unit(benchmark::kMillisecond);

void PrintSummary(const BenchRates&) {
  const SwitchFigures& f = g_figures;
  if (f.medianFrame <= 0 || f.switches == 0) return;
  std::printf(
      "example scene slide switches (%d): longest frame at a switch %.1f us, median frame %.1f "
      "us, ratio %.2f (goal 2); longest frame elsewhere %.1f us\n",
      f.switches, f.longestAtSwitch, f.medianFrame, f.longestAtSwitch / f.medianFrame,
      f.longestElsewhere);
}

const RegisterBenchSummary registerSummary(PrintSummary);

}  // namespace
