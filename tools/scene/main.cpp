// pellucide-scene: builds, dumps and inspects scene documents, and compiles effects.

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/scene/scene_tool.h"

namespace {

constexpr const char kUsage[] =
    "usage:\n"
    "  pellucide-scene build SCENE.json -o SCENE.pscn   JSON scene to a document\n"
    "  pellucide-scene dump SCENE.pscn -o SCENE.json    document to JSON (files beside it)\n"
    "  pellucide-scene info SCENE.pscn                  summary of a document\n"
    "  pellucide-scene fx EFFECT.fxs -o EFFECT.fxo      effect source to a binary effect\n";

struct Args {
  std::string command;
  std::vector<std::string> inputs;
  std::string output;
};

bool Parse(int argc, char** argv, Args& args) {
  if (argc < 2) return false;
  args.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc) return false;
      args.output = argv[++i];
    } else {
      args.inputs.emplace_back(argv[i]);
    }
  }
  return args.inputs.size() == 1;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (!Parse(argc, argv, args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    if (args.command == "build" || args.command == "dump" || args.command == "fx") {
      if (args.output.empty()) {
        std::fprintf(stderr, "pellucide-scene %s: -o names the output file\n%s",
                     args.command.c_str(), kUsage);
        return 2;
      }
      if (args.command == "build") {
        BuildCommand(args.inputs[0], args.output);
      } else if (args.command == "fx") {
        FxCommand(args.inputs[0], args.output);
      } else {
        DumpCommand(args.inputs[0], args.output);
      }
    } else if (args.command == "info") {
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
