// The authoring tool's commands end to end on files: build, dump and info,
// and the errors an author sees for bad input.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tools/scene/scene_tool.h"

namespace {

namespace fs = std::filesystem;

class SceneToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           (std::string("pellucide-tool-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "pictures");
    Write("pictures/sky.png", "\x89PNG fake picture bytes");
    Write("pictures/f1.png", "frame one");
    Write("pictures/f2.png", "frame two");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::vector<uint8_t> Read(const std::string& name) { return ReadBinaryFile(dir_ / name); }
  fs::path P(const std::string& name) { return dir_ / name; }

  fs::path dir_;
};

constexpr const char kScene[] = R"({
  "root": {
    "slides": [
      {"class": "DS_SlideContainer", "name": "First", "duration": 7,
       "light": {"class": "DS_2D_Light", "Image": {"file": "pictures/sky.png"},
                 "Camera": {"mode": 1, "image": {"frames": [
                   {"file": "pictures/f1.png", "duration": 0.13},
                   {"file": "pictures/f2.png", "duration": 0.26}]}}}},
      {"class": "DS_SlideContainer", "name": "Second",
       "light": {"class": "DS_2D_Light", "Image": {"file": "pictures/sky.png"}}}
    ],
    "music": [{"name": "Theme", "file": {"file": "pictures/f1.png", "name": "theme.mp3"}}]
  }
})";

TEST_F(SceneToolTest, BuildDumpBuildGivesIdenticalBytesAndTheSameJson) {
  Write("scene.json", kScene);
  BuildCommand(P("scene.json"), P("scene.pscn"));
  const auto first = Read("scene.pscn");

  // The player's reader takes it, and the embedded files are where links point.
  SceneDocument doc = ReadSceneDocument(first.data(), first.size());
  ASSERT_EQ(doc.root->slides.size(), 2u);
  EXPECT_EQ(doc.root->slides[0]->light->Image.path, u"pictures/sky.png");
  ASSERT_EQ(doc.resources->images.size(), 2u);  // the shared picture once, the sequence
  EXPECT_EQ(doc.resources->images[1].records.size(), 2u);
  ASSERT_EQ(doc.resources->frameTimes.size(), 1u);
  EXPECT_EQ(doc.resources->frameTimes[0].times, (std::vector<float>{0.13f, 0.26f}));
  EXPECT_EQ(doc.root->music[0]->file.name, u"theme.mp3");

  fs::create_directories(P("out"));
  DumpCommand(P("scene.pscn"), P("out/dump.json"));
  EXPECT_TRUE(fs::exists(P("out/dump.files")));
  BuildCommand(P("out/dump.json"), P("again.pscn"));
  EXPECT_EQ(Read("again.pscn"), first);

  fs::create_directories(P("out2"));
  DumpCommand(P("again.pscn"), P("out2/dump.json"));
  auto a = ReadJsonFile(P("out/dump.json"));
  auto b = ReadJsonFile(P("out2/dump.json"));
  EXPECT_EQ(a["resources"]["frameTimes"][0]["times"], (nlohmann::ordered_json{0.13, 0.26}));
  EXPECT_EQ(a.dump(), b.dump());
}

TEST_F(SceneToolTest, InfoSummarisesAndNamesLinksTheDocumentDoesNotCarry) {
  Write("scene.json", kScene);
  BuildCommand(P("scene.json"), P("scene.pscn"));
  const std::string info = InfoCommand(P("scene.pscn"));
  EXPECT_NE(info.find("slides: 2"), std::string::npos) << info;
  EXPECT_NE(info.find("\"First\" fade in 1 s, 7 s, fade out 1 s"), std::string::npos) << info;
  EXPECT_NE(info.find("DS_2D_Light: 2"), std::string::npos) << info;
  EXPECT_NE(info.find("image \"pictures/sky.png\" stamp 0: 1 record(s), 23 bytes"),
            std::string::npos)
      << info;
  // The second slide's camera keeps its default border image from the library.
  EXPECT_NE(info.find("library \"common_res.dll\" resource 6"), std::string::npos) << info;
  EXPECT_EQ(info.find("pictures/f1.png\" stamp 0\n"), std::string::npos) << info;
}

