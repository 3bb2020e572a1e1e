// The authoring tool's JSON form of stored items: the same field walk as
// loading and saving, with defaults for fields left out and errors that name
// the JSON path.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/test_items.h"
#include "tools/scene/json_archive.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Bytes = std::vector<uint8_t>;

// Gives each test an empty folder for the files that go with the JSON, cleared beforehand in case
// an earlier run was broken off, and removed afterwards.
class JsonArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs of several builds at once apart; a
    // parameterised test's name holds a '/'.
    std::string name = "pellucide-json-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A slash left in the name would be taken as a folder separator.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = fs::temp_directory_path() / name;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Reads `j` as an item of the test family, the way the tool builds an item.
  std::unique_ptr<TestFamily> FromJson(const json& j) {
    // The item is placed under a member named "item", which is why the error paths expected
    // further down start with "$.item".
    json root = json::object();
    root["item"] = j;
    JsonReadArchive a(root, dir_);
    std::unique_ptr<TestFamily> item;
    a.Object("item", item, TestReaders());
    return item;
  }

  // The archive walks an item through a unique_ptr, but the caller keeps ownership and often has
  // the item on the stack. The pointer is therefore only lent for the call. Embedded data goes
  // into the "files" folder and is named in the JSON relative to the test folder.
  json ToJson(TestFamily& item) {
    json root;
    JsonWriteArchive a(root, dir_ / "files", dir_);
    std::unique_ptr<TestFamily> holder(&item);
    a.Object("item", holder, TestReaders());
    // Gives the item back before the holder goes out of scope; otherwise it would delete an object
    // it does not own.
    holder.release();
    return root["item"];
  }

  static Bytes Saved(const DS_IOF_Item& item) {
    DS_IOF_W w;
    item.Save(w);
    return w.Bytes();
  }

  fs::path dir_;
};

// The sample picks values that a text form could damage: 0.13f, 1e-7f and 0.1f have no exact
// binary form and must return as the same floats, the colour has its top bit set and must not turn
// negative, and the name has letters outside ASCII. The final proof is equality of the stored
// bytes, not of single fields.
TEST_F(JsonArchiveTest, DumpThenBuildGivesIdenticalBytes) {
  TestGroup group;
  auto leaf = std::make_unique<TestLeaf>();
  leaf->name = u"Fische \u00e4\u00f6\u00fc";
  leaf->colour = 0xFF00FF00;
  leaf->times = {0.13f, 1e-7f, -3.5f};
  leaf->flag = true;
  leaf->point = {-7, 9};
  leaf->picture.data = {0, 1, 2, 255};
  leaf->picture.name = u"C:\\scenes\\fish.png";
  leaf->baseInt = -1;
  leaf->baseFloat = 0.1f;
  group.children.push_back(std::move(leaf));
  group.children.push_back(std::make_unique<TestGroup>());

  const Bytes original = Saved(group);
  const json j = ToJson(group);
  EXPECT_EQ(j["class"], "TestGroup");
  EXPECT_EQ(j["children"][0]["name"], "Fische \u00e4\u00f6\u00fc");
  EXPECT_EQ(j["children"][0]["colour"], 0xFF00FF00u);
  EXPECT_EQ(j["children"][0]["point"], (json{{"x", -7}, {"y", 9}}));
  // A base level becomes a nested object under its class name, with its own version, just as it is
  // a section of its own in the bytes.
  EXPECT_EQ(j["children"][0]["TestFamily"]["version"], 2);
  const std::string file = j["children"][0]["picture"]["file"];
  EXPECT_TRUE(fs::exists(dir_ / file)) << file;

  auto rebuilt = FromJson(j);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(Saved(*rebuilt), original);
  // And the JSON of the rebuilt item is the same JSON.
  fs::remove_all(dir_ / "files");
  EXPECT_EQ(ToJson(*rebuilt), j);
}

