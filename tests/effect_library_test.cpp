// The standard effect library: every library effect compiles, has the
// techniques its class selects and declares exactly the parameters its class
// sets; and the authoring tool embeds a compiled copy of each library
// effect a document links to.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "effects/distortion_fx.h"
#include "tests/fx_binary_reader.h"
#include "tests/fx_test_support.h"
#include "tools/fx/effect_compiler.h"
#include "tools/scene/effect_library.h"
#include "tools/scene/scene_tool.h"

namespace {

namespace fs = std::filesystem;
using namespace fxtest;

Bytes Compiled(int64_t id) {
  const LibraryEffect* e = FindLibraryEffect(id);
  if (!e) return {};
  pellucide::fx::CompileResult r = pellucide::fx::CompileEffect(e->source, e->file);
  EXPECT_TRUE(r.ok()) << r.ErrorText();
  return r.binary;
}

// The names of the parameters that are not samplers.
std::set<std::string> DeclaredParameters(const FxFile& f) {
  std::set<std::string> names;
  for (const FxParameter& p : f.parameters) {
    if (p.type.type < 10 || p.type.type > 14) names.insert(p.type.name);  // 10-14: samplers
  }
  return names;
}

// One effect class of the library, set up so that its Draw sets everything.
struct LibraryCase {
  const char* name;
  int64_t id;
  std::function<std::unique_ptr<DS_FX_Constructor>()> make;
  std::vector<std::string> techniques;
};

std::vector<LibraryCase> Cases() {
  return {
      {"drift", 91, [] { return std::make_unique<DS_MoveFX>(); }, {"Main", "MainFX"}},
      {"expand", 102, [] { return std::make_unique<DS_ExpandFX>(); }, {"Main", "MainFX"}},
      {"radial", 103, [] { return std::make_unique<DS_RadialWaveFX>(); }, {"Main", "MainFX"}},
      {"waterfall",
       104,
       [] {
         auto w = std::make_unique<DS_WaterfallFX>();
         w->LayerCount.value = 2;
         w->NoiseAmplitude.SetValue(10);
         return w;
       },
       {"Main", "MainFX", "Noise", "ColorWaves"}},
      {"rotation", 105, [] { return std::make_unique<DS_RotationFX>(); }, {"Main", "MainFX"}},
      {"bend", 106, [] { return std::make_unique<DS_BendFX>(); }, {"Main", "MainFX"}},
  };
}

TEST(EffectLibrary, EachEffectHasItsTechniquesAndExactlyTheParametersItsClassSets) {
  for (const LibraryCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = Compiled(c.id);
    ASSERT_FALSE(bytes.empty());
    FxFile file;
    std::string error;
    ASSERT_TRUE(ReadFx(bytes, &file, &error)) << error;
    for (const std::string& t : c.techniques) EXPECT_NE(file.Technique(t), nullptr) << t;

    // Draw the class with the compiled effect and see what it sets.
    std::set<std::string> set;
    for (int asEffect : {0, 1}) {
      FxScene scene;
      auto d = c.make();
      d->AsEffect.value = asEffect;
      d->EffectLink = DS_HLSLEffectFile(kCommonResLibrary, c.id);
      scene.Carry(d->EffectLink, &d->MaskId, &bytes);
      auto object = d->CreateObject();
      auto& fx = static_cast<DS_BrushObj&>(*object).Fx();
      object->Update(0.5f);
      const auto calls = scene.DrawOnce(*object);
      EXPECT_GT(scene.Draws(), 0u);
      for (const gfx::Call& call : calls) {
        // Every technique it selects is found.
        if (call.kind == gfx::CallKind::EffectSetTechnique) {
          EXPECT_EQ(call.value, 1u) << call.text;
        }
      }
      for (const auto& [name, value] : FxScene::RecordingOf(fx)->Parameters()) set.insert(name);
    }
    EXPECT_EQ(DeclaredParameters(file), set);
    EXPECT_GE(set.size(), 4u);
  }
}

TEST(EffectLibrary, NumbersRiseAndAreUnique) {
  int64_t last = 0;
  for (const LibraryEffect& e : LibraryEffects()) {
    EXPECT_GT(e.id, last) << e.file;
    last = e.id;
  }
  EXPECT_EQ(FindLibraryEffect(91)->file, std::string("091_drift.fxs"));
  EXPECT_EQ(FindLibraryEffect(90)->file, std::string("090_water.fxs"));
  EXPECT_EQ(FindLibraryEffect(100), nullptr);
}

class LibraryEmbedding : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("pellucide-library-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  SceneDocument Built(const std::string& json) {
    Write("scene.json", json);
    BuildCommand(dir_ / "scene.json", dir_ / "scene.pscn");
    const Bytes b = ReadBinaryFile(dir_ / "scene.pscn");
    return ReadSceneDocument(b.data(), b.size());
  }
  fs::path dir_;
};

