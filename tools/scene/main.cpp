// pellucide-scene: builds, dumps and inspects scene documents, and compiles effects.

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/scene/scene_tool.h"

namespace {

// Printed to stderr wherever it is used, which leaves stdout to the text of the info command.
constexpr const char kUsage[] =
    "usage:\n"
    "  pellucide-scene build SCENE.json -o SCENE.pscn   JSON scene to a document\n"
    "      [--allow-outside FOLDER]...                  files under FOLDER may be embedded too\n"
    "  pellucide-scene dump SCENE.pscn -o SCENE.json    document to JSON (files beside it)\n"
    "      [--force]                                    replace a SCENE.files it did not write\n"
    "  pellucide-scene info SCENE.pscn                  summary of a document\n"
    "  pellucide-scene fx EFFECT.fxs -o EFFECT.fxo      effect source to a binary effect\n";

// One set of fields serves all commands; Parse refuses the options that do not belong to the
// command given.
struct Args {
  std::string command;
  std::vector<std::string> inputs;
  std::string output;
  bool force = false;
  std::vector<std::string> allowOutside;
};

// Reads the arguments; on a fault, `error` says what is wrong when the usage alone would not.
bool Parse(int argc, char** argv, Args& args, std::string& error) {
  // `error` stays empty here, so main prints the usage alone.
  if (argc < 2) return false;
  args.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0) {
      // The value is taken as it stands, even if it starts with a dash. If -o is repeated, the
      // last one wins.
      if (i + 1 >= argc) return false;
      args.output = argv[++i];
    } else if (std::strcmp(argv[i], "--force") == 0) {
      args.force = true;
    } else if (std::strcmp(argv[i], "--allow-outside") == 0) {
      if (i + 1 >= argc) return false;
      // May be given repeatedly; the folders add up.
      args.allowOutside.emplace_back(argv[++i]);
    } else if (std::strncmp(argv[i], "--", 2) == 0) {
      error = std::string("unknown option ") + argv[i];
      return false;
    } else {
      // A word with a single dash other than -o also lands here and counts as an input.
      args.inputs.emplace_back(argv[i]);
    }
  }
  // Checked after the loop, so options may stand before or after the input.
  if (args.force && args.command != "dump") {
    error = "--force is an option of dump";
    return false;
  }
  if (!args.allowOutside.empty() && args.command != "build") {
    error = "--allow-outside is an option of build";
    return false;
  }
  // No input or more than one is a usage fault, which lets main read inputs[0] without a check.
  return args.inputs.size() == 1;
}

}  // namespace

// Returns 0 on success, 1 when a command throws and 2 when the command line is wrong.
int main(int argc, char** argv) {
  Args args;
  std::string error;
  if (!Parse(argc, argv, args, error)) {
    if (!error.empty()) std::fprintf(stderr, "pellucide-scene: %s\n", error.c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    if (args.command == "build" || args.command == "dump" || args.command == "fx") {
      // Tested for the three commands that write a file; info never looks at the output.
      if (args.output.empty()) {
        std::fprintf(stderr, "pellucide-scene %s: -o names the output file\n%s",
                     args.command.c_str(), kUsage);
        return 2;
      }
      if (args.command == "build") {
        BuildOptions options;
        for (const std::string& dir : args.allowOutside) options.allowOutside.emplace_back(dir);
        BuildCommand(args.inputs[0], args.output, options);
      } else if (args.command == "fx") {
        FxCommand(args.inputs[0], args.output);
      } else {
        DumpOptions options;
        options.force = args.force;
        DumpCommand(args.inputs[0], args.output, options);
      }
    } else if (args.command == "info") {
      // The summary is built in full before printing, so a failure part way leaves stdout empty.
      std::fputs(InfoCommand(args.inputs[0]).c_str(), stdout);
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  } catch (const ToolError& e) {
    std::fprintf(stderr, "pellucide-scene: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellucide-scene: %s\n", e.what());
    return 1;
  }
  return 0;
}