// Without a "version" the item is read at the class's current version, 3, so hand-written JSON may
// leave it out. An absent field is no error and keeps what the constructor set.
TEST_F(JsonArchiveTest, FieldsLeftOutKeepDefaultsAndVersionDefaultsToCurrent) {
  auto item = FromJson(json{{"class", "TestLeaf"}, {"name", "Only a name"}});
  auto* leaf = dynamic_cast<TestLeaf*>(item.get());
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->loadedWithVersion, 3);
  EXPECT_EQ(leaf->name, u"Only a name");
  EXPECT_EQ(leaf->colour, 0x00FFFFFFu);
  EXPECT_TRUE(leaf->times.empty());
}

// A field that is newer than the stated version is passed over without an error, even when the
// JSON supplies it.
TEST_F(JsonArchiveTest, AnOlderVersionWritesOnlyItsFields) {
  auto item = FromJson(json{{"class", "TestLeaf"}, {"version", 1}, {"flag", true}});
  auto* leaf = dynamic_cast<TestLeaf*>(item.get());
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->loadedWithVersion, 1);
  EXPECT_FALSE(leaf->flag);  // a version-2 field is not read at version 1
}

// A colour may be a plain number or a string in hexadecimal notation; both end up as the same
// unsigned value.
TEST_F(JsonArchiveTest, ColoursMayBeWrittenInHex) {
  auto item = FromJson(json{{"class", "TestLeaf"}, {"colour", "0x00ABCDEF"}});
  EXPECT_EQ(dynamic_cast<TestLeaf&>(*item).colour, 0x00ABCDEFu);
}

// One faulty item and a piece of the message it must cause. Only a piece is compared, so the rest
// of the wording may change.
struct BadCase {
  const char* what;
  json item;
  const char* expected;  // part of the message: the path and the fault
};

class JsonArchiveErrors : public JsonArchiveTest, public ::testing::WithParamInterface<BadCase> {};

// FAIL returns from the test when no error was raised. Another type of exception is not caught
// here and fails the test as well.
TEST_P(JsonArchiveErrors, NameThePathAndTheFault) {
  const BadCase& c = GetParam();
  try {
    FromJson(c.item);
    FAIL() << c.what << ": no error";
  } catch (const SceneJsonError& e) {
    EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
        << c.what << ": " << e.what();
  }
}

// Paths name list elements by index and base levels by class name. The numbers sit just where a
// type gives out: -1 does not fit an unsigned colour, 4294967296 is 2 to the power 32 and one too
// many for 32 bits, and 1e300 is a valid double far above the largest float. In "times" the first
// element is good, so the error must name index 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonArchiveErrors,
    ::testing::Values(
        BadCase{"unknown class", json{{"class", "NoSuchThing"}},
                "$.item: unknown class \"NoSuchThing\""},
        BadCase{"missing class", json{{"name", "x"}}, "$.item: an item needs its \"class\""},
        BadCase{"wrong type", json{{"class", "TestLeaf"}, {"name", 5}},
                "$.item.name: expected a string"},
        BadCase{"out of range", json{{"class", "TestLeaf"}, {"colour", -1}},
                "$.item.colour: value -1 is out of range"},
        BadCase{"too big", json{{"class", "TestLeaf"}, {"TestFamily", {{"baseInt", 4294967296LL}}}},
                "$.item.TestFamily.baseInt: value 4294967296 is out of range"},
        BadCase{"float range", json{{"class", "TestLeaf"}, {"times", {1.0, 1e300}}},
                "$.item.times[1]: value"},
        BadCase{"not a list", json{{"class", "TestLeaf"}, {"times", 1.0}},
                "$.item.times: expected a list"},
        BadCase{"bad hex", json{{"class", "TestLeaf"}, {"colour", "0xZZ"}},
                "$.item.colour: expected a number"},
        BadCase{"bool", json{{"class", "TestLeaf"}, {"flag", "yes"}},
                "$.item.flag: expected true or false"},
        BadCase{"missing file", json{{"class", "TestLeaf"}, {"picture", {{"file", "nope.png"}}}},
                "$.item.picture.file: cannot read file"},
        BadCase{"child",
                json{{"class", "TestGroup"},
                     {"children", {{{"class", "TestLeaf"}, {"point", {{"x", "a"}}}}}}},
                "$.item.children[0].point.x: expected a number"}));

