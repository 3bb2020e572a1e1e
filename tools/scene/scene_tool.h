#pragma once
// The authoring tool's commands, callable from tests as well as from main.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene/scene_document.h"

// A failed command; `what()` names the file, the place and the fault.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// JSON nested deeper than this is refused: real scenes stay near ten
// levels, and the walks over the value (copying, writing, reading items)
// recurse once per level.
inline constexpr size_t kMaxJsonDepth = 256;

// Options of `build`.
struct BuildOptions {
  // Folders besides the scene's own whose files the scene may embed.
  std::vector<std::filesystem::path> allowOutside;
};

// Options of `dump`.
struct DumpOptions {
  // Replace a NAME.files folder (or file) that is not an earlier dump's
  // unchanged output.
  bool force = false;
};

// A scene's JSON as a document: fields left out take their defaults, links
// that name files to embed ("file", "frames") carry them in the resources.
// `jsonDir` is where relative paths start, and the files must lie inside it
// or inside one of `allowOutside`; `source` names the JSON in errors.
SceneDocument SceneFromJson(const nlohmann::ordered_json& scene,
                            const std::filesystem::path& jsonDir, const std::string& source,
                            const std::vector<std::filesystem::path>& allowOutside = {});

// The document as JSON; embedded files are written into `filesDir` and named
// relative to `jsonDir`.
nlohmann::ordered_json SceneToJson(SceneDocument& doc, const std::filesystem::path& filesDir,
                                   const std::filesystem::path& jsonDir);

// Parses JSON text; errors name `source` with the line and column.
nlohmann::ordered_json ParseJson(const std::string& text, const std::string& source);
// Reads a JSON file, reporting syntax errors with their line and column.
nlohmann::ordered_json ReadJsonFile(const std::filesystem::path& file);
std::vector<uint8_t> ReadBinaryFile(const std::filesystem::path& file);
// Refuses an output path that names a folder or that exists as anything but
// a regular file (a folder, a symbolic link, a device): the output is renamed
// into place, which would replace that thing itself.
void CheckOutputFile(const std::filesystem::path& file);
// Writes into a fresh temporary folder beside `file` and renames the result
// over it at the end, so a failed run leaves no partial output.
void WriteFileAtomically(const std::filesystem::path& file, const void* data, size_t size);

// The folder for the files of a dump to `json`: its name with ".files".
std::filesystem::path DumpFilesFolder(const std::filesystem::path& json);
// A dump's list of the files it wrote, with their sizes and hashes.
inline constexpr char kDumpListName[] = ".pellucide-dump";
inline constexpr char kDumpListHeader[] = "pellucide-scene dump files 1";
// True when `dir` holds just the files its dump list names, unchanged.
bool IsUnchangedDump(const std::filesystem::path& dir);

// The commands. Each throws ToolError on failure.
void BuildCommand(const std::filesystem::path& json, const std::filesystem::path& out,
                  const BuildOptions& options = {});
// Writes the JSON and NAME.files beside it, both or neither. An existing
// NAME.files is replaced only when it is an earlier dump's unchanged output,
// or with `force`.
void DumpCommand(const std::filesystem::path& doc, const std::filesystem::path& out,
                 const DumpOptions& options = {});
std::string InfoCommand(const std::filesystem::path& doc);
// Compiles an effect source into the binary effect format.
void FxCommand(const std::filesystem::path& source, const std::filesystem::path& out);
// The same, to bytes; errors name the file and line.
std::vector<uint8_t> CompileEffectFile(const std::filesystem::path& source);