struct BadScene {
  const char* what;
  const char* json;
  const char* expected;
};

class SceneToolErrors : public SceneToolTest, public ::testing::WithParamInterface<BadScene> {};

TEST_P(SceneToolErrors, NameTheFileThePlaceAndTheFaultAndWriteNothing) {
  const BadScene& c = GetParam();
  Write("bad.json", c.json);
  try {
    BuildCommand(P("bad.json"), P("bad.pscn"));
    FAIL() << c.what << ": built";
  } catch (const ToolError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find("bad.json"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.expected), std::string::npos) << c.what << ": " << msg;
  }
  EXPECT_FALSE(fs::exists(P("bad.pscn")));
  EXPECT_FALSE(fs::exists(P("bad.pscn.partial")));
}

const BadScene kBadScenes[] = {

    BadScene{"syntax", "{\n  \"root\": {\n    \"slides\": [,]\n  }\n}",
             "bad.json:3:16: syntax error"},
    BadScene{"unknown class", R"j({"root": {"slides": [{"class": "DS_Slide"}]}})j",
             "$.root.slides[0]: unknown class \"DS_Slide\""},
    BadScene{
        "slide in a light position",
        R"j({"root": {"slides": [{"class": "DS_SlideContainer", "light": {"class": "DS_SlideContainer"}}]}})j",
        "$.root.slides[0].light: unknown class \"DS_SlideContainer\""},
    BadScene{"wrong type",
             R"j({"root": {"slides": [{"class": "DS_SlideContainer", "duration": "long"}]}})j",
             "$.root.slides[0].duration: expected a number"},
    BadScene{"out of range",
             R"j({"root": {"slides": [{"class": "DS_SlideContainer", "fadeIn": -2}]}})j",
             "$.root.slides[0].fadeIn: value -2 is out of range"},
    BadScene{
        "missing picture",
        R"j({"root": {"slides": [{"class": "DS_SlideContainer", "light": {"class": "DS_2D_Light", "Image": {"file": "nope.png"}}}]}})j",
        "$.root.slides[0].light.Image.file: cannot read file"},
    BadScene{"not an object", R"j([1, 2])j", "$: expected an object"},
    BadScene{"same link, other bytes",
             R"j({"root": {"slides": [
                    {"class": "DS_SlideContainer", "light": {"class": "DS_2D_Light", "Image": {"path": "x.png", "file": "pictures/f1.png"}}},
                    {"class": "DS_SlideContainer", "light": {"class": "DS_2D_Light", "Image": {"path": "x.png", "file": "pictures/f2.png"}}}]}})j",
             "already names other bytes"}};

INSTANTIATE_TEST_SUITE_P(Cases, SceneToolErrors, ::testing::ValuesIn(kBadScenes));

TEST_F(SceneToolTest, DumpOfSomethingElseIsAClearError) {
  Write("junk.pscn", "this is not a scene document");
  try {
    DumpCommand(P("junk.pscn"), P("junk.json"));
    FAIL() << "dumped";
  } catch (const ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("junk.pscn: not a scene document"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(fs::exists(P("junk.json")));
}

}  // namespace

namespace {

TEST_F(SceneToolTest, FxCompilesAnEffectAndReportsErrorsByLine) {
  Write("good.fxs",
        "float4 Tint = {1, 1, 1, 1};\n"
        "technique Main { pass P0 { AlphaBlendEnable = true; } }\n");
  FxCommand(P("good.fxs"), P("good.fxo"));
  const auto binary = Read("good.fxo");
  ASSERT_GE(binary.size(), 4u);
  EXPECT_EQ(binary[0] | binary[1] << 8 | binary[2] << 16 | binary[3] << 24, 0xFEFF0901);

  Write("bad.fxs", "float4 Tint;\ntechnique Main { pass P0 { NoSuchState = 1; } }\n");
  try {
    FxCommand(P("bad.fxs"), P("bad.fxo"));
    FAIL() << "compiled";
  } catch (const ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("bad.fxs:2:"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(P("bad.fxo")));
}

}  // namespace
