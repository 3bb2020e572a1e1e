// The authoring tool's outputs: file names made from stored names, a dump
// that is written whole or not at all and never deletes what it did not
// write, and output paths that are not regular files.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/scene/json_archive.h"
#include "tools/scene/scene_tool.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Gives each test its own folder in the system's temporary directory, with pictures to build from
// and an empty "out" for the results.
class DumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart. Names of parameterized tests
    // contain a slash, which would make a nested folder, so it is replaced.
    std::string name = "pellucide-dump-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fs::temp_directory_path() / name;
    // Clears what an interrupted run with the same process id and test name may have left.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "pictures");
    fs::create_directories(dir_ / "out");
    Write("pictures/sky.png", "\x89PNG fake picture bytes");
    // 64 KiB is well above the 16 KiB file size limit of the write fault tests, while sky.png is
    // far below it.
    Write("pictures/big.png", std::string(64 * 1024, 'p'));
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a command reads it.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::vector<uint8_t> Read(const std::string& name) { return ReadBinaryFile(dir_ / name); }
  fs::path P(const std::string& name) { return dir_ / name; }

  // Builds `scene` (JSON text) into `doc` and returns its bytes.
  std::vector<uint8_t> BuildDoc(const std::string& scene, const std::string& doc) {
    // scene.json stays behind after the build, so a later BuildCommand on it uses the scene given
    // last.
    Write("scene.json", scene);
    BuildCommand(P("scene.json"), P(doc));
    return Read(doc);
  }

  // Everything under `root` as it is now: file contents, folders, link targets.
  static std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    // The iterator does not enter linked folders by default, so a link is recorded as a link and
    // its target's contents do not appear as if they were here.
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const std::string name = e.path().lexically_relative(root).generic_string();
      // Links are checked first because is_directory and is_regular_file follow them and would
      // report the target.
      if (e.is_symlink()) {
        out[name] = "link to " + fs::read_symlink(e.path()).generic_string();
      } else if (e.is_directory()) {
        out[name] = "folder";
      } else if (e.is_regular_file()) {
        const auto bytes = ReadBinaryFile(e.path());
        out[name] = std::string(bytes.begin(), bytes.end());
      } else {
        // Special files are noted but not opened: reading a FIFO without a writer would block.
        out[name] = "special";
      }
    }
    return out;
  }

  fs::path dir_;
};

std::string Scene(const std::string& picture, const std::string& banner = "v 4.0.0") {
  // The banner is there to vary the document: different words tell two documents apart, and a long
  // one makes the JSON large.
  json j = {{"banner", banner},
            {"root",
             {{"slides",
               {{{"class", "DS_SlideContainer"},
                 {"light",
                  {{"class", "DS_2D_Light"}, {"Image", {{"file", "pictures/" + picture}}}}}}}}}}};
  return j.dump();
}

// ------------------------------------------------------------- file names

// What Windows and Linux both take as a name in a folder.
// What Windows and Linux both take as a name in a folder; `why` says why not.
bool PortableName(const std::string& name, std::string& why) {
  // If several rules are broken, the last one found is reported.
  why.clear();
  if (name.empty() || name == "." || name == "..") why = "empty or dots";
  if (name.size() > kMaxSafeNameBytes + 8) why = "too long";
  for (const char c : name) {
    // char may be signed, and then the bytes of UTF-8 text would be negative and count as control
    // characters. As unsigned, 0xC3 is 195 and passes.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::string("*?<>|\":\\/").find(c) != std::string::npos) {
      why = "has a character Windows refuses";
    }
  }
  // Windows drops dots and spaces at the end of a name, so the file would end up under a different
  // one.
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) why = "ends in a dot or a space";
  // Windows looks at the part before the first dot: "Lpt1.tar.gz" gives "Lpt1", which becomes LPT1
  // below and is refused. Spaces before the dot do not help either, so "nul " is treated as NUL.
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  // The bytes C2 B9 are a superscript one in UTF-8, which Windows accepts as the digit of a COM or
  // LPT device.
  static const std::set<std::string> devices = {
      "CON",  "PRN",  "AUX",  "NUL",    "COM0",    "COM1",        "COM2",
      "COM3", "COM4", "COM5", "COM6",   "COM7",    "COM8",        "COM9",
      "LPT0", "LPT1", "LPT2", "LPT3",   "LPT4",    "LPT5",        "LPT6",
      "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$", "COM\xC2\xB9", "LPT\xC2\xB9"};
  if (devices.count(stem)) why = "a device name";
  return why.empty();
}

// Changes ASCII letters only and leaves the bytes of UTF-8 characters as they are.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return s;
}

