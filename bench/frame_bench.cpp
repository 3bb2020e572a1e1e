// The engine's cost per frame: a two-slide scene advanced and drawn beside an
// empty frame, on the recording device with recording off, so the figures
// are the engine's own work without a GPU. And loading the example scene to
// its first frame beside decoding its pictures alone.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_summary.h"
#include "gfx/recording/recording_device.h"
#include "scene/scene_document.h"
#include "tests/example_scene.h"
#include "tests/test_services.h"

namespace {

std::unique_ptr<DS_SlideShow_Light> TwoSlides() {
  auto root = std::make_unique<DS_SlideShow_Light>();
  for (int i = 0; i < 2; ++i) {
    auto slide = std::make_shared<DS_SlideContainer>();
    slide->duration.value = 3;
    slide->light = std::make_shared<DS_2D_Light>();
    slide->light->Camera.mode.value = 1;
    root->slides.push_back(slide);
  }
  return root;
}

void BM_EmptyFrame(benchmark::State& state) {
  gfx::RecordingDevice device(1280, 720);
  device.SetRecording(false);
  for (auto _ : state) {
    device.BeginScene();
    device.Clear(gfx::clear::kTarget, 0xFF000000, 1);
    device.EndScene();
  }
}

void BM_TwoSlideFrame(benchmark::State& state) {
  TestServices services(1280, 720);
  gfx::RecordingDevice& device = services.device;
  device.SetRecording(false);
  auto root = TwoSlides();
  for (auto& s : root->slides) s->Build();
  float t = 0;
  for (auto _ : state) {
    t += 1.0f / 30;  // slides switch and fade every few seconds of scene time
    root->Advance(t);
    device.BeginScene();
    device.Clear(gfx::clear::kTarget, 0xFF000000, 1);
    root->Render(0);
    device.EndScene();
  }
}

// Loading the document, making every texture and drawing the first frame.
void BM_ExampleToFirstFrame(benchmark::State& state) {
  const std::vector<uint8_t> bytes = ExampleSceneBytes();
  if (bytes.empty()) {
    state.SkipWithError("no example scene");
    return;
  }
  TestServices services(1280, 720);
  gfx::RecordingDevice& device = services.device;
  device.SetRecording(false);
  for (auto _ : state) {
    auto root = LoadSceneDocument(bytes.data(), bytes.size());
    for (auto& s : root->slides) s->Build();
    root->Advance(0);
    device.BeginScene();
    root->Render(0);
    device.EndScene();
  }
}

// Decoding the example scene's pictures and nothing else.
void BM_ExampleDecodePictures(benchmark::State& state) {
  const std::vector<uint8_t> bytes = ExampleSceneBytes();
  if (bytes.empty()) {
    state.SkipWithError("no example scene");
    return;
  }
  SceneDocument doc = ReadSceneDocument(bytes.data(), bytes.size());
  gfx::RecordingDevice device(1280, 720);
  device.SetRecording(false);
  for (auto _ : state) {
    for (const ResourceEntry& e : doc.resources->images) {
      for (const FileRecord& r : e.records) {
        gfx::ImageInfo info;
        benchmark::DoNotOptimize(device.CreateTextureFromMemory(r.data.data(), r.data.size(),
                                                                gfx::TextureLoad{}, &info));
      }
    }
  }
}

BENCHMARK(BM_EmptyFrame);
BENCHMARK(BM_TwoSlideFrame);
BENCHMARK(BM_ExampleToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExampleDecodePictures)->Unit(benchmark::kMillisecond);

void PrintSummary(const BenchRates& rates) {
  const double empty = rates.Seconds("BM_EmptyFrame");
  const double frame = rates.Seconds("BM_TwoSlideFrame");
  if (empty > 0 && frame > 0) {
    std::printf("engine frame of a two-slide scene: %.2f us, empty frame %.3f us, ratio %.1f\n",
                frame * 1e6, empty * 1e6, frame / empty);
  }
  const double first = rates.Seconds("BM_ExampleToFirstFrame");
  const double decode = rates.Seconds("BM_ExampleDecodePictures");
  if (first > 0 && decode > 0) {
    std::printf(
        "example scene to its first frame: %.1f ms, decoding its pictures alone %.1f ms, "
        "ratio %.2f\n",
        first * 1e3, decode * 1e3, first / decode);
  }
}

const RegisterBenchSummary registerSummary(PrintSummary);

}  // namespace
