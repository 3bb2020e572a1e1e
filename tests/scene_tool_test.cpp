// The authoring tool's commands end to end on files: build, dump and info,
// and the errors an author sees for bad input.

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sound/wav_sound.h"
#include "tools/scene/scene_tool.h"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own under the system's temporary folder; the
// process id keeps runs of several builds at once apart.
fs::path TestFolder(const std::string& prefix) {
  // The running test's name joins the process id, so two tests of one process that use the same
  // prefix get different folders as long as their names differ.
  std::string name = prefix + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // A parameterised test's name ends in a slash and its index, as in "AreRefusedUnlessAllowed/0".
  // Left in, the slash would make the name two path levels instead of one folder.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return fs::temp_directory_path() / name;
}

class SceneToolTest : public ::testing::Test {
 protected:
  // The folder is cleared first because a run that was killed skips TearDown, and process ids are
  // reused. The subfolder must exist before the writes, as opening an output stream creates no
  // folders.
  void SetUp() override {
    dir_ = TestFolder("pellucide-tool-");
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "pictures");
    // The hex escape stops at P, which is no hex digit, so the file is the byte 0x89 and 22
    // characters: 23 bytes in all. The info test expects that number, so changing this text
    // changes that test too.
    Write("pictures/sky.png", "\x89PNG fake picture bytes");
    Write("pictures/f1.png", "frame one");
    Write("pictures/f2.png", "frame two");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The names in the test's folder, so that a failed run can be seen to leave nothing.
  std::vector<std::string> Listing() {
    // Directory iteration has no fixed order, hence the sort before two listings are compared. The
    // iterator lists a link to a folder by name but does not go into it, and lexically_relative
    // works on the path's text alone, so links keep their own names. Sizes and contents are not
    // compared.
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      names.push_back(e.path().lexically_relative(dir_).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Replaces the file if it exists. The stream is a temporary, so the file is flushed and closed
  // when the statement ends and the next command reads it whole. Text given as a string literal
  // ends at its first NUL.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::vector<uint8_t> Read(const std::string& name) { return ReadBinaryFile(dir_ / name); }
  fs::path P(const std::string& name) { return dir_ / name; }

  fs::path dir_;
};

// Both slides use the same picture, to show that it is carried once, and the first adds a
// two-frame sequence. The music entry borrows f1.png's bytes under another name, since the build
// here takes them without looking for real audio. File names are relative to the folder the scene
// is written to.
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

// Runs the full circle: JSON to document, document to JSON and files, and that JSON back to a
// document. Comparing the two documents byte for byte catches anything the dump drops or the build
// reorders, and a second dump is then compared with the first.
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
  // The durations are held as floats, so the expected values carry the f suffix. Comparing with
  // the doubles 0.13 and 0.26 would fail, as neither has an exact binary form.
  EXPECT_EQ(doc.resources->frameTimes[0].times, (std::vector<float>{0.13f, 0.26f}));
  // The entry's "name" is what the document keeps here, not the name of the file the bytes were
  // read from.
  EXPECT_EQ(doc.root->music[0]->file.name, u"theme.mp3");

  fs::create_directories(P("out"));
  DumpCommand(P("scene.pscn"), P("out/dump.json"));
  EXPECT_TRUE(fs::exists(P("out/dump.files")));
  // No outside folder has to be allowed for this build, because dump.files lies beside dump.json
  // and so inside the new scene's own folder.
  BuildCommand(P("out/dump.json"), P("again.pscn"));
  EXPECT_EQ(Read("again.pscn"), first);

  // The second dump uses the same file name in another folder. The files folder takes its name
  // from the JSON file, so a different name here could make the two texts differ without any
  // change in content.
  fs::create_directories(P("out2"));
  DumpCommand(P("again.pscn"), P("out2/dump.json"));
  auto a = ReadJsonFile(P("out/dump.json"));
  auto b = ReadJsonFile(P("out2/dump.json"));
  // The dump has to write the short decimals. 0.13f widened to a double is not equal to 0.13, so a
  // plain conversion from float would fail here.
  EXPECT_EQ(a["resources"]["frameTimes"][0]["times"], (nlohmann::ordered_json{0.13, 0.26}));
  // Comparing the serialised text covers the order of the keys and the form of the numbers as well
  // as the values.
  EXPECT_EQ(a.dump(), b.dump());
}

TEST_F(SceneToolTest, InfoSummarisesAndNamesLinksTheDocumentDoesNotCarry) {
  Write("scene.json", kScene);
  BuildCommand(P("scene.json"), P("scene.pscn"));
  const std::string info = InfoCommand(P("scene.pscn"));
  EXPECT_NE(info.find("slides: 2"), std::string::npos) << info;
  // The 7 s come from the scene, while kScene gives no fades, so the two 1 s values are defaults
  // that the build filled in.
  EXPECT_NE(info.find("\"First\" fade in 1 s, 7 s, fade out 1 s"), std::string::npos) << info;
  EXPECT_NE(info.find("DS_2D_Light: 2"), std::string::npos) << info;
  // One record of 23 bytes, although two slides link to the picture.
  EXPECT_NE(info.find("image \"pictures/sky.png\" stamp 0: 1 record(s), 23 bytes"),
            std::string::npos)
      << info;
  // The second slide's camera keeps its default border image from the library.
  EXPECT_NE(info.find("library \"common_res.dll\" resource 6"), std::string::npos) << info;
  // A carried picture has a colon and its records after the stamp, as in the check on sky.png. A
  // line that ends right after the stamp must not appear for f1.png, whose bytes are in the
  // document.
  EXPECT_EQ(info.find("pictures/f1.png\" stamp 0\n"), std::string::npos) << info;
}

// One bad input and the text its error must contain. The field what goes into failure messages, so
// that a failed case can be told from its neighbours.
struct BadScene {
  const char* what;
  const char* json;
  const char* expected;
  // Serves messages with a part in the middle that changes from run to run, such as the test
  // folder's path. The fixed text on either side of it is then checked in two pieces.
  const char* alsoExpected = "";  // a second part of the message
};

// WithParamInterface adds the parameter to an existing fixture. TestWithParam could not be used
// here, since it derives from Test itself and the class would then have two Test bases.
class SceneToolErrors : public SceneToolTest, public ::testing::WithParamInterface<BadScene> {};

TEST_P(SceneToolErrors, NameTheFileThePlaceAndTheFaultAndWriteNothing) {
  const BadScene& c = GetParam();
  Write("bad.json", c.json);
  // Taken after bad.json is written, so that the input belongs to the expected state and any other
  // name that appears is a leftover of the failed build.
  const auto before = Listing();
  try {
    BuildCommand(P("bad.json"), P("bad.pscn"));
    // FAIL records the failure and returns from the test, so the checks below run only after a
    // ToolError. An exception of another type is not caught here and fails the test through
    // googletest.
    FAIL() << c.what << ": built";
  } catch (const ToolError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find("bad.json"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.expected), std::string::npos) << c.what << ": " << msg;
    EXPECT_NE(msg.find(c.alsoExpected), std::string::npos) << c.what << ": " << msg;
  }
  EXPECT_FALSE(fs::exists(P("bad.pscn")));
  // A half-written output under the .partial name counts as a leftover too.
  EXPECT_FALSE(fs::exists(P("bad.pscn.partial")));
  EXPECT_EQ(Listing(), before);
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
             "already names other bytes"},
    BadScene{"number beyond a double",
             R"j({"root": {"slides": [{"class": "DS_SlideContainer", "duration": 1e400}]}})j",
             "bad.json:1:65: the number 1e400 is out of range"},
    BadScene{
        "negative number beyond a double, second line",
        "{\"root\": {\"slides\": [{\"class\": \"DS_SlideContainer\",\n  \"fadeIn\": -2.5e999}]}}",
        "bad.json:2:13: the number -2.5e999 is out of range"},
    BadScene{"ill-formed UTF-8", "{\"banner\": \"v\xff\"}", "bad.json:1:14: syntax error"},
    BadScene{"text after the value", "{}\n{}", "bad.json:2:1: syntax error"},
    BadScene{"empty file", "", "bad.json:1:1: syntax error"},
    BadScene{
        "picture is a folder",
        R"j({"root": {"slides": [{"class": "DS_SlideContainer", "light": {"class": "DS_2D_Light", "Image": {"file": "pictures"}}}]}})j",
        "$.root.slides[0].light.Image.file: '", "/pictures' is a folder, not a file"},
    BadScene{
        "frame is a folder",
        R"j({"root": {"slides": [{"class": "DS_SlideContainer", "light": {"class": "DS_2D_Light", "Camera": {"image": {"frames": [{"file": "pictures/f1.png"}, {"file": "pictures/"}]}}}}]}})j",
        "$.root.slides[0].light.Camera.image.frames[1].file: '",
        "/pictures/' is a folder, not a file"},
    BadScene{"music file is a folder",
             R"j({"root": {"music": [{"name": "Theme", "file": {"file": "."}}]}})j",
             "$.root.music[0].file.file: '", "is a folder, not a file"}};