TEST_F(DumpTest, StoredNamesBecomeSafeUniqueFileNamesAndTheDocumentStaysTheSame) {
  std::string accents;
  // 150 characters of two bytes make 300 bytes, so shortening by bytes has to avoid cutting a
  // character in half.
  for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";
  // The list covers forbidden characters, overlong names, device names, dots, an empty name,
  // paths, control characters, and names that are equal or differ only in case. The last group
  // must end up as separate files even where the file system ignores case.
  const std::vector<std::string> names = {
      "plain.png",
      "a*b?c<d>e|f\"g.png",
      std::string(300, 'x') + ".png",
      std::string(300, 'y'),
      accents + ".jpeg",
      "CON",
      "con.png",
      "Lpt1.tar.gz",
      "nul ",
      "COM\xC2\xB9.wav",
      "..",
      ".",
      "...",
      "",
      "../../escape.png",
      "/abs/path.png",
      "C:\\scenes\\win.png",
      "C:drive.png",
      "trailing. . ",
      "tab\there\nnewline",
      "\x7f",
      "same.png",
      "SAME.png",
      "same.png",
  };
  json music = json::array();
  for (size_t i = 0; i < names.size(); ++i) {
    music.push_back({{"name", "T" + std::to_string(i)},
                     {"file", {{"file", "pictures/sky.png"}, {"name", names[i]}}}});
  }
  // A file record of an image link takes such a name too.
  json scene = {{"root",
                 {{"slides",
                   {{{"class", "DS_SlideContainer"},
                     {"light",
                      {{"class", "DS_2D_Light"},
                       {"Image", {{"file", "pictures/sky.png"}, {"name", "sky|<1>.png"}}}}}}}},
                  {"music", music}}}};
  const auto original = BuildDoc(scene.dump(), "doc.pscn");

  DumpCommand(P("doc.pscn"), P("out/dump.json"));
  std::set<std::string> seen;
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(P("out/dump.files"))) {
    const std::string name = e.path().filename().string();
    // The dump's own list lies in the same folder and comes from no stored name.
    if (name == kDumpListName) continue;
    ++files;
    std::string why;
    EXPECT_TRUE(PortableName(name, why)) << "'" << name << "': " << why;
    // Compares in lower case, so "same.png" beside "SAME.png" would fail here although Linux keeps
    // them as two files.
    EXPECT_TRUE(seen.insert(Lower(name)).second) << "'" << name << "' is there twice";
    EXPECT_TRUE(e.is_regular_file()) << name;
  }
  // One file for each track, plus one for the light's image. Equal contents are not merged: all of
  // these records hold the same bytes.
  EXPECT_EQ(files, names.size() + 1);

  // The JSON keeps each stored name and points at its file in the folder.
  const json dumped = ReadJsonFile(P("out/dump.json"));
  ASSERT_EQ(dumped["root"]["music"].size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const json& blob = dumped["root"]["music"][i]["file"];
    EXPECT_EQ(blob["name"], names[i]) << i;
    const std::string file = blob["file"];
    EXPECT_EQ(file.rfind("dump.files/", 0), 0u) << file;
    // "dump.files/" is 11 characters long, so the search starts behind it. Finding no further
    // slash means the file lies directly in the folder, even for "../../escape.png".
    EXPECT_EQ(file.find('/', 11), std::string::npos) << file;
    // The paths in the JSON are relative to the folder of the JSON file, here "out".
    EXPECT_EQ(ReadBinaryFile(P("out") / file), Read("pictures/sky.png")) << file;
  }
  BuildCommand(P("out/dump.json"), P("again.pscn"));
  // The bytes match because the stored names come from the JSON, however much the file names were
  // changed.
  EXPECT_EQ(Read("again.pscn"), original);
}

// ------------------------------------------------ replacing earlier output

enum class Before {
  Nothing,
  EarlierDump,
  EarlierDumpEdited,
  EarlierDumpGrown,
  EarlierDumpShrunk,
  EarlierDumpWithoutList,
  UsersFolder,
  File,
  LinkToFolder,
};

// One starting situation with the force option, and whether the new dump is expected to take the
// place of what is there.
struct Replacing {
  const char* what;
  Before before;
  bool force;
  bool replaced;
};

// GoogleTest finds this by the argument's type and shows the description where it would otherwise
// print the struct's raw bytes.
void PrintTo(const Replacing& c, std::ostream* os) { *os << c.what; }

class DumpReplacing : public DumpTest, public ::testing::WithParamInterface<Replacing> {};

