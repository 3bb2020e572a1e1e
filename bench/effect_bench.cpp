// The engine's cost per frame of a slide with screen effects beside the same
// slide without them, on the recording device with recording off: the CPU
// work of the effects (clocks, per-frame numbers, parameters, scene copies)
// without a GPU.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_summary.h"
#include "effects/distortion_fx.h"
#include "gfx/recording/recording_device.h"
#include "scene/doc_resource_cache.h"
#include "scene/slide_show.h"
#include "tests/test_services.h"

namespace {

// A light with a 1280 x 720 picture, as a slide with a loaded picture has.
class PictureLight final : public DS_2D_Light {
 public:
  void CreateDeviceObjects() override {
    DS_2D_Light::CreateDeviceObjects();
    BgQuad.pictureWidth = 1280;
    BgQuad.pictureHeight = 720;
    if (!BgQuad.vertexBuffer) BgQuad.CreateVertexBuffer(4);
  }
};

// Every library link carries a stand-in effect of one pass.
void CarryEffects(TestServices& services) {
  DS_DocResManager stored;
  for (int64_t id : {91, 102, 103, 104, 105, 106}) {
    FileRecord r;
    r.name = u"effect.fxo";
    r.data = {1, 2, 3, 4};
    stored.effectFiles.push_back({LinkKey{kCommonResLibrary, id}, {r}});
  }
  static_cast<DocResourceCache&>(services.Resources()).BuildTables(stored);
}

// A slide with five effects (bend, rotation, expansion, drift on noise,
// radial waves), each on a scene copy; with one, the drift alone (the effect
// scenes use most); or with none.
std::unique_ptr<DS_SlideShow_Light> Slide(int effects) {
  auto root = std::make_unique<DS_SlideShow_Light>();
  auto slide = std::make_shared<DS_SlideContainer>();
  slide->duration.value = 1000;
  slide->light = std::make_shared<PictureLight>();
  if (effects == 1) {
    auto move = std::make_unique<DS_MoveFX>();
    move->AsEffect.value = 1;
    slide->descriptions.push_back(std::move(move));
  } else if (effects == 5) {
    auto bend = std::make_unique<DS_BendFX>();
    bend->Amplitude.SetValue(40);
    bend->Mode.value = 1;
    bend->Quad.corners[2].value = {600, 600, 0};
    auto rotation = std::make_unique<DS_RotationFX>();
    rotation->Ratio.SetValue(1000);
    auto expand = std::make_unique<DS_ExpandFX>();
    auto move = std::make_unique<DS_MoveFX>();
    move->Mode.value = 1;
    auto wave = std::make_unique<DS_RadialWaveFX>();
    for (DS_FX_Constructor* fx : std::initializer_list<DS_FX_Constructor*>{
             bend.get(), rotation.get(), expand.get(), move.get(), wave.get()}) {
      fx->AsEffect.value = 1;
      fx->Speed.SetValue(50);
    }
    bend->EffectLink = DS_HLSLEffectFile(kCommonResLibrary, 106);
    rotation->EffectLink = DS_HLSLEffectFile(kCommonResLibrary, 105);
    slide->descriptions.push_back(std::move(bend));
    slide->descriptions.push_back(std::move(rotation));
    slide->descriptions.push_back(std::move(expand));
    slide->descriptions.push_back(std::move(move));
    slide->descriptions.push_back(std::move(wave));
  }
  root->slides.push_back(slide);
  return root;
}

void Frames(benchmark::State& state, int effects) {
  TestServices services(1280, 720);
  services.device.SetRecording(false);
  CarryEffects(services);
  auto root = Slide(effects);
  for (auto& s : root->slides) s->Build();
  float t = 0;
  for (auto _ : state) {
    t += 1.0f / 30;
    root->Advance(t);
    services.device.BeginScene();
    services.device.Clear(gfx::clear::kTarget, 0xFF000000, 1);
    root->Render(0);
    services.device.EndScene();
  }
}

void BM_PlainSlideFrame(benchmark::State& state) { Frames(state, 0); }
void BM_OneEffectSlideFrame(benchmark::State& state) { Frames(state, 1); }
void BM_EffectSlideFrame(benchmark::State& state) { Frames(state, 5); }

BENCHMARK(BM_PlainSlideFrame);
BENCHMARK(BM_OneEffectSlideFrame);
BENCHMARK(BM_EffectSlideFrame);

void PrintSummary(const BenchRates& rates) {
  const double plain = rates.Seconds("BM_PlainSlideFrame");
  const double one = rates.Seconds("BM_OneEffectSlideFrame");
  const double fx = rates.Seconds("BM_EffectSlideFrame");
  if (plain > 0 && one > 0) {
    std::printf(
        "engine frame of a slide with a drift effect: %.2f us, the plain slide %.2f us, ratio %.1f "
        "(goal under 10 us)\n",
        one * 1e6, plain * 1e6, one / plain);
  }
  if (plain > 0 && fx > 0) {
    std::printf(
        "engine frame of a slide with five screen effects: %.2f us, the plain slide %.2f us, "
        "%.2f us per effect\n",
        fx * 1e6, plain * 1e6, (fx - plain) * 1e6 / 5);
  }
}

const RegisterBenchSummary registerSummary(PrintSummary);

}  // namespace