// googletest numbers the cases by their position in the array, so adding one in the middle renames
// those after it.
INSTANTIATE_TEST_SUITE_P(Cases, SceneToolErrors, ::testing::ValuesIn(kBadScenes));

// JSON nested past the limit is refused where the first level too many
// opens, before any recursion over it can exhaust the stack.
struct Nesting {
  std::string what;
  std::string text;
  std::string expected;  // empty: parses
};

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Each case sits at the limit, past it, or looks deep without being so. All are computed from
// kMaxJsonDepth, so a new limit needs no edits here while it stays between 10 and 49,999: the
// syntax error case opens ten arrays first, and the 50,000-level cases must go past it.
std::vector<Nesting> NestingCases() {
  const std::string limit = std::to_string(kMaxJsonDepth);
  const std::string tooDeep = "nested more than " + limit + " levels deep";
  // With n levels allowed, the opening bracket of level n + 1 is the one reported. For arrays that
  // is column n + 1. Each {"a": is five characters, so after n of them the next brace is at 5n +
  // 1; with n = 3 that would be column 16.
  const size_t n = kMaxJsonDepth;
  return {
      {"arrays at the limit", Repeat("[", n) + Repeat("]", n), ""},
      {"arrays past the limit", Repeat("[", n + 1) + Repeat("]", n + 1),
       "src:1:" + std::to_string(n + 1) + ": " + tooDeep},
      {"objects at the limit", Repeat("{\"a\":", n - 1) + "{}" + Repeat("}", n - 1), ""},
      {"objects past the limit", Repeat("{\"a\":", n) + "{}" + Repeat("}", n),
       "src:1:" + std::to_string(5 * n + 1) + ": " + tooDeep},
      {"50,000 levels in 100 KB", Repeat("[", 50000) + Repeat("]", 50000),
       "src:1:" + std::to_string(n + 1) + ": " + tooDeep},
      {"50,000 objects", Repeat("{\"a\":", 50000) + "1" + Repeat("}", 50000),
       "src:1:" + std::to_string(5 * n + 1) + ": " + tooDeep},
      {"on a later line", "{\"x\": 1,\n \"y\":\n  " + Repeat("[", n + 5) + Repeat("]", n + 5) + "}",
       "src:3:" + std::to_string(n + 2) + ": " + tooDeep},
      {"closed levels do not count",
       "[" + Repeat("[" + Repeat("[", n - 2) + Repeat("]", n - 2) + "],", 3) + "[]]", ""},
      {"brackets in strings do not count",
       "[\"" + Repeat("[{", 1000) + "\\\"" + Repeat("[", 300) + "\"]", ""},
      {"a syntax error before the limit is the error", Repeat("[", 10) + "x" + Repeat("[", n),
       "src:1:11: syntax error"},
  };
}