TEST_P(DumpReplacing, TakesOnlyItsOwnUnchangedOutputUnlessForced) {
  const Replacing& c = GetParam();
  BuildDoc(Scene("sky.png", "first"), "first.pscn");
  // Picture and banner both differ from the first document, so a result mixed from old and new
  // parts cannot equal `second`.
  const auto second = BuildDoc(Scene("big.png", "second"), "second.pscn");
  const fs::path files = P("out/dump.files");
  fs::create_directories(P("elsewhere"));
  // The target of the link case. It lies outside "out", so it shows whether a dump writes or
  // deletes through the link.
  Write("elsewhere/keep.txt", "kept");

  switch (c.before) {
    case Before::Nothing:
      break;
    case Before::EarlierDump:
    case Before::EarlierDumpEdited:
    case Before::EarlierDumpGrown:
    case Before::EarlierDumpShrunk:
    case Before::EarlierDumpWithoutList: {
      DumpCommand(P("first.pscn"), P("out/dump.json"));
      // Establishes that the dump counts as unchanged before it is tampered with. Otherwise the
      // check below could hold for the wrong reason.
      ASSERT_TRUE(IsUnchangedDump(files));
      std::vector<fs::path> dumped;
      for (const auto& e : fs::directory_iterator(files)) {
        if (e.path().filename() != kDumpListName) dumped.push_back(e.path());
      }
      // The first document has one picture, so dumped[0] is that picture's file.
      ASSERT_EQ(dumped.size(), 1u);
      // Opening the stream truncates the file, so the old contents are replaced and not merely
      // extended.
      if (c.before == Before::EarlierDumpEdited) std::ofstream(dumped[0]) << "retouched";
      if (c.before == Before::EarlierDumpGrown) Write("out/dump.files/notes.txt", "mine");
      if (c.before == Before::EarlierDumpShrunk) fs::remove(dumped[0]);
      if (c.before == Before::EarlierDumpWithoutList) fs::remove(files / kDumpListName);
      // Any difference disqualifies the folder: changed contents, an extra file, a missing file or
      // a missing list.
      EXPECT_EQ(IsUnchangedDump(files), c.before == Before::EarlierDump);
      break;
    }
    case Before::UsersFolder:
      fs::create_directories(files);
      Write("out/dump.files/notes.txt", "mine");
      Write("out/dump.json", "my own notes");
      break;
    case Before::File:
      Write("out/dump.files", "a file of mine");
      break;
    case Before::LinkToFolder:
      fs::create_directory_symlink(P("elsewhere"), files);
      break;
  }
  // Taken after the situation is set up, so a refused dump is compared with exactly what it found.
  const auto before = Snapshot(P("out"));
  const auto elsewhere = Snapshot(P("elsewhere"));

  DumpOptions options;
  options.force = c.force;
  if (c.replaced) {
    DumpCommand(P("second.pscn"), P("out/dump.json"), options);
    EXPECT_TRUE(IsUnchangedDump(files)) << c.what;
    // Building from the new dump proves it complete, as leftovers of the first dump would give
    // other bytes.
    BuildCommand(P("out/dump.json"), P("again.pscn"));
    EXPECT_EQ(Read("again.pscn"), second) << c.what;
    // Nothing else is left beside the output.
    std::set<std::string> top;
    // Temporary or set-aside names used while replacing would show up here.
    for (const auto& e : fs::directory_iterator(P("out"))) top.insert(e.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"dump.files", "dump.json"})) << c.what;
  } else {
    try {
      DumpCommand(P("second.pscn"), P("out/dump.json"), options);
      ADD_FAILURE() << c.what << ": dumped";
    } catch (const ToolError& e) {
      // The message must name the folder that stands in the way and say that it was kept.
      EXPECT_NE(std::string(e.what()).find("dump.files: "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("not replaced"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Snapshot(P("out")), before) << c.what;
  }
  // Checked on both paths, so neither a refusal nor a forced replacement may touch the folder
  // behind the link.
  EXPECT_EQ(Snapshot(P("elsewhere")), elsewhere) << c.what;
}

// Force allows the edited dump, the user's folder and the plain file to be replaced. It does not
// extend to a symbolic link, which is refused either way.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpReplacing,
    ::testing::Values(
        Replacing{"nothing there", Before::Nothing, false, true},
        Replacing{"an earlier dump", Before::EarlierDump, false, true},
        Replacing{"an earlier dump with a file edited", Before::EarlierDumpEdited, false, false},
        Replacing{"an earlier dump with a file edited, forced", Before::EarlierDumpEdited, true,
                  true},
        Replacing{"an earlier dump with a file added", Before::EarlierDumpGrown, false, false},
        Replacing{"an earlier dump with a file removed", Before::EarlierDumpShrunk, false, false},
        Replacing{"an earlier dump without its list", Before::EarlierDumpWithoutList, false, false},
        Replacing{"the user's folder", Before::UsersFolder, false, false},
        Replacing{"the user's folder, forced", Before::UsersFolder, true, true},
        Replacing{"a file of that name", Before::File, false, false},
        Replacing{"a file of that name, forced", Before::File, true, true},
        Replacing{"a symbolic link to a folder", Before::LinkToFolder, false, false},
        Replacing{"a symbolic link to a folder, forced", Before::LinkToFolder, true, false}));

TEST_F(DumpTest, ADumpWithoutFilesRemovesOnlyItsOwnEarlierFolder) {
  BuildDoc(Scene("sky.png"), "with.pscn");
  Write("scene.json", R"({"root": {"slides": []}})");
  BuildCommand(P("scene.json"), P("without.pscn"));

  DumpCommand(P("with.pscn"), P("out/dump.json"));
  ASSERT_TRUE(fs::is_directory(P("out/dump.files")));
  // This document stores no files, so the new dump needs no folder. The earlier one is still an
  // unchanged dump and may go, which keeps stale pictures from lying beside the new JSON.
  DumpCommand(P("without.pscn"), P("out/dump.json"));
  EXPECT_FALSE(fs::exists(P("out/dump.files")));

  fs::create_directories(P("out/dump.files"));
  Write("out/dump.files/notes.txt", "mine");
  // The dump would write nothing into the folder, yet it fails, because a folder with that name
  // which it did not write would look like part of its output.
  EXPECT_THROW(DumpCommand(P("without.pscn"), P("out/dump.json")), ToolError);
  // The four bytes are those of "mine".
  EXPECT_EQ(ReadBinaryFile(P("out/dump.files/notes.txt")).size(), 4u);
}

// ------------------------------------------------------------ write faults

// Runs `run` in a child process whose files cannot grow past `limit` bytes
// (a write past it fails as on a full disk): 0 when it failed with a
// ToolError, 1 when it succeeded, 2 for any other end.
int RunWithFileSizeLimit(rlim_t limit, const std::function<void()>& run) {
  // The limit is set in a child because it applies to the whole process, and a lowered hard limit
  // cannot be raised again without privileges. Later tests would otherwise run under it.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    // Stays 2 if the limit cannot be set, so a run without the limit is not taken for a result.
    // The child then leaves through _exit, which skips the parent's cleanup and the rest of the
    // test program.
    int code = 2;
    if (::setrlimit(RLIMIT_FSIZE, &r) == 0) {
      try {
        run();
        code = 1;
      } catch (const ToolError&) {
        code = 0;
      } catch (...) {
        code = 2;
      }
    }
    ::_exit(code);
  }
  int status = 0;
  // A child ended by a signal also gives 2, so a crash cannot pass for an orderly failure.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 2;
  return WEXITSTATUS(status);
}

