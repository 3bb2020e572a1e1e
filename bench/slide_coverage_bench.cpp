// The pixels each slide of the example scene draws per frame, in screens of
// the back buffer: a software renderer's cost grows with them, so this is
// the number of full-screen passes a slide's draws amount to, overlaps of
// its sprites and draws into its scene captures included. Measured on the
// recording device from the draws' vertices and transforms over a round of
// the slides, one frame in six of 30 frames per second of scene time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench_summary.h"
#include "common/random.h"
#include "gfx/recording/recording_coverage.h"
#include "gfx/recording/recording_device.h"
#include "scene/scene_document.h"
#include "tests/example_scene.h"
#include "tests/test_services.h"

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 1024;

struct SlideCoverage {
  double screens = 0;  // summed over the sampled frames
  double draws = 0;
  int frames = 0;
};
std::vector<SlideCoverage> g_coverage;

void BM_ExampleSlideCoverage(benchmark::State& state) {
  const std::vector<uint8_t> bytes = ExampleSceneBytes();
  if (bytes.empty()) {
    state.SkipWithError("no example scene");
    return;
  }
  TestServices services(kWidth, kHeight);
  gfx::RecordingDevice& device = services.device;
  for (auto _ : state) {
    device.SetRecording(false);
    // The random generator as the player starts with it, whatever ran
    // before: the sprites' sizes and places, and so their pixels, follow it.
    SeedRandom(1);
    auto root = LoadSceneDocument(bytes.data(), bytes.size());
    for (auto& s : root->slides) s->Build();
    float length = 0;
    for (auto& s : root->slides) length += s ? s->TotalTime() : 0;
    const int frames = static_cast<int>(std::min(length, 600.0f) * 30);
    std::vector<SlideCoverage> coverage(root->slides.size());
    for (int i = 0; i < frames; ++i) {
      const bool sampled = i % 6 == 0;
      device.SetRecording(sampled);
      device.ClearCalls();
      root->Advance(static_cast<float>(i) / 30.0f);
      device.BeginScene();
      root->Render(0);
      device.EndScene();
      if (!sampled) continue;
      for (size_t s = 0; s < root->slides.size(); ++s) {
        if (root->slides[s] != root->current) continue;
        double pixels = 0;
        const auto draws = device.Draws();
        for (const gfx::Call* c : draws) pixels += gfx::CoveredPixels(*c, kWidth, kHeight);
        coverage[s].screens += pixels / (double{kWidth} * kHeight);
        coverage[s].draws += static_cast<double>(draws.size());
        ++coverage[s].frames;
      }
    }
    device.SetRecording(false);
    device.ClearCalls();
    g_coverage = coverage;
  }
}

BENCHMARK(BM_ExampleSlideCoverage)->Iterations(1)->Unit(benchmark::kMillisecond);

void PrintSummary(const BenchRates&) {
  if (g_coverage.empty()) return;
  std::printf("example scene pixels drawn per frame at %ux%u, in screens (mean over each slide):\n",
              kWidth, kHeight);
  for (size_t s = 0; s < g_coverage.size(); ++s) {
    const SlideCoverage& c = g_coverage[s];
    if (c.frames == 0) continue;
    std::printf("  slide %zu: %.2f screens, %.1f draws per frame\n", s, c.screens / c.frames,
                c.draws / c.frames);
  }
}

const RegisterBenchSummary registerSummary(PrintSummary);

}  // namespace