// googletest finds this through argument-dependent lookup, so it must stay in the namespace of
// Nesting. Without it a failed case would be shown as the raw bytes of the object.
void PrintTo(const Nesting& c, std::ostream* os) { *os << c.what; }

class JsonNesting : public ::testing::TestWithParam<Nesting> {};

TEST_P(JsonNesting, IsBoundedAndNamesWhereTheLimitIsPassed) {
  const Nesting& c = GetParam();
  try {
    // The second argument is the name that errors put before the line and column, which is why the
    // expected texts begin with src.
    const nlohmann::ordered_json j = ParseJson(c.text, "src");
    EXPECT_TRUE(c.expected.empty()) << c.what << ": parsed";
    EXPECT_TRUE(j.is_array() || j.is_object()) << c.what;
  } catch (const ToolError& e) {
    ASSERT_FALSE(c.expected.empty()) << c.what << ": " << e.what();
    // rfind with position 0 can match at the start alone, so this checks that the message begins
    // with the expected text.
    EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << c.what << ": " << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonNesting, ::testing::ValuesIn(NestingCases()));

// The same limit seen through BuildCommand and a file instead of ParseJson and a string.
TEST_F(SceneToolTest, ADeeplyNestedSceneIsAnErrorNotACrash) {
  Write("deep.json", "{\"root\": " + Repeat("{\"a\": ", 50000) + "1" + Repeat("}", 50000) + "}");
  const auto before = Listing();
  try {
    BuildCommand(P("deep.json"), P("deep.pscn"));
    FAIL() << "built";
  } catch (const ToolError& e) {
    // The opening {"root": and its space take 9 characters and make level 1. Each inner {"a": with
    // its space takes 6, so the brace of level kMaxJsonDepth + 1 follows kMaxJsonDepth - 1 whole
    // inner ones. Were the limit 3, that would be column 9 + 6 * 2 + 1 = 22.
    EXPECT_NE(std::string(e.what()).find(
                  "deep.json:1:" + std::to_string(9 + 6 * (kMaxJsonDepth - 1) + 1) +
                  ": nested more than"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(Listing(), before);
}

// A folder where a file is wanted says so, for every command.
TEST_F(SceneToolTest, AFolderAsInputIsAClearError) {
  // The folder has a file's name, so that the extension alone cannot give it away.
  fs::create_directories(P("folder.json"));
  const struct {
    const char* command;
    std::function<void()> run;
  } cases[] = {
      {"build", [&] { BuildCommand(P("folder.json"), P("out.pscn")); }},
      {"dump", [&] { DumpCommand(P("folder.json"), P("out.json")); }},
      {"info", [&] { InfoCommand(P("folder.json")); }},
      {"fx", [&] { FxCommand(P("folder.json"), P("out.fxo")); }},
  };
  const auto before = Listing();
  for (const auto& c : cases) {
    try {
      c.run();
      // ADD_FAILURE lets the loop go on, where FAIL would leave the test and hide how the
      // remaining commands behave.
      ADD_FAILURE() << c.command << ": ran";
    } catch (const ToolError& e) {
      EXPECT_NE(std::string(e.what()).find("folder.json: is a folder, not a file"),
                std::string::npos)
          << c.command << ": " << e.what();
    }
    // Compared after each command, so that a leftover is charged to the command that made it.
    EXPECT_EQ(Listing(), before) << c.command;
  }
}

// A scene may embed only files inside its own folder, after `..` and symbolic
// links are resolved, unless the builder allows other folders.
struct OutsideCase {
  const char* what;
  const char* json;  // @OUT@: the outside folder's absolute path; @REL@: it relative to the scene
  // The place in the JSON that the error has to name.
  const char* jsonPath;
};

void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.what; }

// Adds a second folder beside the scene's, with one file in it, and two links inside the scene's
// folder that lead there: one to the file and one to the folder.
class SceneFilesOutside : public SceneToolTest, public ::testing::WithParamInterface<OutsideCase> {
 protected:
  void SetUp() override {
    // The base goes first because the links below are created inside the folders it makes.
    SceneToolTest::SetUp();
    outside_ = TestFolder("pellucide-outside-");
    fs::remove_all(outside_);
    fs::create_directories(outside_);
    std::ofstream(outside_ / "secret.txt", std::ios::binary) << "not for the scene";
    fs::create_symlink(outside_ / "secret.txt", P("pictures/link.png"));
    fs::create_directory_symlink(outside_, P("elsewhere"));
  }
  void TearDown() override {
    // remove_all deletes a link itself and not what it points to, so clearing the scene's folder
    // would leave this one behind.
    fs::remove_all(outside_);
    SceneToolTest::TearDown();
  }

  // Fills in the markers, which cannot be written as constants because the folder names hold the
  // process id. Both folders lie directly under the temporary folder, so one step up from the
  // scene's folder and the outside folder's name make the relative path.
  std::string Scene() const {
    std::string text = GetParam().json;
    const std::string out = outside_.generic_string();
    const std::string rel = "../" + outside_.filename().generic_string();
    // Each marker is five characters long, hence the 5. The loop ends because the inserted path
    // does not contain the marker again.
    for (size_t p; (p = text.find("@OUT@")) != std::string::npos;) text.replace(p, 5, out);
    for (size_t p; (p = text.find("@REL@")) != std::string::npos;) text.replace(p, 5, rel);
    return text;
  }

  fs::path outside_;
};

TEST_P(SceneFilesOutside, AreRefusedUnlessAllowed) {
  const OutsideCase& c = GetParam();
  Write("scene.json", Scene());
  const auto before = Listing();
  try {
    BuildCommand(P("scene.json"), P("scene.pscn"));
    FAIL() << c.what << ": built";
  } catch (const ToolError& e) {
    const std::string msg = e.what();
    // The text around jsonPath pins down both its ends, so an error that names a parent or a child
    // of the place does not pass.
    EXPECT_NE(msg.find(std::string("scene.json: ") + c.jsonPath + ": '"), std::string::npos)
        << c.what << ": " << msg;
    EXPECT_NE(msg.find("lies outside the scene's folder"), std::string::npos)
        << c.what << ": " << msg;
  }
  EXPECT_EQ(Listing(), before);

  // Allowed, the outside file's bytes go in.
  BuildOptions options;
  // The same scene file is built again, so the option is the one thing that differs between
  // refusal and success.
  options.allowOutside.push_back(outside_);
  BuildCommand(P("scene.json"), P("scene.pscn"), options);
  const auto bytes = Read("scene.pscn");
  const std::string text(bytes.begin(), bytes.end());
  // Searching the finished document for the text works because the embedded bytes are stored as
  // they are.
  EXPECT_NE(text.find("not for the scene"), std::string::npos) << c.what;
}

// The six ways all end at the same secret.txt. In the second, pictures/.. comes back to the
// scene's folder and the filled-in marker then leaves it. The two link cases look like inside
// paths until the links are resolved. In the sequence the first frame is allowed, so the error
// must name frames[1] and not the whole list.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneFilesOutside,
    ::testing::Values(
        OutsideCase{
            "absolute path",
            R"j({"root": {"slides": [{"class": "DS_SlideContainer", "light": {"class": "DS_2D_Light", "Image": {"file": "@OUT@/secret.txt"}}}]}})j",
            "$.root.slides[0].light.Image.file"},
        OutsideCase{
            "up and out",
            R"j({"root": {"slides": [{"class": "DS_SlideContainer", "light": {"class": "DS_2D_Light", "Image": {"file": "pictures/../@REL@/secret.txt"}}}]}})j",
            "$.root.slides[0].light.Image.file"},
        OutsideCase{
            "a symbolic link inside to a file outside",
            R"j({"root": {"slides": [{"class": "DS_SlideContainer", "light": {"class": "DS_2D_Light", "Image": {"file": "pictures/link.png"}}}]}})j",
            "$.root.slides[0].light.Image.file"},
        OutsideCase{
            "a symbolic link inside to a folder outside",
            R"j({"root": {"slides": [{"class": "DS_SlideContainer", "light": {"class": "DS_2D_Light", "Image": {"file": "elsewhere/secret.txt"}}}]}})j",
            "$.root.slides[0].light.Image.file"},
        OutsideCase{
            "a frame of a sequence",
            R"j({"root": {"slides": [{"class": "DS_SlideContainer", "light": {"class": "DS_2D_Light", "Camera": {"image": {"frames": [{"file": "pictures/f1.png"}, {"file": "@OUT@/secret.txt"}]}}}}]}})j",
            "$.root.slides[0].light.Camera.image.frames[1].file"},
        OutsideCase{
            "a music track",
            R"j({"root": {"music": [{"name": "Theme", "file": {"file": "@REL@/secret.txt"}}]}})j",
            "$.root.music[0].file.file"}));

TEST_F(SceneToolTest, FilesInsideTheSceneFolderAreTakenHoweverTheyAreNamed) {
  // A relative link target is resolved from the link's own folder, so this leads to
  // pictures/sky.png.
  fs::create_symlink("sky.png", P("pictures/alias.png"));
  fs::create_directories(P("sub"));
  // The first picture's path leaves sub/ and comes back, ending at sub/here.png. The second goes
  // through two links: sub/link to pictures, then alias.png to sky.png.
  Write("sub/scene.json",
        R"j({"root": {"slides": [
          {"class": "DS_SlideContainer", "light": {"class": "DS_2D_Light", "Image": {"file": "../sub/../sub/./here.png"}}},
          {"class": "DS_SlideContainer", "light": {"class": "DS_2D_Light", "Image": {"file": "link/alias.png"}}}]}})j");
  Write("sub/here.png", "here");
  fs::create_directory_symlink(P("pictures"), P("sub/link"));
  // The scene's folder is sub/; its own link to ../pictures leads out of it.
  EXPECT_THROW(BuildCommand(P("sub/scene.json"), P("scene.pscn")), ToolError);
  BuildOptions options;
  // Allowing the folder that the link leads to is enough; the link itself needs no mention.
  options.allowOutside.push_back(P("pictures"));
  BuildCommand(P("sub/scene.json"), P("scene.pscn"), options);
  const auto bytes = Read("scene.pscn");
  SceneDocument doc = ReadSceneDocument(bytes.data(), bytes.size());
  ASSERT_EQ(doc.resources->images.size(), 2u);
  EXPECT_EQ(doc.resources->images[0].records[0].data, (std::vector<uint8_t>{'h', 'e', 'r', 'e'}));
  // The bytes are those of the file at the end of both links.
  EXPECT_EQ(doc.resources->images[1].records[0].data, Read("pictures/sky.png"));
}

