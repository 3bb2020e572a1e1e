// Priming the slides while the scene loads: every slide is drawn once before
// the first frame, so that the device makes its first uses of each slide's
// textures, effects and states then and not on the frame the slide first
// becomes current. The priming draws reach no presented frame, advance
// nothing, play nothing, and the scene's frames stay as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/random.h"
#include "gfx/recording/recording_device.h"
#include "lights/light_2d.h"
#include "scene/render_host.h"
#include "scene/scene_document.h"
#include "scene/slide_show.h"
#include "tests/test_services.h"

namespace {

using gfx::Call;
using gfx::CallKind;

std::vector<uint8_t> ExampleScene() {
  std::ifstream in(PELLUCIDE_EXAMPLE_SCENE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a draw reads: the textures bound to its stages and given to its
// effect, and its effect's technique.
struct FirstUses {
  std::set<uint32_t> textures;
  std::set<std::pair<uint32_t, std::string>> techniques;

  void Add(const Call& c) {
    for (uint32_t t : c.draw.textures) {
      if (t != 0) textures.insert(t);
    }
    if (const auto& e = c.draw.effect) {
      techniques.insert({e->effect, e->technique});
      for (const auto& [name, value] : e->parameters) {
        if (const uint32_t* t = std::get_if<uint32_t>(&value); t && *t != 0) textures.insert(*t);
      }
    }
  }
};

// What a frame drew, to compare two plays of the scene: a digest of
// everything its draws were made with but the state that earlier drawing
// left (kind, primitive, counts, vertex and index bytes, textures, format,
// target, world, effect technique and pass), and each draw's effect
// parameters by name. Resources count by their first use in the frame:
// which of a light's two alike capture textures a frame starts in may
// differ, and the recording device names a surface anew each time one is
// asked for.
struct FrameRecord {
  uint64_t digest = 0;
  std::vector<std::map<std::string, uint64_t>> parameters;  // per effect draw
};

class Fnv {
 public:
  void Mix(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 1099511628211ull;
  }
  template <class T>
  void Value(const T& v) {
    Mix(&v, sizeof v);
  }
  uint64_t Hash() const { return h_; }

 private:
  uint64_t h_ = 1469598103934665603ull;
};

FrameRecord RecordFrame(const std::vector<Call>& calls) {
  FrameRecord r;
  Fnv h;
  std::map<uint32_t, uint32_t> order;
  const auto resource = [&order](uint32_t id) {
    return id == 0 ? 0 : order.emplace(id, static_cast<uint32_t>(order.size() + 1)).first->second;
  };
  for (const Call& c : calls) {
    if (!c.IsDraw() && c.kind != CallKind::Clear) continue;
    h.Value(c.kind);
    h.Value(c.primitive);
    h.Value(c.start);
    h.Value(c.count);
    h.Value(c.vertexCount);
    h.Value(c.value);
    h.Mix(c.vertices.data(), c.vertices.size());
    h.Mix(c.indices.data(), c.indices.size() * sizeof(uint16_t));
    if (!c.IsDraw()) continue;
    for (uint32_t t : c.draw.textures) h.Value(resource(t));
    h.Value(c.draw.fvf);
    h.Value(resource(c.draw.renderTargetTexture));
    h.Value(c.draw.renderTarget == 0);
    h.Value(c.draw.world);
    const auto& e = c.draw.effect;
    if (!e) continue;
    h.Value(e->effect);
    h.Mix(e->technique.data(), e->technique.size());
    h.Value(e->pass);
    auto& parameters = r.parameters.emplace_back();
    for (const auto& [name, value] : e->parameters) {
      Fnv v;
      std::visit(
          [&](const auto& x) {
            using V = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<V, std::vector<float>>) {
              v.Mix(x.data(), x.size() * sizeof(float));
            } else if constexpr (std::is_same_v<V, uint32_t>) {
              v.Value(resource(x));  // a texture
            } else {
              v.Value(x);
            }
          },
          value);
      parameters[name] = v.Hash();
    }
  }
  r.digest = h.Hash();
  return r;
}

// Whether `primed` drew as `plain` did. An effect keeps the parameters it
// was last given, and its draws see them all: priming may leave some that
// the draws of a slide's first frame do not set (every later frame sees
// those of the frame before it), never another value for one they set.
bool SameFrame(const FrameRecord& plain, const FrameRecord& primed) {
  if (plain.digest != primed.digest || plain.parameters.size() != primed.parameters.size()) {
    return false;
  }
  for (size_t d = 0; d < plain.parameters.size(); ++d) {
    for (const auto& [name, value] : plain.parameters[d]) {
      const auto it = primed.parameters[d].find(name);
      if (it == primed.parameters[d].end() || it->second != value) return false;
    }
  }
  return true;
}

// The example scene loaded and built on a recording device at the player's
// size, primed or not, then played at 30 frames a second.
class ExampleRun {
 public:
  // Every run starts from the same random state, as the player does.
  explicit ExampleRun(bool prime) : services_(1280, 1024), savedRandom_(RandomState()) {
    SeedRandom(1);
    const std::vector<uint8_t> bytes = ExampleScene();
    if (bytes.empty()) return;
    root = LoadSceneDocument(bytes.data(), bytes.size());
    if (!root) return;
    for (auto& s : root->slides) {
      if (s) s->Build();
    }
    Device().ClearCalls();
    randomBeforePriming = RandomState();
    if (prime) {
      Device().BeginScene();
      primed = root->PrimeSlides();
      Device().EndScene();
    }
    randomAfterPriming = RandomState();
    priming = Device().Calls();
    Device().ClearCalls();
  }

  ~ExampleRun() { SeedRandom(savedRandom_); }
  ExampleRun(const ExampleRun&) = delete;
  ExampleRun& operator=(const ExampleRun&) = delete;

  gfx::RecordingDevice& Device() { return services_.device; }

  // Frame `i` at 30 frames a second; its calls.
  const std::vector<Call>& Frame(int i) {
    Device().ClearCalls();
    root->Advance(static_cast<float>(i) / 30.0f);
    Device().BeginScene();
    root->Render(0);
    Device().EndScene();
    return Device().Calls();
  }

  int CurrentSlide() const {
    for (size_t s = 0; s < root->slides.size(); ++s) {
      if (root->slides[s] && root->slides[s] == root->current) return static_cast<int>(s);
    }
    return -1;
  }

  // Frames for a whole round of the slides and the switch back to the first.
  int RoundFrames() const {
    float length = 0;
    for (const auto& s : root->slides) length += s ? s->TotalTime() : 0;
    return static_cast<int>(std::min(length, 600.0f) * 30) + 60;
  }

  std::unique_ptr<DS_SlideShow_Light> root;
  int primed = 0;
  std::vector<Call> priming;
  uint32_t randomBeforePriming = 0, randomAfterPriming = 0;

 private:
  TestServices services_;
  uint32_t savedRandom_;
};

TEST(SlidePriming, EverySlideIsDrawnBeforeTheFirstFrameWithWhatItsFirstFramesUse) {
  ExampleRun run(true);
  ASSERT_TRUE(run.root) << PELLUCIDE_EXAMPLE_SCENE;
  const int slides = static_cast<int>(run.root->slides.size());
  ASSERT_GE(slides, 2);
  EXPECT_EQ(run.primed, slides);
  EXPECT_EQ(run.root->current, nullptr) << "priming made a slide current";
  EXPECT_EQ(run.randomAfterPriming, run.randomBeforePriming) << "priming took random draws";

  FirstUses primed;
  for (const Call& c : run.priming) {
    if (c.IsDraw()) primed.Add(c);
  }
  ASSERT_FALSE(primed.textures.empty());
  ASSERT_FALSE(primed.techniques.empty()) << "the example scene's effects were not drawn";

  // The first three frames of each slide, after each switch of a round and
  // the wrap back to the first slide.
  std::vector<FirstUses> firstFrames(static_cast<size_t>(slides));
  std::vector<int> seen(static_cast<size_t>(slides));
  int last = -1, since = 0, switches = 0;
  const int frames = run.RoundFrames();
  for (int i = 0; i < frames; ++i) {
    const std::vector<Call>& calls = run.Frame(i);
    const int slide = run.CurrentSlide();
    ASSERT_GE(slide, 0);
    if (slide != last) {
      since = 0;
      ++switches;
    }
    last = slide;
    if (since++ >= 3) continue;
    ++seen[static_cast<size_t>(slide)];
    for (const Call& c : calls) {
      if (c.IsDraw()) firstFrames[static_cast<size_t>(slide)].Add(c);
    }
  }
  EXPECT_GT(switches, slides) << "the round did not come back to the first slide";

  for (int s = 0; s < slides; ++s) {
    const FirstUses& f = firstFrames[static_cast<size_t>(s)];
    EXPECT_GT(seen[static_cast<size_t>(s)], 0) << "slide " << s << " never became current";
    for (uint32_t t : f.textures) {
      EXPECT_TRUE(primed.textures.count(t)) << "slide " << s << " first draws with texture " << t;
    }
    for (const auto& [effect, technique] : f.techniques) {
      EXPECT_TRUE(primed.techniques.count({effect, technique}))
          << "slide " << s << " first draws with effect " << effect << " technique " << technique;
    }
  }
}

// Every frame's draw digest and current slide over a round (the scene
// services of one run are current while it lives: one run at a time).
struct RoundRecord {
  std::vector<FrameRecord> frames;
  std::vector<int> slides;
  int primed = 0;
  std::vector<std::string> primingCreates;
};

RoundRecord PlayRound(bool prime) {
  RoundRecord r;
  ExampleRun run(prime);
  if (!run.root) return r;
  r.primed = run.primed;
  for (const Call& c : run.priming) {
    const std::string kind = gfx::CallKindName(c.kind);
    if (kind.rfind("Create", 0) == 0) r.primingCreates.push_back(kind);
  }
  const int frames = run.RoundFrames();
  for (int i = 0; i < frames; ++i) {
    r.frames.push_back(RecordFrame(run.Frame(i)));
    r.slides.push_back(run.CurrentSlide());
  }
  return r;
}

TEST(SlidePriming, MakesNoResourceAndLeavesEveryFrameOfARoundAsItWas) {
  const RoundRecord plain = PlayRound(false);
  const RoundRecord primed = PlayRound(true);
  ASSERT_FALSE(plain.frames.empty()) << PELLUCIDE_EXAMPLE_SCENE;
  EXPECT_EQ(plain.primed, 0);
  EXPECT_GT(primed.primed, 0);
  EXPECT_TRUE(primed.primingCreates.empty())
      << "priming made a resource: " << primed.primingCreates.front();

  // Every frame's draws (their vertices carry the particles, whose random
  // draws priming must not take) and the current slide, the same in both.
  ASSERT_EQ(plain.frames.size(), primed.frames.size());
  EXPECT_EQ(plain.slides, primed.slides);
  std::set<int> slidesShown(plain.slides.begin(), plain.slides.end());
  EXPECT_EQ(static_cast<int>(slidesShown.size()), primed.primed) << "not every slide was played";
  int differing = 0, first = -1;
  std::set<uint64_t> digests;
  for (size_t i = 0; i < plain.frames.size(); ++i) {
    digests.insert(plain.frames[i].digest);
    if (!SameFrame(plain.frames[i], primed.frames[i])) {
      ++differing;
      if (first < 0) first = static_cast<int>(i);
    }
  }
  EXPECT_EQ(differing, 0) << "first differing frame " << first << " of " << plain.frames.size();
  // The digests see the drawing: the frames are not all alike.
  EXPECT_GT(digests.size(), 100u);
}

// An object that logs what a slide asks of it.
class SpyObject : public DS_ABObj {
 public:
  explicit SpyObject(std::vector<std::string>& log) : log_(log) {}
  void Draw(DS_2D_Light&) override { log_.push_back("draw"); }
  void Update(float) override { log_.push_back("update"); }
  void ApplyViewRect() override { log_.push_back("view"); }
  void SetSlideActive(bool active) override { log_.push_back(active ? "active" : "inactive"); }

 private:
  std::vector<std::string>& log_;
};

TEST(SlidePriming, DrawsTheObjectsButAdvancesActivatesAndSoundsNothing) {
  TestServices services(320, 240);
  DS_SlideShow_Light root;
  std::vector<std::string> drawn, extra;
  for (int i = 0; i < 2; ++i) {
    auto slide = std::make_shared<DS_SlideContainer>();
    slide->light = std::make_shared<DS_2D_Light>();
    slide->objects.push_back(SceneRef<DS_ABObj>(std::make_shared<SpyObject>(drawn)));
    slide->extraObjects.push_back(SceneRef<DS_ABObj>(std::make_shared<SpyObject>(extra)));
    slide->Build();
    root.slides.push_back(slide);
  }
  // A slide without a light draws nothing, primed or not.
  root.slides.push_back(std::make_shared<DS_SlideContainer>());

  services.device.BeginScene();
  EXPECT_EQ(root.PrimeSlides(), 2);
  services.device.EndScene();
  EXPECT_EQ(drawn, (std::vector<std::string>{"draw", "draw"}));
  EXPECT_TRUE(extra.empty()) << extra.front();
  EXPECT_EQ(root.current, nullptr);
  EXPECT_EQ(root.FadeQuad, nullptr);

  // Once a slide is current, its first uses are made: priming does nothing.
  root.Advance(1.0f);
  ASSERT_NE(root.current, nullptr);
  drawn.clear();
  services.device.ClearCalls();
  services.device.BeginScene();
  EXPECT_EQ(root.PrimeSlides(), 0);
  services.device.EndScene();
  EXPECT_TRUE(drawn.empty());
  EXPECT_TRUE(services.device.Draws().empty());
}

TEST(SlidePriming, TheRenderHostPrimesInAnUnpresentedSceneThatTheFirstFrameClears) {
  gfx::RecordingFramework fw;
  fw.windowWidth = 1280;
  fw.windowHeight = 1024;
  int window = 0;
  RenderHost host(fw, /*legacyDesktop=*/false);
  // Nothing to prime before the device and the scene.
  EXPECT_EQ(host.PrimeScene(), 0);
  ASSERT_TRUE(host.Initialize(&window));
  EXPECT_EQ(host.PrimeScene(), 0);
  const std::vector<uint8_t> bytes = ExampleScene();
  ASSERT_FALSE(bytes.empty()) << PELLUCIDE_EXAMPLE_SCENE;
  host.SetRoot(LoadSceneDocument(bytes.data(), bytes.size()));
  host.PrepareScene();
  gfx::RecordingDevice& device = *fw.Recording();
  device.ClearCalls();

  EXPECT_EQ(host.PrimeScene(), static_cast<int>(host.Root()->slides.size()));
  EXPECT_EQ(fw.presents, 0);
  const std::vector<Call> priming = device.Calls();
  ASSERT_GE(priming.size(), 2u);
  EXPECT_EQ(priming.front().kind, CallKind::BeginScene);
  EXPECT_EQ(priming.back().kind, CallKind::EndScene);
  EXPECT_EQ(device.CountOf(CallKind::BeginScene), 1u);
  size_t draws = 0;
  for (const Call& c : priming) {
    if (!c.IsDraw()) continue;
    ++draws;
    // Into the back buffer, which is cleared before it is shown, or into a
    // render-target texture of the scene's captures.
    if (c.draw.renderTarget != 0) {
      EXPECT_NE(c.draw.renderTargetTexture, 0u);
    }
  }
  EXPECT_GT(draws, 0u);
  EXPECT_EQ(device.State().renderTarget, 0u) << "priming left a capture as the target";

  // The first frame starts by clearing the back buffer, before any draw,
  // and is the first one presented.
  device.ClearCalls();
  fw.Render3DEnvironment();
  const auto& calls = device.Calls();
  const auto begin = std::find_if(calls.begin(), calls.end(),
                                  [](const Call& c) { return c.kind == CallKind::BeginScene; });
  ASSERT_NE(begin, calls.end());
  for (auto c = calls.begin(); c != begin; ++c) EXPECT_FALSE(c->IsDraw());
  ASSERT_NE(begin + 1, calls.end());
  EXPECT_EQ(begin[1].kind, CallKind::Clear);
  EXPECT_EQ(begin[1].flags & gfx::clear::kTarget, gfx::clear::kTarget);
  EXPECT_EQ(fw.presents, 1);
  EXPECT_NE(host.Root()->current, nullptr);

  // A scene already playing is not primed again.
  device.ClearCalls();
  EXPECT_EQ(host.PrimeScene(), 0);
  EXPECT_TRUE(device.Calls().empty());
}

}  // namespace
