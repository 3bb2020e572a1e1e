// Slide switches without a hitch: the example scene played through a whole
// round of its slides at 60 frames per second of scene time, on the
// recording device with recording off, each frame (advance and draw) timed.
// Each frame within two frames of a switch beside the median frame of the
// slide it shows: the slides differ several times over in their steady
// cost, so a frame of the costliest slide is no hitch for being longer than
// the median of all of them.
//
// The round is played several times, a new scene each time, and each frame
// keeps its shortest time: an interruption of the process (here about 10 us
// at intervals of about a millisecond of wall time, whatever the slide)
// lands on a given frame in one round at most, while what the program does
// at a switch happens in every round.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <vector>

#include "bench/bench_summary.h"
#include "gfx/recording/recording_device.h"
#include "scene/scene_document.h"
#include "tests/example_scene.h"
#include "tests/test_services.h"

namespace {

constexpr int kRounds = 5;

struct SwitchFigure {
  int into = 0;            // the slide switched to
  double longest = 0;      // the longest frame near the switch, us
  double slideMedian = 0;  // the median frame of that frame's slide, us
  double Ratio() const { return slideMedian > 0 ? longest / slideMedian : 0; }
};

struct SwitchFigures {
  double medianFrame = 0, longestElsewhereOnce = 0;
  SwitchFigure elsewhere;  // the frame away from the switches longest beside its slide's median
  std::vector<SwitchFigure> switches;
};
SwitchFigures g_figures;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

void BM_ExampleSlideSwitches(benchmark::State& state) {
  const std::vector<uint8_t> bytes = ExampleSceneBytes();
  if (bytes.empty()) {
    state.SkipWithError("no example scene");
    return;
  }
  TestServices services(1280, 1024);
  gfx::RecordingDevice& device = services.device;
  device.SetRecording(false);
  for (auto _ : state) {
    std::vector<double> best, once;  // per frame: shortest over the rounds, first round's
    std::vector<int> slideOf;        // per frame: the slide shown (-1 none)
    std::vector<int> switchFrames;
    for (int round = 0; round < kRounds; ++round) {
      // A new scene each time: the clock starts again at 0.
      auto root = LoadSceneDocument(bytes.data(), bytes.size());
      for (auto& s : root->slides) s->Build();
      float length = 0;
      for (auto& s : root->slides) length += s ? s->TotalTime() : 0;
      const int frames = static_cast<int>(std::min(length, 600.0f) * 60) + 120;
      if (round == 0) {
        best.assign(static_cast<size_t>(frames), std::numeric_limits<double>::infinity());
        once.assign(static_cast<size_t>(frames), 0);
        slideOf.assign(static_cast<size_t>(frames), -1);
      }
      const DS_SlideContainer* shown = nullptr;
      for (int i = 0; i < frames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        root->Advance(static_cast<float>(i) / 60.0f);
        device.BeginScene();
        root->Render(0);
        device.EndScene();
        const auto t1 = std::chrono::steady_clock::now();
        const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
        best[i] = std::min(best[i], us);
        if (round > 0) continue;
        once[i] = us;
        for (size_t s = 0; s < root->slides.size(); ++s) {
          if (root->slides[s] == root->current) slideOf[i] = static_cast<int>(s);
        }
        if (root->current.get() != shown) {
          if (shown) switchFrames.push_back(i);
          shown = root->current.get();
        }
      }
    }
    const int frames = static_cast<int>(best.size());
    // The first frames (first texture uses) are not a steady state.
    constexpr int kSettle = 60;
    std::vector<bool> near(best.size(), false);
    for (int f : switchFrames) {
      for (int k = std::max(0, f - 2); k <= std::min(frames - 1, f + 2); ++k) near[k] = true;
    }
    int slides = 0;
    for (int s : slideOf) slides = std::max(slides, s + 1);
    std::vector<double> slideMedian(static_cast<size_t>(slides), 0);
    for (int s = 0; s < slides; ++s) {
      std::vector<double> own;
      for (int i = kSettle; i < frames; ++i) {
        if (slideOf[i] == s && !near[i]) own.push_back(best[i]);
      }
      slideMedian[s] = Median(own);
    }
    SwitchFigures fig;
    fig.medianFrame =
        Median(std::vector<double>(best.begin() + std::min(kSettle, frames), best.end()));
    for (int f : switchFrames) {
      SwitchFigure sw;
      sw.into = slideOf[f];
      for (int k = std::max(kSettle, f - 2); k <= std::min(frames - 1, f + 2); ++k) {
        const double median = slideOf[k] >= 0 ? slideMedian[slideOf[k]] : 0;
        const SwitchFigure candidate{sw.into, best[k], median};
        if (candidate.Ratio() > sw.Ratio()) sw = candidate;
      }
      fig.switches.push_back(sw);
    }
    for (int i = kSettle; i < frames; ++i) {
      if (near[i]) continue;
      const SwitchFigure candidate{slideOf[i], best[i],
                                   slideOf[i] >= 0 ? slideMedian[slideOf[i]] : 0};
      if (candidate.Ratio() > fig.elsewhere.Ratio()) fig.elsewhere = candidate;
      fig.longestElsewhereOnce = std::max(fig.longestElsewhereOnce, once[i]);
    }
    g_figures = fig;
  }
}

BENCHMARK(BM_ExampleSlideSwitches)->Iterations(1)->Unit(benchmark::kMillisecond);

void PrintSummary(const BenchRates&) {
  const SwitchFigures& f = g_figures;
  if (f.medianFrame <= 0 || f.switches.empty()) return;
  const SwitchFigure worst = *std::max_element(
      f.switches.begin(), f.switches.end(),
      [](const SwitchFigure& a, const SwitchFigure& b) { return a.Ratio() < b.Ratio(); });
  for (const SwitchFigure& s : f.switches) {
    std::printf(
        "  switch into slide %d: longest frame %.1f us, its slide's median frame %.1f us, "
        "ratio %.2f\n",
        s.into, s.longest, s.slideMedian, s.Ratio());
  }
  std::printf(
      "example scene slide switches (%zu, shortest of %d rounds): longest frame at a switch %.1f "
      "us beside its slide's median frame %.1f us, ratio %.2f (goal 2); median frame of all "
      "slides %.1f us; longest frame elsewhere %.1f us beside its slide's median %.1f us, ratio "
      "%.2f (%.1f us in a single round)\n",
      f.switches.size(), kRounds, worst.longest, worst.slideMedian, worst.Ratio(), f.medianFrame,
      f.elsewhere.longest, f.elsewhere.slideMedian, f.elsewhere.Ratio(), f.longestElsewhereOnce);
}

const RegisterBenchSummary registerSummary(PrintSummary);

}  // namespace