TEST_F(SceneToolTest, AllowOutsideNeedsAnExistingFolder) {
  Write("scene.json", kScene);
  BuildOptions options;
  options.allowOutside.push_back(P("no-such-folder"));
  try {
    BuildCommand(P("scene.json"), P("scene.pscn"), options);
    FAIL() << "built";
  } catch (const ToolError& e) {
    // The message has to name the option as well as the folder, as the mistake is in the command
    // and not in the scene.
    EXPECT_NE(std::string(e.what()).find("--allow-outside"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("no-such-folder: no such folder"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(fs::exists(P("scene.pscn")));
}

TEST_F(SceneToolTest, DumpOfSomethingElseIsAClearError) {
  Write("junk.pscn", "this is not a scene document");
  try {
    DumpCommand(P("junk.pscn"), P("junk.json"));
    FAIL() << "dumped";
  } catch (const ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("junk.pscn: not a scene document"), std::string::npos)
        << e.what();
  }
  // The input is rejected before any JSON is left behind.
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
  // Stops the test on a shorter file, as the next check reads the first four bytes.
  ASSERT_GE(binary.size(), 4u);
  // Puts the bytes together lowest first, so the file itself begins 01 09 FF FE.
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

namespace {

// Sound objects and music tracks as an author writes them: the WAV goes into
// the list that carries sounds under its link, the tracks into the root, and
// a dump builds back to the same bytes.
TEST_F(SceneToolTest, SoundObjectsAndMusicTracksRoundTrip) {
  fs::create_directories(P("sounds"));
  Write("sounds/creek.wav", "RIFF fake wave bytes");
  Write("sounds/one.mp3", "first track");
  Write("sounds/two.mp3", "second track");
  // The settings nested under DS_Sound_Ctrl and DS_ABObj_Constructor are read back below as direct
  // members of the one sound object, and extraObjects as extraDescriptions.
  Write("scene.json", R"({
  "root": {
    "slides": [
      {"class": "DS_SlideContainer", "name": "First",
       "light": {"class": "DS_2D_Light", "Image": {"file": "pictures/sky.png"}}},
      {"class": "DS_SlideContainer", "name": "Second",
       "light": {"class": "DS_2D_Light", "Image": {"file": "pictures/sky.png"}},
       "extraObjects": [
         {"class": "DS_WAV_Constructor", "soundLink": {"file": "sounds/creek.wav"},
          "DS_Sound_Ctrl": {"volume": 60, "pan": 30, "repeatMode": 1, "minPause": 2,
                            "maxPause": 7, "DS_ABObj_Constructor": {"name": "Creek"}}}]}
    ],
    "music": [{"name": "One", "file": {"file": "sounds/one.mp3", "name": "one.mp3"}},
              {"name": "Two", "file": {"file": "sounds/two.mp3", "name": "two.mp3"}}]
  }
})");
  BuildCommand(P("scene.json"), P("scene.pscn"));
  const auto first = Read("scene.pscn");
  SceneDocument doc = ReadSceneDocument(first.data(), first.size());
  ASSERT_EQ(doc.root->slides.size(), 2u);
  ASSERT_EQ(doc.root->slides[1]->extraDescriptions.size(), 1u);
  // The cast gives null if the reader made an object of another type, so the assertion after it
  // must come before any use of wav.
  const auto* wav =
      dynamic_cast<const DS_WAV_Constructor*>(doc.root->slides[1]->extraDescriptions[0].get());
  ASSERT_NE(wav, nullptr);
  EXPECT_EQ(wav->name, u"Creek");
  EXPECT_EQ(wav->volume.value, 60u);
  EXPECT_EQ(wav->pan.value, 30u);
  EXPECT_EQ(wav->repeatMode.value, 1);
  EXPECT_EQ(wav->minPause.value, 2u);
  EXPECT_EQ(wav->maxPause.value, 7u);
  EXPECT_EQ(wav->soundLink.path, u"sounds/creek.wav");
  // The object holds just a link. Its key is what finds the bytes, here among effectFiles and not
  // among the images.
  const LinkKey key = wav->soundLink.Key();
  const auto carried =
      std::find_if(doc.resources->effectFiles.begin(), doc.resources->effectFiles.end(),
                   [&](const ResourceEntry& e) { return e.key == key; });
  ASSERT_NE(carried, doc.resources->effectFiles.end());
  const std::string wave = "RIFF fake wave bytes";
  EXPECT_EQ(carried->records.at(0).data, std::vector<uint8_t>(wave.begin(), wave.end()));
  ASSERT_EQ(doc.root->music.size(), 2u);
  EXPECT_EQ(doc.root->music[0]->name, u"One");
  EXPECT_EQ(doc.root->music[1]->file.name, u"two.mp3");
  const std::string two = "second track";
  // A music track keeps its bytes in its own entry under the root, so no lookup by key is needed.
  EXPECT_EQ(doc.root->music[1]->file.data, std::vector<uint8_t>(two.begin(), two.end()));

  fs::create_directories(P("out"));
  DumpCommand(P("scene.pscn"), P("out/dump.json"));
  const auto dumped = ReadJsonFile(P("out/dump.json"));
  // The dump nests the settings the way the author wrote them, which is what lets the build below
  // read them again.
  const auto& sound = dumped["root"]["slides"][1]["extraObjects"][0];
  EXPECT_EQ(sound["class"], "DS_WAV_Constructor");
  EXPECT_EQ(sound["DS_Sound_Ctrl"]["volume"], 60);
  EXPECT_EQ(sound["DS_Sound_Ctrl"]["DS_ABObj_Constructor"]["name"], "Creek");
  EXPECT_EQ(dumped["root"]["music"][1]["name"], "Two");
  BuildCommand(P("out/dump.json"), P("again.pscn"));
  EXPECT_EQ(Read("again.pscn"), first);
}

}  // namespace
