#pragma once
// The authoring tool's text form of stored items: the same field walk that
// loads and saves an item maps it to and from JSON.
//
//   item            {"class": "DS_SlideContainer", "version": 2, <fields>}
//   base section    "<BaseClassName>": {"version": 1, <fields>}  ("class" only if it differs)
//   group           "<name>": {<fields>}
//   list            "<name>": [<elements>]
//   blob            {"name": "<stored name>", "file": "<path of the bytes>"}
//   file record     {"kind": 0, "tag": "", "name": "...", "file": "..."}
//
// Reading, fields left out keep the item's defaults and a missing "version"
// means the class's current version. Every error names the JSON path.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "doc/doc_res_manager.h"
#include "doc/item_archive.h"

// A bad value in a scene's JSON: `what()` holds the JSON path and the fault.
class SceneJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that a link in the JSON names for embedding ("file" or "frames"):
// its bytes go into the document's resource lists under the link's key.
struct EmbeddedFile {
  LinkUse use = LinkUse::Image;
  LinkKey key;
  std::vector<FileRecord> records;  // one per frame
  std::vector<float> durations;     // seconds per frame, for sequences
  std::string jsonPath;
};

// Fills items from JSON. Blob and file record "file" paths are relative to
// `baseDir`, and the files they name must lie inside it (after `..` and
// symbolic links are resolved) or inside a folder given to AllowFilesUnder:
// a scene from elsewhere must not carry the reader's other files away.
class JsonReadArchive final : public ItemArchive {
 public:
  JsonReadArchive(const nlohmann::ordered_json& root, std::filesystem::path baseDir,
                  std::string rootPath = "$");

  // Files under `dir` may be embedded too. `dir` must be an existing folder.
  void AllowFilesUnder(const std::filesystem::path& dir);

  void Word32(const char* name, Word word, uint32_t& bits, bool isSigned) override;
  void Float(const char* name, float& v) override;
  void Byte(const char* name, Word word, uint8_t& v) override;
  void Int64(const char* name, int64_t& v) override;
  void String(const char* name, ds_string& v) override;
  void Blob(const char* name, ::Blob& v) override;
  void FileRecord(const char* name, ::FileRecord& v) override;
  void BeginGroup(const char* name) override;
  void EndGroup() override;
  size_t BeginList(const char* name, size_t count, size_t minElementBytes) override;
  void EndList() override;
  int32_t BeginSection(const char* name, ds_string& className, int32_t version) override;
  void EndSection() override;
  int32_t BeginObject(const char* name, ds_string& className, int32_t version) override;
  void EndObject() override;

  void FileLink(const char* name, ds_string& path, int64_t& stamp, LinkUse use) override;

  // The version an item's own level is read with ("version", else `current`).
  int32_t ItemVersion(int32_t current);

  // Links that name files to embed are collected here; without a collector
  // such links are an error.
  void CollectEmbeddedFiles(std::vector<EmbeddedFile>* out) { embedded_ = out; }
  // Effect links may name an effect source ("fx") compiled while building.
  using EffectCompiler = std::function<std::vector<uint8_t>(const std::filesystem::path&)>;
  void SetEffectCompiler(EffectCompiler compile) { compileEffect_ = std::move(compile); }

 protected:
  void UnknownClass(const char* name, ds_string_view className) override;

 private:
  struct Frame {
    const nlohmann::ordered_json* node;
    std::string path;
    size_t next = 0;  // next element of an array
  };
  // The value of field `name` in the current object (or the next array
  // element when `name` is null); null when an object field is absent.
  const nlohmann::ordered_json* Value(const char* name, std::string& path);
  [[noreturn]] void Fail(const std::string& path, const std::string& what) const;
  void ReadFileBytes(const nlohmann::ordered_json& v, const std::string& path, ::Blob& blob);
  // The file that `name` (relative to the base folder) names, checked to be a
  // regular file inside an allowed folder; `path` is the JSON path for errors.
  std::filesystem::path SceneFile(const std::string& name, const std::string& path);

  std::vector<Frame> stack_;
  std::filesystem::path baseDir_;
  std::vector<std::filesystem::path> extraAllowed_;  // resolved
  std::vector<EmbeddedFile>* embedded_ = nullptr;
  EffectCompiler compileEffect_;
  static const nlohmann::ordered_json kEmptyObject;
};

// Writes items as JSON. Blob bytes are written as files into `filesDir`, and
// "file" holds their path relative to `relativeTo` (the JSON's folder). The
// files are named "<n>_<stored name made safe>" (see SafeFileName); the JSON
// keeps the stored name itself.
class JsonWriteArchive final : public ItemArchive {
 public:
  JsonWriteArchive(nlohmann::ordered_json& root, std::filesystem::path filesDir,
                   std::filesystem::path relativeTo);

  // Writes the files into `dir` instead, while the JSON still names them in
  // `filesDir`: the dump fills a fresh folder and moves it into place at the end.
  void WriteFilesInto(std::filesystem::path dir) { writeDir_ = std::move(dir); }
  // The names of the files written so far, in order.
  const std::vector<std::string>& FilesWritten() const { return written_; }

  void Word32(const char* name, Word word, uint32_t& bits, bool isSigned) override;
  void Float(const char* name, float& v) override;
  void Byte(const char* name, Word word, uint8_t& v) override;
  void Int64(const char* name, int64_t& v) override;
  void String(const char* name, ds_string& v) override;
  void Blob(const char* name, ::Blob& v) override;
  void FileRecord(const char* name, ::FileRecord& v) override;
  void BeginGroup(const char* name) override;
  void EndGroup() override;
  size_t BeginList(const char* name, size_t count, size_t minElementBytes) override;
  void EndList() override;
  int32_t BeginSection(const char* name, ds_string& className, int32_t version) override;
  void EndSection() override;
  int32_t BeginObject(const char* name, ds_string& className, int32_t version) override;
  void EndObject() override;

 protected:
  void NullObject(const char* name) override;

 private:
  nlohmann::ordered_json& Slot(const char* name);
  std::string WriteFileBytes(const ::Blob& blob);

  std::vector<nlohmann::ordered_json*> stack_;
  std::filesystem::path filesDir_;
  std::filesystem::path relativeTo_;
  std::filesystem::path writeDir_;
  std::vector<std::string> written_;
};

// Float fields as JSON: finite values as numbers, others as "nan", "inf", "-inf".
nlohmann::ordered_json FloatToJson(float v);

// A stored file name (UTF-8) as a file name that Windows and Linux both take:
// its last path part, with the characters Windows refuses (* ? < > | " : \ /
// and control characters) as '_', no trailing dot or space, at most
// kMaxSafeNameBytes bytes (the extension kept), never a device name such as
// CON or com1.txt, never empty, "." or "..".
inline constexpr size_t kMaxSafeNameBytes = 96;
std::string SafeFileName(std::string_view storedName);
// True for names that Windows takes as a device whatever the folder: CON, PRN,
// AUX, NUL, COM0-9, LPT0-9 (and the superscript digits), CONIN$, CONOUT$, in
// any case and with any extension.
bool IsWindowsDeviceName(std::string_view name);

// Paths to and from UTF-8 text, the same on every system.
std::filesystem::path PathFromUtf8(const std::string& s);
std::string PathToUtf8(const std::filesystem::path& p);
