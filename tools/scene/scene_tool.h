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

// A scene's JSON as a document: fields left out take their defaults, links
// that name files to embed ("file", "frames") carry them in the resources.
// `jsonDir` is where relative paths start; `source` names the JSON in errors.
SceneDocument SceneFromJson(const nlohmann::ordered_json& scene,
                            const std::filesystem::path& jsonDir, const std::string& source);

// The document as JSON; embedded files are written into `filesDir` and named
// relative to `jsonDir`.
nlohmann::ordered_json SceneToJson(SceneDocument& doc, const std::filesystem::path& filesDir,
                                   const std::filesystem::path& jsonDir);

// Reads a JSON file, reporting syntax errors with their line and column.
nlohmann::ordered_json ReadJsonFile(const std::filesystem::path& file);
std::vector<uint8_t> ReadBinaryFile(const std::filesystem::path& file);
// Writes to a temporary name beside `file` and renames it at the end, so a
// failed run leaves no partial output.
void WriteFileAtomically(const std::filesystem::path& file, const void* data, size_t size);

// The commands. Each throws ToolError on failure.
void BuildCommand(const std::filesystem::path& json, const std::filesystem::path& out);
void DumpCommand(const std::filesystem::path& doc, const std::filesystem::path& out);
std::string InfoCommand(const std::filesystem::path& doc);
// Compiles an effect source into the binary effect format.
void FxCommand(const std::filesystem::path& source, const std::filesystem::path& out);
// The same, to bytes; errors name the file and line.
std::vector<uint8_t> CompileEffectFile(const std::filesystem::path& source);
