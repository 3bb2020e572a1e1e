// The engine's cost per frame of the water slides beside a plain picture
// slide, on the recording device with recording off: the lake light, the
// underwater light with its capture and ripple, and a picture under the
// three water effects that read the scene. The figures are the engine's own
// work without a GPU.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench/bench_summary.h"
#include "doc/doc_res_manager.h"
#include "effects/water_fx.h"
#include "gfx/recording/recording_device.h"
#include "lights/water_lights.h"
#include "scene/doc_resource_cache.h"
#include "scene/slide_show.h"
#include "tests/test_images.h"
#include "tests/test_services.h"

namespace {

// The numeric values matter: BM_WaterSlideFrame casts its benchmark argument back to a Kind, and
// PrintSummary finds results by names such as kind:2, so reordering these means changing the names
// there.
enum class Kind { Plain, Lake, Underwater, Effects };

const DS_FileLink3 kPicture(u"picture.bmp", 1);

// Any bytes that are no effect binary make a recording effect.
FileRecord EffectBytes() {
  FileRecord r;
  r.name = u"effect.fxo";
  r.data = {1, 2, 3, 4, 5, 6, 7, 8};
  return r;
}

// The downcast below is unchecked, so the services must hold a DocResourceCache.
void CarryResources(TestServices& services) {
  DS_DocResManager stored;
  FileRecord picture;
  picture.name = u"picture.bmp";
  picture.data = Bmp(320, 180);
  // Stored under kPicture's own key, so that the path and stamp OneSlide copies into the light
  // name this same picture.
  stored.images.push_back({kPicture.Key(), {picture}});
  for (int number : {76, 77, 88, 90}) {
    stored.effectFiles.push_back({LinkKey{u"common_res.dll", number}, {EffectBytes()}});
  }
  static_cast<DocResourceCache&>(services.Resources()).BuildTables(stored);
}

std::unique_ptr<DS_SlideShow_Light> OneSlide(Kind kind) {
  auto root = std::make_unique<DS_SlideShow_Light>();
  auto slide = std::make_shared<DS_SlideContainer>();
  // At a step of 1/30 per frame the benchmark's clock takes about 30000 iterations to reach 1000.
  slide->duration.value = 1000;
  switch (kind) {
    // The effects slide has the same light as the plain one, so the difference between their times
    // comes from the three effects.
    case Kind::Plain:
    case Kind::Effects:
      slide->light = std::make_shared<DS_2D_Light>();
      break;
    case Kind::Lake:
      slide->light = std::make_shared<FakeLake2D>();
      break;
    case Kind::Underwater:
      slide->light = std::make_shared<FakeUndervater>();
      break;
  }
  // Written through the pointer set in the switch, so a new Kind needs a case that makes a light.
  slide->light->Image.path = kPicture.path;
  slide->light->Image.stamp = kPicture.stamp;
  if (kind == Kind::Effects) {
    DS_WavesFX waves;
    DS_WaterFX water;
    DS_LightFX light;
    waves.AsEffect.value = water.AsEffect.value = light.AsEffect.value = 1;
    slide->descriptions.push_back(std::make_unique<DS_WavesFX>(waves));
    slide->descriptions.push_back(std::make_unique<DS_WaterFX>(water));
    slide->descriptions.push_back(std::make_unique<DS_LightFX>(light));
  }
  root->slides.push_back(slide);
  return root;
}

// Setup stays outside the timed loop, so the figure covers Advance and the drawing but not Build.
// Each call starts with a new scene and a clock at 0, and its first frame is at 1/30.
void BM_WaterSlideFrame(benchmark::State& state) {
  TestServices services(1280, 720);
  gfx::RecordingDevice& device = services.device;
  device.SetRecording(false);
  CarryResources(services);
  auto root = OneSlide(static_cast<Kind>(state.range(0)));
  for (auto& s : root->slides) s->Build();
  float t = 0;
  for (auto _ : state) {
    t += 1.0f / 30;
    root->Advance(t);
    device.BeginScene();
    root->Render(0);
    device.EndScene();
  }
}

BENCHMARK(BM_WaterSlideFrame)
    ->ArgName("kind")
    ->Arg(static_cast<int>(Kind::Plain))
    ->Arg(static_cast<int>(Kind::Lake))
    ->Arg(static_cast<int>(Kind::Underwater))
    ->Arg(static_cast<int>(Kind::Effects));

void PrintSummary(const BenchRates& rates) {
  // Every ratio divides by the plain slide's time, so without a positive one nothing is printed.
  const double plain = rates.Seconds("BM_WaterSlideFrame/kind:0");
  if (plain <= 0) return;
  const struct {
    const char* name;
    const char* what;
  } rows[] = {{"BM_WaterSlideFrame/kind:1", "lake light"},
              {"BM_WaterSlideFrame/kind:2", "underwater light"},
              {"BM_WaterSlideFrame/kind:3", "waves, water and light effects over the scene"}};
  for (const auto& row : rows) {
    const double s = rates.Seconds(row.name);
    if (s > 0) {
      // Seconds become microseconds: 0.00002 against a plain 0.000005 prints 20.00 us, 5.00 us and
      // ratio 4.0.
      std::printf(
          "engine frame of a slide with the %s: %.2f us, plain picture slide %.2f us, "
          "ratio %.1f\n",
          row.what, s * 1e6, plain * 1e6, s / plain);
    }
  }
}

const RegisterBenchSummary registerSummary(PrintSummary);

}  // namespace