struct WriteFault {
  const char* what;
  const char* command;  // "dump" or "build"
  const char* picture;
  size_t bannerBytes;  // makes the dump's JSON large
};

void PrintTo(const WriteFault& c, std::ostream* os) { *os << c.what; }

class OutputWriteFaults : public DumpTest, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(OutputWriteFaults, LeaveTheEarlierOutputAsItWas) {
  const WriteFault& c = GetParam();
  // The earlier output, written without the limit.
  BuildDoc(Scene("sky.png", "earlier"), "earlier.pscn");
  DumpCommand(P("earlier.pscn"), P("out/dump.json"));
  // scene.json still holds the "earlier" scene here, so this document and the dump come from the
  // same source.
  BuildCommand(P("scene.json"), P("out/doc.pscn"));
  // Replaces scene.json with the larger scene, which the build case reads in the child. It is
  // written before the limit applies, so the input itself is complete.
  BuildDoc(Scene(c.picture, std::string(c.bannerBytes, 'b')), "next.pscn");
  const auto before = Snapshot(P("out"));

  // 16 KiB lets the small files through and stops the 64 KiB picture or the JSON with its 40 KiB
  // banner partway through writing.
  const int result = RunWithFileSizeLimit(16 * 1024, [&] {
    if (std::string(c.command) == "dump") {
      DumpCommand(P("next.pscn"), P("out/dump.json"));
    } else {
      BuildCommand(P("scene.json"), P("out/doc.pscn"));
    }
  });
  EXPECT_EQ(result, 0) << c.what << ": 1 is a success, 2 another end";
  EXPECT_EQ(Snapshot(P("out")), before) << c.what;
}