constexpr const char kEffects[] = R"({"root": {"slides": [
  {"class": "DS_SlideContainer", "name": "Effects",
   "light": {"class": "DS_2D_Light", "Image": {"path": "sky.png", "stamp": 1}},
   "objects": [
     {"class": "DS_MoveFX"},
     {"class": "DS_MoveFX", "DS_DirectionBased": {"DS_FX_Constructor": {
        "EffectLink": {"path": "COMMON_RES.DLL", "stamp": 91}}}},
     {"class": "DS_ExpandFX"},
     {"class": "DS_BendFX", "DS_CentralBased": {"DS_FX_Constructor": {
        "EffectLink": {"path": "common_res.dll", "stamp": 106}}}},
     {"class": "DS_RotationFX", "DS_CentralBased": {"DS_FX_Constructor": {
        "EffectLink": {"path": "common_res.dll", "stamp": 999}}}}
   ]}]}})";

TEST_F(LibraryEmbedding, BuildCarriesEveryLinkedLibraryEffectOnce) {
  SceneDocument doc = Built(kEffects);
  std::map<LinkKey, Bytes> carried;
  for (const ResourceEntry& e : doc.resources->effectFiles) {
    ASSERT_EQ(e.records.size(), 1u);
    EXPECT_TRUE(carried.emplace(e.key, e.records[0].data).second) << ToUtf8(e.key.path);
  }
  // The drift and the expansion by their default links, the drift again under
  // the other spelling of the library, the bend by the link it names; 999 is
  // no library effect and stays a link the document does not carry.
  EXPECT_EQ(carried.size(), 4u);
  EXPECT_EQ(carried.at(LinkKey{u"common_res.dll", 91}), Compiled(91));
  EXPECT_EQ(carried.at(LinkKey{u"COMMON_RES.DLL", 91}), Compiled(91));
  EXPECT_EQ(carried.at(LinkKey{u"common_res.dll", 102}), Compiled(102));
  EXPECT_EQ(carried.at(LinkKey{u"common_res.dll", 106}), Compiled(106));
  const std::string info = InfoCommand(dir_ / "scene.pscn");
  EXPECT_NE(info.find("library \"common_res.dll\" resource 999"), std::string::npos) << info;
  EXPECT_EQ(info.find("resource 91\n"), std::string::npos) << info;

  // The player's resources then hand out the effect without any module.
  FxScene scene;
  scene.Cache().BuildTables(*doc.resources);
  EXPECT_NE(scene.Cache().GetEffect(DS_HLSLEffectFile(kCommonResLibrary, 106)), nullptr);
}

TEST_F(LibraryEmbedding, DumpAndBuildAgainGiveTheSameBytes) {
  Built(kEffects);
  const Bytes first = ReadBinaryFile(dir_ / "scene.pscn");
  fs::create_directories(dir_ / "out");
  DumpCommand(dir_ / "scene.pscn", dir_ / "out/dump.json");
  BuildCommand(dir_ / "out/dump.json", dir_ / "again.pscn");
  EXPECT_EQ(ReadBinaryFile(dir_ / "again.pscn"), first);
}

TEST_F(LibraryEmbedding, AnEffectTheSceneCarriesItselfIsKept) {
  Write("own.fxs", FindLibraryEffect(102)->source);  // stands in for an edited copy
  SceneDocument doc = Built(R"({"root": {"slides": [
    {"class": "DS_SlideContainer", "light": {"class": "DS_2D_Light"},
     "objects": [{"class": "DS_MoveFX", "DS_DirectionBased": {"DS_FX_Constructor": {
        "EffectLink": {"fx": "own.fxs", "path": "common_res.dll", "stamp": 91}}}}]}]}})");
  ASSERT_EQ(doc.resources->effectFiles.size(), 1u);
  EXPECT_EQ(doc.resources->effectFiles[0].records[0].data, Compiled(102));
}

}  // namespace