// Stored names as file names in a dump's folder.
struct NameCase {
  // The name as bytes, normally UTF-8; it may contain folders or invalid sequences.
  std::string stored;
  std::string file;
};

// GoogleTest finds this function by its argument type and uses it to show the parameter. The
// quotes make leading and trailing spaces visible.
void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.stored << '"'; }

class SafeFileNames : public ::testing::TestWithParam<NameCase> {};

// Checks the result against general rules as well as the expected text. The limit counts bytes,
// not characters. Applying the function twice must change nothing, so a name taken from an earlier
// dump keeps pointing at the same file.
TEST_P(SafeFileNames, TakeWhatWindowsAndLinuxBothAccept) {
  const NameCase& c = GetParam();
  const std::string name = SafeFileName(c.stored);
  EXPECT_EQ(name, c.file);
  EXPECT_LE(name.size(), kMaxSafeNameBytes);
  EXPECT_FALSE(IsWindowsDeviceName(name)) << name;
  // Made safe once, a name stays as it is.
  EXPECT_EQ(SafeFileName(name), name);
}

// Repeats a whole string, which std::string's own fill constructor cannot do for two-byte
// characters.
std::string Times(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Only the part after the last separator counts, and trailing dots and spaces go; if nothing
// remains, the name is data.bin. A device name is recognised by the part before the first dot,
// whatever its case. The length figures fit a limit of 96 bytes: 45 two-byte characters plus
// ".jpeg" are 95, and one byte stays reserved. With a leading x only 44 fit, since half a
// character may not remain. CON followed by 200 spaces shows that trimming and the device check
// must also follow the cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeFileNames,
    ::testing::Values(
        NameCase{"sky.png", "sky.png"}, NameCase{"Fische \xC3\xA4.png", "Fische \xC3\xA4.png"},
        NameCase{"a*b?c<d>e|f\"g.png", "a_b_c_d_e_f_g.png"}, NameCase{"x:y.png", "x_y.png"},
        NameCase{"tab\there\r\n.png", "tab_here__.png"}, NameCase{"del\x7f", "del_"},
        NameCase{"C:\\scenes\\fish.png", "fish.png"}, NameCase{"dir/sub/x.png", "x.png"},
        NameCase{"../../escape.png", "escape.png"}, NameCase{"/abs/path.png", "path.png"},
        NameCase{"name. . ", "name"}, NameCase{"  lead", "  lead"}, NameCase{"", "data.bin"},
        NameCase{".", "data.bin"}, NameCase{"..", "data.bin"}, NameCase{"...", "data.bin"},
        NameCase{"dir/", "data.bin"}, NameCase{"dir/..", "data.bin"}, NameCase{" ", "data.bin"},
        NameCase{".hidden", ".hidden"}, NameCase{"CON", "_CON"}, NameCase{"con.png", "_con.png"},
        NameCase{"Prn.tar.gz", "_Prn.tar.gz"}, NameCase{"aux", "_aux"}, NameCase{"NUL ", "_NUL"},
        NameCase{"nul .txt", "_nul .txt"}, NameCase{"COM1", "_COM1"}, NameCase{"lpt9.x", "_lpt9.x"},
        NameCase{"COM0", "_COM0"}, NameCase{"com\xC2\xB9.wav", "_com\xC2\xB9.wav"},
        NameCase{"CONIN$", "_CONIN$"}, NameCase{"COM10", "COM10"}, NameCase{"CONSOLE", "CONSOLE"},
        NameCase{"CO.N", "CO.N"}, NameCase{"xCON", "xCON"},
        NameCase{Times("x", 300) + ".png", Times("x", kMaxSafeNameBytes - 5) + ".png"},
        NameCase{Times("y", 300), Times("y", kMaxSafeNameBytes - 1)},
        // Cut on a character's boundary: 45 two-byte characters fit before ".jpeg",
        // with one byte kept back for a device name's '_'.
        NameCase{Times("\xC3\xA9", 150) + ".jpeg", Times("\xC3\xA9", 45) + ".jpeg"},
        NameCase{"x" + Times("\xC3\xA9", 150) + ".jpeg", "x" + Times("\xC3\xA9", 44) + ".jpeg"},
        // An extension too long to keep is cut like the rest.
        NameCase{"a." + Times("e", 200), "a." + Times("e", kMaxSafeNameBytes - 3)},
        NameCase{Times("CON", 1) + Times(" ", 200) + "x", "_CON"},
        NameCase{"bad \xFF byte", "bad \xEF\xBF\xBD byte"}));