// In the second case the picture is written in full and the JSON fails after it, so undoing must
// also cover files that were already finished.
INSTANTIATE_TEST_SUITE_P(Cases, OutputWriteFaults,
                         ::testing::Values(WriteFault{"dump, a picture", "dump", "big.png", 10},
                                           WriteFault{"dump, the JSON after its files", "dump",
                                                      "sky.png", 40 * 1024},
                                           WriteFault{"build", "build", "big.png", 10}));

// ------------------------------------------------------------ output paths

enum class Setup { None, Folder, Fifo, LinkToFile, DanglingLink };

// `expected` is a part of the error message. With dumpOnly set, the build and fx commands skip the
// case.
struct OutputPath {
  const char* what;
  Setup setup;
  const char* output;  // in the test's folder; "@IN@" is the command's own input
  const char* expected;
  bool dumpOnly = false;
};

void PrintTo(const OutputPath& c, std::ostream* os) { *os << c.what; }

class OutputPaths : public DumpTest, public ::testing::WithParamInterface<OutputPath> {};

TEST_P(OutputPaths, ThatAreNotRegularFilesAreRefusedAndNothingIsWritten) {
  const OutputPath& c = GetParam();
  BuildDoc(Scene("sky.png"), "doc.pscn");
  Write("good.fxs", "technique Main { pass P0 { AlphaBlendEnable = true; } }\n");
  Write("target.txt", "the link's target");
  switch (c.setup) {
    case Setup::None:
      break;
    case Setup::Folder:
      fs::create_directories(P("taken"));
      break;
    case Setup::Fifo:
      // Opening a FIFO for writing waits for a reader, so a command that opens its output before
      // checking it would hang here.
      ASSERT_EQ(::mkfifo(P("taken").c_str(), 0600), 0);
      break;
    case Setup::LinkToFile:
      fs::create_symlink(P("target.txt"), P("taken"));
      break;
    case Setup::DanglingLink:
      fs::create_symlink(P("no-such-target"), P("taken"));
      break;
  }
  // The three commands share one set of cases. The lambdas give them a common signature, as
  // DumpCommand also takes options.
  const struct {
    const char* name;
    const char* input;
    std::function<void(const fs::path&, const fs::path&)> run;
  } commands[] = {
      {"build", "scene.json",
       [](const fs::path& in, const fs::path& out) { BuildCommand(in, out); }},
      {"dump", "doc.pscn", [](const fs::path& in, const fs::path& out) { DumpCommand(in, out); }},
      {"fx", "good.fxs", [](const fs::path& in, const fs::path& out) { FxCommand(in, out); }},
  };
  // Covers the test's whole folder, so changes to the inputs, the link's target or a newly created
  // "no-such-target" are noticed too.
  const auto before = Snapshot(dir_);
  for (const auto& command : commands) {
    if (c.dumpOnly && std::string(command.name) != "dump") continue;
    const std::string output = c.output;
    // The marker is resolved for each command, since each reads a different input.
    const fs::path out = output == "@IN@" ? P(command.input) : dir_ / output;
    try {
      command.run(P(command.input), out);
      ADD_FAILURE() << command.name << ", " << c.what << ": wrote";
    } catch (const ToolError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
          << command.name << ", " << c.what << ": " << e.what();
    }
    // Compared after each command, so a stray write is reported for the command that made it.
    EXPECT_EQ(Snapshot(dir_), before) << command.name << ", " << c.what;
  }
}

// The last case is for dump alone: its folder is named after the JSON, as dump.json gives
// dump.files, so a JSON called out.files would want the same name as its folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPaths,
    ::testing::Values(
        OutputPath{"a folder", Setup::Folder, "taken", "taken: exists and is a folder"},
        OutputPath{"a FIFO", Setup::Fifo, "taken", "taken: exists and is not a regular file"},
        OutputPath{"a symbolic link to a file", Setup::LinkToFile, "taken",
                   "taken: exists and is a symbolic link"},
        OutputPath{"a dangling symbolic link", Setup::DanglingLink, "taken",
                   "taken: exists and is a symbolic link"},
        OutputPath{"a trailing separator", Setup::Folder, "taken/", "names a folder"},
        OutputPath{"the current folder", Setup::None, ".", "names a folder"},
        OutputPath{"the parent folder", Setup::None, "pictures/..", "names a folder"},
        OutputPath{"in a folder that does not exist", Setup::None, "nowhere/out",
                   "there is no folder"},
        OutputPath{"the input itself", Setup::None, "@IN@", "is the input"},
        OutputPath{"a JSON name ending in .files", Setup::None, "out.files", "ending in .files",
                   true}));

}  // namespace
