// The authoring tool's JSON form of stored items: the same field walk as
// loading and saving, with defaults for fields left out and errors that name
// the JSON path.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/test_items.h"
#include "tools/scene/json_archive.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Bytes = std::vector<uint8_t>;

class JsonArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("pellucide-json-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Reads `j` as an item of the test family, the way the tool builds an item.
  std::unique_ptr<TestFamily> FromJson(const json& j) {
    json root = json::object();
    root["item"] = j;
    JsonReadArchive a(root, dir_);
    std::unique_ptr<TestFamily> item;
    a.Object("item", item, TestReaders());
    return item;
  }

  json ToJson(TestFamily& item) {
    json root;
    JsonWriteArchive a(root, dir_ / "files", dir_);
    std::unique_ptr<TestFamily> holder(&item);
    a.Object("item", holder, TestReaders());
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

TEST_F(JsonArchiveTest, FieldsLeftOutKeepDefaultsAndVersionDefaultsToCurrent) {
  auto item = FromJson(json{{"class", "TestLeaf"}, {"name", "Only a name"}});
  auto* leaf = dynamic_cast<TestLeaf*>(item.get());
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->loadedWithVersion, 3);
  EXPECT_EQ(leaf->name, u"Only a name");
  EXPECT_EQ(leaf->colour, 0x00FFFFFFu);
  EXPECT_TRUE(leaf->times.empty());
}

TEST_F(JsonArchiveTest, AnOlderVersionWritesOnlyItsFields) {
  auto item = FromJson(json{{"class", "TestLeaf"}, {"version", 1}, {"flag", true}});
  auto* leaf = dynamic_cast<TestLeaf*>(item.get());
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->loadedWithVersion, 1);
  EXPECT_FALSE(leaf->flag);  // a version-2 field is not read at version 1
}

TEST_F(JsonArchiveTest, ColoursMayBeWrittenInHex) {
  auto item = FromJson(json{{"class", "TestLeaf"}, {"colour", "0x00ABCDEF"}});
  EXPECT_EQ(dynamic_cast<TestLeaf&>(*item).colour, 0x00ABCDEFu);
}

struct BadCase {
  const char* what;
  json item;
  const char* expected;  // part of the message: the path and the fault
};

class JsonArchiveErrors : public JsonArchiveTest, public ::testing::WithParamInterface<BadCase> {};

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

}  // namespace