// Runs each form of link twice, first refused and then with the folder allowed. Refusal must come
// before any work is done, while permission must lead to exactly one embedded file.
TEST_F(JsonArchiveTest, FilesOutsideTheBaseFolderAreRefusedUnlessAllowed) {
  // The folder is a sibling whose path begins with the same characters as the base folder. A check
  // that compared the paths as plain strings would wrongly take it as lying inside.
  const fs::path outside = dir_.string() + "-outside";
  fs::remove_all(outside);
  fs::create_directories(outside);
  // The temporary stream closes at the end of the statement, so the file is complete before a link
  // reads it.
  std::ofstream(outside / "water.fxs") << "technique T { pass P { } }\n";
  std::ofstream(outside / "pic.png") << "picture";
  const struct {
    const char* what;
    json link;
  } cases[] = {
      {"effect source", json{{"fx", (outside / "water.fxs").generic_string()}}},
      {"single file", json{{"file", (outside / "pic.png").generic_string()}}},
      {"frame", json{{"frames", {{{"file", (outside / "pic.png").generic_string()}}}}}},
  };
  for (const auto& c : cases) {
    for (const bool allowed : {false, true}) {
      json root = {{"link", c.link}};
      // A new archive for each run, so a folder allowed in one run does not carry over into the
      // next.
      JsonReadArchive a(root, dir_);
      std::vector<EmbeddedFile> embedded;
      a.CollectEmbeddedFiles(&embedded);
      int compiled = 0;
      // Stands in for the real compiler: it counts its calls and returns fixed bytes, so the
      // result does not depend on the effect's source.
      a.SetEffectCompiler([&](const fs::path&) {
        ++compiled;
        return std::vector<uint8_t>{1, 2, 3};
      });
      if (allowed) a.AllowFilesUnder(outside);
      ds_string path;
      int64_t stamp = 0;
      if (allowed) {
        a.FileLink("link", path, stamp, LinkUse::Effect);
        EXPECT_EQ(embedded.size(), 1u) << c.what;
      } else {
        try {
          a.FileLink("link", path, stamp, LinkUse::Effect);
          // Records the failure without leaving the test, so the remaining links are still tried.
          ADD_FAILURE() << c.what << ": taken";
        } catch (const SceneJsonError& e) {
          EXPECT_NE(std::string(e.what()).find("$.link."), std::string::npos) << e.what();
          EXPECT_NE(std::string(e.what()).find("lies outside the scene's folder"),
                    std::string::npos)
              << e.what();
        }
        EXPECT_EQ(compiled, 0) << c.what;
        EXPECT_TRUE(embedded.empty()) << c.what;
      }
    }
  }
  // TearDown removes only the test's own folder, and this one lies beside it.
  fs::remove_all(outside);
}

}  // namespace
