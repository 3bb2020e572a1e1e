/*
 * Builds scene documents from JSON, dumps them back to JSON plus files, summarises them and
 * compiles effect sources. The JSON directions share the document's own Serialize walk and differ
 * in the archive passed to it, while SceneSurvey runs the root's walk just to count classes and
 * collect links. A build parses with a depth limit, fills the document, then adds embedded files
 * and library effects before the bytes are made. Outputs are completed in a StagingFolder beside
 * the target and renamed into place, so a failure before the rename leaves the old output as it
 * was.
 */
#include "tools/scene/scene_tool.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tools/fx/effect_compiler.h"
#include "tools/scene/effect_library.h"
#include "tools/scene/json_archive.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Adds the files that links named for embedding to the resource lists,
// unless the lists already carry that link.
void AddEmbeddedFiles(DS_DocResManager& res, std::vector<EmbeddedFile>& files,
                      const std::string& source) {
  // Each set mirrors the keys of one list, so a single insert below both tests for a key and
  // claims it.
  std::set<LinkKey> images, others, times;
  for (const auto& e : res.images) images.insert(e.key);
  for (const auto& e : res.effectFiles) others.insert(e.key);
  for (const auto& e : res.frameTimes) times.insert(e.key);
  std::map<LinkKey, const EmbeddedFile*> seen;
  for (EmbeddedFile& f : files) {
    // Several links may name the same key as long as their records are equal; the later ones then
    // add nothing. Different bytes under one key could not both be found again, so that is an
    // error naming both places.
    if (auto it = seen.find(f.key); it != seen.end()) {
      if (it->second->records != f.records) {
        throw ToolError(source + ": " + f.jsonPath + ": the link \"" + ToUtf8(f.key.path) +
                        "\" (stamp " + std::to_string(f.key.stamp) +
                        ") already names other bytes at " + it->second->jsonPath);
      }
      continue;
    }
    // The map points into `files`, which must not grow or shrink during this loop.
    seen[f.key] = &f;
    // Pictures go into the image list, whose entries become textures; meshes,
    // sounds and effects into the effect list, which only carries bytes.
    const bool image = f.use == LinkUse::Image;
    std::set<LinkKey>& carried = image ? images : others;
    // A key that the JSON's own resource lists already hold wins, and the file named by the link
    // is left out.
    if (!carried.insert(f.key).second) continue;
    auto& list = image ? res.images : res.effectFiles;
    list.push_back(ResourceEntry{f.key, f.records});
    // Only sequences get durations: three frames give one resource entry with three records and
    // one frame times entry, while a single picture gives no frame times entry.
    if (f.records.size() > 1 && times.insert(f.key).second) {
      res.frameTimes.push_back(FrameTimesEntry{f.key, f.durations});
    }
  }
}

// Walks every stored field without writing anything, noting item classes
// and file links; used to summarise a document.
class SceneSurvey final : public ItemArchive {
 public:
  SceneSurvey() : ItemArchive(false) {}

  struct Link {
    ds_string path;
    int64_t stamp;
    LinkUse use;
  };
  std::map<std::string, int> classes;
  // One entry per link met, repeats included; both users of the list filter duplicates themselves.
  std::vector<Link> links;

  void Word32(const char*, Word, uint32_t&, bool) override {}
  void Float(const char*, float&) override {}
  void Byte(const char*, Word, uint8_t&) override {}
  void Int64(const char*, int64_t&) override {}
  void String(const char*, ds_string&) override {}
  void Blob(const char*, ::Blob&) override {}
  void FileRecord(const char*, ::FileRecord&) override {}
  // The count here and the versions below go back as they came, so the survey asks for no change
  // to the item.
  size_t BeginList(const char*, size_t count, size_t) override { return count; }
  // A section is a base class level of an item, not an item of its own, so it is not counted.
  int32_t BeginSection(const char*, ds_string&, int32_t version) override { return version; }
  int32_t BeginObject(const char*, ds_string& className, int32_t version) override {
    ++classes[ToUtf8(className)];
    return version;
  }
  void FileLink(const char*, ds_string& path, int64_t& stamp, LinkUse use) override {
    links.push_back({path, stamp, use});
  }

 protected:
  // Items of a class the program does not know are held as null and share this one label.
  void NullObject(const char*) override { ++classes["(unknown class)"]; }
};

// The shared resource library's name, in any letter case.
bool IsCommonLibrary(ds_string_view path) {
  const ds_string_view lib = kCommonResLibrary;
  if (path.size() != lib.size()) return false;
  for (size_t i = 0; i < path.size(); ++i) {
    char16_t c = path[i];
    // Only the path is folded, and only A to Z, so the constant itself has to be in lower case:
    // "Common_Res.DLL" then matches "common_res.dll".
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != lib[i]) return false;
  }
  return true;
}

// Embeds a compiled copy of every library effect that the scene's items link
// to and the document does not carry yet, under the link itself: the player
// then finds it among the document's resources and never needs the library.
void AddLibraryEffects(SceneDocument& doc, const std::string& source) {
  // Must run after AddEmbeddedFiles: an effect that the scene supplies under a library link is
  // then already in the list and takes precedence over the tool's copy.
  SceneSurvey survey;
  doc.root->Serialize(survey);
  std::set<LinkKey> carried;
  for (const auto& e : doc.resources->effectFiles) carried.insert(e.key);
  for (const auto& l : survey.links) {
    if (l.use != LinkUse::Effect || !IsCommonLibrary(l.path)) continue;
    const LinkKey key{l.path, l.stamp};
    if (carried.contains(key)) continue;
    // In a link to the library the stamp holds the resource number.
    const LibraryEffect* effect = FindLibraryEffect(l.stamp);
    if (!effect) continue;  // not ours: the document goes without it
    pellucide::fx::CompileResult r = pellucide::fx::CompileEffect(effect->source, effect->file);
    if (!r.ok()) throw ToolError(source + ": library effect " + r.ErrorText());
    FileRecord record;
    std::string name = effect->file;
    // "012_glow.fxs" is stored as "012_glow.fxo". A name without a dot is kept whole, since rfind
    // then gives npos.
    record.name = FromUtf8(name.substr(0, name.rfind('.')) + ".fxo");
    record.data = std::move(r.binary);
    doc.resources->effectFiles.push_back(ResourceEntry{key, {std::move(record)}});
    // Later links to the same effect stop at the test above instead of compiling it again.
    carried.insert(key);
  }
}

const char* UseName(LinkUse use) {
  switch (use) {
    case LinkUse::Image:
      return "image";
    case LinkUse::Mesh:
      return "mesh";
    case LinkUse::Effect:
      return "effect";
    case LinkUse::Sound:
      return "sound";
  }
  // Reached for a value that matches none of the cases.
  return "file";
}

// Counts the payload only; the names and tags of the records are not included.
size_t RecordBytes(const std::vector<FileRecord>& records) {
  size_t n = 0;
  for (const auto& r : records) n += r.data.size();
  return n;
}

// Builds the JSON value like the library's own parser, but stops at the
// nesting limit: deeper input would exhaust the stack in the recursive walks
// (copying, writing, reading items) that follow.
class BoundedJsonBuilder final : public json::json_sax_t {
 public:
  explicit BoundedJsonBuilder(json& root) : root_(root) {}

  // Tells a stop at the depth limit from a syntax error: Open sets it without parse_error being
  // called, so the error fields below keep their defaults in that case.
  bool tooDeep = false;
  size_t errorPosition = 0;
  int errorId = 0;
  std::string error;
  std::string errorToken;

  // Put never returns null, so the value handlers always let the parse go on; only Open and
  // parse_error end it.
  bool null() override { return Put(nullptr) != nullptr; }
  bool boolean(bool v) override { return Put(v) != nullptr; }
  bool number_integer(number_integer_t v) override { return Put(v) != nullptr; }
  bool number_unsigned(number_unsigned_t v) override { return Put(v) != nullptr; }
  bool number_float(number_float_t v, const string_t&) override { return Put(v) != nullptr; }
  bool string(string_t& v) override { return Put(std::move(v)) != nullptr; }
  bool binary(binary_t& v) override { return Put(json::binary(std::move(v))) != nullptr; }
  bool start_object(std::size_t) override { return Open(json::object()); }
  bool key(string_t& k) override {
    // Held until the value arrives. A nested object may overwrite it, because the slot for that
    // object was already made under the old key.
    key_ = std::move(k);
    return true;
  }
  bool end_object() override {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return Open(json::array()); }
  bool end_array() override {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string& lastToken,
                   const nlohmann::detail::exception& ex) override {
    errorPosition = position;
    errorId = ex.id;
    error = ex.what();
    errorToken = lastToken;
    return false;
  }

 private:
  json* Put(json v) {
    // With nothing open this is the document's outermost value, which may also be a plain number
    // or string.
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& top = *open_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    // A repeated key keeps its first place and takes the last value, as
    // the library's parser does.
    json& slot = top[key_];
    slot = std::move(v);
    return &slot;
  }
  bool Open(json v) {
    // Tested before the value is stored, so exactly kMaxJsonDepth levels pass. With a limit of 3,
    // "[[[1]]]" would be read and "[[[[" would stop at the fourth bracket.
    if (open_.size() >= kMaxJsonDepth) {
      tooDeep = true;
      return false;
    }
    // The pointer stays good while the container is open: new values go only into the innermost
    // one, so no enclosing array or object grows and moves its elements.
    open_.push_back(Put(std::move(v)));
    return true;
  }

  json& root_;
  std::vector<json*> open_;  // the open objects and arrays, outermost first
  std::string key_;
};

// The offset of the first '{' or '[' that opens level `depth` (1 for the
// outermost), outside strings; the text's size if there is none.
size_t OpeningAtDepth(const std::string& text, size_t depth) {
  // Scans without checking syntax, which is enough because the parser has already accepted
  // everything before the place looked for. In {"a[":[1]} level 2 opens at offset 6; the bracket
  // at offset 3 lies in a string.
  size_t level = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      // Levels are counted across both kinds of bracket, as open_ does in the builder.
      if (++level == depth) return i;
    } else if ((c == '}' || c == ']') && level > 0) {
      // The test for zero keeps the unsigned level from wrapping on a stray closing bracket.
      --level;
    }
  }
  return text.size();
}

// "line:column" of a byte offset, both counted from 1.
std::string LineColumn(const std::string& text, size_t at) {
  // Callers may pass an offset at or past the end, which is shown as the place just after the last
  // byte.
  at = std::min(at, text.size());
  const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + at, '\n'));
  // Searches from the byte before `at`, so a newline at `at` itself still belongs to the line it
  // ends. In "ab\ncd" offset 4 has one newline before it, at 2, which gives "2:2". Columns count
  // bytes, so a non-ASCII character takes more than one.
  const size_t lineStart = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
  const size_t column = lineStart == std::string::npos ? at + 1 : at - lineStart;
  return std::to_string(line) + ":" + std::to_string(column);
}

// A folder of our own beside an output, made fresh (never one that was there
// before), and removed with whatever is still in it.
class StagingFolder {
 public:
  // The folder lies beside the output so that the final rename stays within one file system and
  // does not need to copy.
  explicit StagingFolder(const fs::path& output) {
    fs::path parent = output.parent_path();
    if (parent.empty()) parent = ".";
    std::error_code ec;
    if (!fs::is_directory(parent, ec)) {
      throw ToolError(PathToUtf8(output) + ": cannot write: there is no folder '" +
                      PathToUtf8(parent) + "'");
    }
    // Long names get a short stand-in, so the temporary name stays a valid one.
    const std::string leaf = output.filename().native().size() <= 200
                                 ? PathToUtf8(output.filename())
                                 : std::string("pellucide-scene");
    // For "a.json" the names tried are "a.json.partial", then "a.json.partial1" up to
    // "a.json.partial99".
    for (int i = 0; i < 100; ++i) {
      const fs::path p =
          parent / PathFromUtf8(leaf + ".partial" + (i == 0 ? "" : std::to_string(i)));
      // True only when this call made the folder. One that was already there gives false, perhaps
      // without an error, and the next name is tried; its contents are never touched.
      if (fs::create_directory(p, ec)) {
        path_ = p;
        return;
      }
      // Other errors, such as missing permission, would come back for each further name.
      if (ec && ec != std::errc::file_exists) break;
    }
    // When all hundred names were taken, ec may be clear, and the message then ends without a
    // reason.
    throw ToolError(PathToUtf8(output) + ": cannot make a temporary folder beside it" +
                    (ec ? ": " + ec.message() : std::string()));
  }
  ~StagingFolder() {
    // Outputs that were renamed into place are no longer in here, so only leftovers go. A failure
    // is ignored because a destructor must not throw.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would delete the folder while the other object still uses it.
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Writes `size` bytes to `file`; errors name `shown`, the file they are for.
void WriteBytes(const fs::path& file, const void* data, size_t size, const fs::path& shown) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw ToolError(PathToUtf8(shown) + ": cannot write file");
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so an error such as a full disk may show only now; the test has to
  // come after it.
  out.close();
  if (!out) throw ToolError(PathToUtf8(shown) + ": cannot write file");
}

// An output that is the input itself (under any name) would lose the input.
void RefuseToReplaceInput(const fs::path& input, const fs::path& output) {
  std::error_code ec;
  // When the output does not exist yet, equivalent returns false with an error in ec, which counts
  // as not being the input.
  if (fs::equivalent(input, output, ec)) {
    throw ToolError(PathToUtf8(output) + ": is the input " + PathToUtf8(input) +
                    " itself; not replaced");
  }
}

// "<size> <FNV-1a 64 hash>" of a file's bytes: enough to tell that a dumped
// file has been edited since.
bool SummariseFile(const fs::path& file, std::string& summary) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  uint64_t hash = 0xcbf29ce484222325ull;
  uint64_t size = 0;
  char buffer[65536];
  // The last read usually fails for being short but still leaves bytes to hash: a file of 70000
  // bytes comes as 65536 and then 4464. An empty file skips the loop and gives "0
  // cbf29ce484222325".
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits of the hash
      // where char is signed.
      hash = (hash ^ static_cast<uint8_t>(buffer[i])) * 0x100000001b3ull;
    }
    size += static_cast<uint64_t>(in.gcount());
  }
  if (in.bad()) return false;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  summary = std::to_string(size) + " " + hex;
  return true;
}

// True when the files folder of a dump exists and may be replaced: it holds
// just what an earlier dump wrote, or `force` is given and it is a folder or
// a file. Anything else there is refused.
bool MayReplaceFilesFolder(const fs::path& dir, bool force) {
  std::error_code ec;
  // The link itself is looked at, not its target: a symbolic link counts as neither folder nor
  // file and is refused even with `force`.
  const fs::file_status st = fs::symlink_status(dir, ec);
  // False means that there is nothing to move aside; a refusal is always an exception.
  if (st.type() == fs::file_type::not_found) return false;
  const bool folder = fs::is_directory(st);
  const bool file = fs::is_regular_file(st);
  if (folder && IsUnchangedDump(dir)) return true;
  if (force && (folder || file)) return true;
  const std::string shown = PathToUtf8(dir);
  if (folder) {
    throw ToolError(shown +
                    ": holds files that no dump wrote, or that changed since; not replaced "
                    "(--force replaces it)");
  }
  if (file) {
    throw ToolError(shown +
                    ": is a file, not the folder of a dump; not replaced (--force replaces it)");
  }
  throw ToolError(shown + ": exists and is neither a folder nor a file; not replaced");
}

// Lists the files of a dump with their sizes and hashes, so that a later
// dump can tell its own unchanged output from files someone put or edited there.
void WriteDumpList(const fs::path& dir, const std::vector<std::string>& names,
                   const fs::path& shownDir) {
  std::string text = std::string(kDumpListHeader) + "\n";
  for (const std::string& name : names) {
    std::string summary;
    // Hashes what is on disk rather than what was meant to be written, since a later dump compares
    // against the files themselves. Errors name the final folder, not the staging one.
    if (!SummariseFile(dir / PathFromUtf8(name), summary)) {
      throw ToolError(PathToUtf8(shownDir / PathFromUtf8(name)) + ": cannot read back file");
    }
    // The name comes last because it may hold spaces; IsUnchangedDump splits the line at its first
    // two spaces only.
    text += summary + " " + name + "\n";
  }
  // The list does not list itself, and the reader skips it by name.
  WriteBytes(dir / kDumpListName, text.data(), text.size(), shownDir / kDumpListName);
}

}  // namespace

json ParseJson(const std::string& text, const std::string& source) {
  json root;
  BoundedJsonBuilder builder(root);
  if (json::sax_parse(text, &builder)) return root;
  if (builder.tooDeep) {
    // The builder stops without a position from the parser, so the text is scanned again for the
    // first bracket one level past the limit.
    throw ToolError(source + ":" + LineColumn(text, OpeningAtDepth(text, kMaxJsonDepth + 1)) +
                    ": nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
  }
  // The parser reports the position after the token it could not take.
  size_t at = builder.errorPosition == 0 ? 0 : builder.errorPosition - 1;
  std::string what = builder.error;
  // In "[1e999]" the reported position is 6 and the token is 5 characters long, so `at` becomes 1
  // and the message points at column 2.
  if (builder.errorId == 406) {
    // A number too large for a double: point at its first digit.
    at = builder.errorPosition > builder.errorToken.size()
             ? builder.errorPosition - builder.errorToken.size()
             : 0;
    what = "the number " + builder.errorToken + " is out of range";
  } else if (auto p = what.find("syntax error"); p != std::string::npos) {
    // Drops the library's exception name and its own position, which would repeat the line and
    // column put in front here.
    what = what.substr(p);
  } else if (auto q = what.find("] "); q != std::string::npos) {
    // Messages of other kinds lose just the bracketed exception name.
    what = what.substr(q + 2);
  }
  throw ToolError(source + ":" + LineColumn(text, at) + ": " + what);
}

json ReadJsonFile(const fs::path& file) {
  const std::vector<uint8_t> bytes = ReadBinaryFile(file);
  // The bytes go in unconverted, so line ends and offsets in error messages match the file on
  // disk.
  return ParseJson(std::string(bytes.begin(), bytes.end()), PathToUtf8(file));
}

std::vector<uint8_t> ReadBinaryFile(const fs::path& file) {
  const std::string shown = PathToUtf8(file);
  std::error_code ec;
  // Follows symbolic links, unlike the checks on outputs: an input may be read through a link.
  const fs::file_status st = fs::status(file, ec);
  if (st.type() == fs::file_type::not_found)
    throw ToolError(shown + ": cannot read file: no such file");
  // On some systems a folder can be opened as a stream and fails only when read, so it is caught
  // by type first.
  if (fs::is_directory(st)) throw ToolError(shown + ": is a folder, not a file");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ToolError(shown + ": cannot read file");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) throw ToolError(shown + ": cannot read file");
  return bytes;
}

void CheckOutputFile(const fs::path& file) {
  const std::string shown = PathToUtf8(file);
  const fs::path leaf = file.filename();
  // A path with a trailing separator, such as "out/", has an empty file name.
  if (leaf.empty() || leaf == "." || leaf == "..") {
    throw ToolError(shown + ": names a folder; the output needs a file name");
  }
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(file, ec);
  // A missing file may set ec as well, so this test has to come before the one on ec.
  if (st.type() == fs::file_type::not_found || fs::is_regular_file(st)) return;
  if (ec) throw ToolError(shown + ": " + ec.message());
  // Renaming over it would replace the link, folder or device itself.
  const char* what = fs::is_directory(st) ? "a folder"
                     : fs::is_symlink(st) ? "a symbolic link"
                                          : "not a regular file";
  throw ToolError(shown + ": exists and is " + what + "; only a regular file is replaced");
}

void WriteFileAtomically(const fs::path& file, const void* data, size_t size) {
  // Commands have checked this before their work too; the repeat catches something put there in
  // the meantime.
  CheckOutputFile(file);
  const StagingFolder staging(file);
  // The temporary file has a fixed short name, which cannot collide because the folder is freshly
  // made.
  const fs::path temp = staging.path() / "out";
  WriteBytes(temp, data, size, file);
  std::error_code ec;
  // Replaces an existing file in one step. If it fails, the old file stays and `staging` removes
  // the new one.
  fs::rename(temp, file, ec);
  if (ec) throw ToolError(PathToUtf8(file) + ": cannot write file: " + ec.message());
}

fs::path DumpFilesFolder(const fs::path& jsonFile) {
  fs::path dir = jsonFile;
  // "scenes/a.json" gives "scenes/a.files". A name already ending in .files comes back unchanged,
  // which DumpCommand refuses.
  dir.replace_extension(".files");
  return dir;
}

bool IsUnchangedDump(const fs::path& dir) {
  std::error_code ec;
  // A symbolic link to a dump folder is not accepted, so only a real folder can pass as an earlier
  // dump.
  if (!fs::is_directory(fs::symlink_status(dir, ec))) return false;
  const fs::path listFile = dir / kDumpListName;
  if (!fs::is_regular_file(fs::symlink_status(listFile, ec))) return false;
  std::ifstream in(listFile, std::ios::binary);
  std::string line;
  // A folder whose list lacks the exact header line is treated as someone else's.
  if (!std::getline(in, line) || line != kDumpListHeader) return false;
  std::map<std::string, std::string> listed;  // name: "size hash"
  while (std::getline(in, line)) {
    // "<size> <hash> <name>"
    const size_t a = line.find(' ');
    // A missing first space is passed on as npos, so the one test below covers both separators.
    const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos) return false;
    listed[line.substr(b + 1)] = line.substr(0, b);
  }
  size_t seen = 0;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = PathToUtf8(it->path().filename());
    if (name == kDumpListName) continue;
    const auto found = listed.find(name);
    // An extra file, a subfolder or a symbolic link makes the folder count as changed.
    if (found == listed.end() || !fs::is_regular_file(it->symlink_status(ec))) return false;
    std::string summary;
    if (!SummariseFile(it->path(), summary) || summary != found->second) return false;
    ++seen;
  }
  // Each file seen was in the list, so equal counts mean that none is missing: with three listed
  // and one deleted, seen is 2 and the answer is no. An error while listing the folder also ends
  // the loop, hence the test of ec.
  return !ec && seen == listed.size();
}

SceneDocument SceneFromJson(const json& scene, const fs::path& jsonDir, const std::string& source,
                            const std::vector<fs::path>& allowOutside) {
  SceneDocument doc;
  std::vector<EmbeddedFile> embedded;
  try {
    JsonReadArchive a(scene, jsonDir);
    for (const fs::path& dir : allowOutside) a.AllowFilesUnder(dir);
    // Collector and compiler have to be set before Serialize: without a collector, a link that
    // names a file to embed is an error.
    a.CollectEmbeddedFiles(&embedded);
    a.SetEffectCompiler([](const fs::path& file) { return CompileEffectFile(file); });
    doc.Serialize(a);
  } catch (const SceneJsonError& e) {
    throw ToolError(source + ": " + e.what());
  }
  // Comes after the walk, which has by then filled the resource lists from the JSON, so what those
  // already carry is not added twice.
  AddEmbeddedFiles(*doc.resources, embedded, source);
  AddLibraryEffects(doc, source);
  return doc;
}

json SceneToJson(SceneDocument& doc, const fs::path& filesDir, const fs::path& jsonDir) {
  json out = json::object();
  // This archive writes blob files straight into `filesDir` during the walk. DumpCommand sets up
  // its own archive so that they go to its staging folder first.
  JsonWriteArchive a(out, filesDir, jsonDir);
  doc.Serialize(a);
  return out;
}

void BuildCommand(const fs::path& jsonFile, const fs::path& out, const BuildOptions& options) {
  // The output is checked before any reading or compiling, so an unusable path fails early.
  CheckOutputFile(out);
  RefuseToReplaceInput(jsonFile, out);
  for (const fs::path& dir : options.allowOutside) {
    std::error_code ec;
    // AllowFilesUnder needs an existing folder; testing here lets the message name the option.
    if (!fs::is_directory(dir, ec)) {
      throw ToolError("--allow-outside " + PathToUtf8(dir) + ": no such folder");
    }
  }
  const json scene = ReadJsonFile(jsonFile);
  fs::path dir = jsonFile.parent_path();
  // A bare file name has no parent path; files it refers to are then looked for in the current
  // folder.
  if (dir.empty()) dir = ".";
  SceneDocument doc = SceneFromJson(scene, dir, PathToUtf8(jsonFile), options.allowOutside);
  std::vector<uint8_t> bytes;
  try {
    // The whole document is built in memory, so a failure here leaves an existing output alone.
    bytes = WriteSceneDocument(doc);
  } catch (const std::exception& e) {
    throw ToolError(PathToUtf8(jsonFile) + ": " + e.what());
  }
  WriteFileAtomically(out, bytes.data(), bytes.size());
}

void DumpCommand(const fs::path& docFile, const fs::path& out, const DumpOptions& options) {
  CheckOutputFile(out);
  RefuseToReplaceInput(docFile, out);
  const fs::path filesDir = DumpFilesFolder(out);
  // Dumping to "a.files" would give the JSON and its folder the same path.
  if (filesDir.filename() == out.filename()) {
    throw ToolError(PathToUtf8(out) +
                    ": a JSON name ending in .files would be the name of the folder for its files");
  }
  // The document may bear the folder's name: dumping "a.files" to "a.json" with `force` would
  // otherwise move the input aside and delete it with the staging folder.
  RefuseToReplaceInput(docFile, filesDir);
  const std::vector<uint8_t> bytes = ReadBinaryFile(docFile);
  SceneDocument doc;
  try {
    doc = ReadSceneDocument(bytes.data(), bytes.size());
  } catch (const FormatError& e) {
    throw ToolError(PathToUtf8(docFile) + ": not a scene document: " + e.what());
  }
  // Whether the files folder there now may go is settled before anything is written.
  const bool replaceOld = MayReplaceFilesFolder(filesDir, options.force);

  // Everything goes into a fresh folder first; the old output stays as it
  // is until the new one is complete.
  const StagingFolder staging(out);
  const fs::path newFiles = staging.path() / "files";
  const fs::path newJson = staging.path() / "json";
  fs::path jsonDir = out.parent_path();
  if (jsonDir.empty()) jsonDir = ".";
  std::vector<std::string> written;
  std::string text;
  try {
    json j = json::object();
    JsonWriteArchive a(j, filesDir, jsonDir);
    // The JSON names the files under `filesDir`, where they will end up, while the bytes go to the
    // staging folder.
    a.WriteFilesInto(newFiles);
    doc.Serialize(a);
    written = a.FilesWritten();
    // Inside the try because dump throws on strings that are not valid UTF-8.
    text = j.dump(2) + "\n";
  } catch (const std::exception& e) {
    throw ToolError(PathToUtf8(docFile) + ": " + e.what());
  }
  // Without blob files there is no list and no new folder; an old folder is still moved aside
  // below and goes away.
  if (!written.empty()) WriteDumpList(newFiles, written, filesDir);
  WriteBytes(newJson, text.data(), text.size(), out);

  // Into place: the old folder aside, the new one in, then the JSON; each
  // step is undone if a later one fails. The old folder goes with the staging.
  std::error_code ec;
  const fs::path aside = staging.path() / "old";
  if (replaceOld) {
    // Frees the name first, since renaming a folder onto one that holds files fails.
    fs::rename(filesDir, aside, ec);
    if (ec) throw ToolError(PathToUtf8(filesDir) + ": cannot replace: " + ec.message());
  }
  const auto restoreOld = [&] {
    // The error that led here is the one reported, so a failure to restore is not allowed to
    // replace it.
    std::error_code ignored;
    if (replaceOld) fs::rename(aside, filesDir, ignored);
  };
  if (!written.empty()) {
    fs::rename(newFiles, filesDir, ec);
    if (ec) {
      restoreOld();
      throw ToolError(PathToUtf8(filesDir) + ": cannot write folder: " + ec.message());
    }
  }
  // The JSON goes last, so the files it names are already in place when it appears.
  fs::rename(newJson, out, ec);
  if (ec) {
    std::error_code ignored;
    // The new folder has to leave before the old one can take the name back; once in the staging
    // folder again, it is removed with it.
    if (!written.empty()) fs::rename(filesDir, newFiles, ignored);
    restoreOld();
    throw ToolError(PathToUtf8(out) + ": cannot write file: " + ec.message());
  }
}

std::string InfoCommand(const fs::path& docFile) {
  const std::vector<uint8_t> bytes = ReadBinaryFile(docFile);
  SceneDocument doc;
  try {
    doc = ReadSceneDocument(bytes.data(), bytes.size());
  } catch (const FormatError& e) {
    throw ToolError(PathToUtf8(docFile) + ": not a scene document: " + e.what());
  }
  std::ostringstream s;
  s << PathToUtf8(docFile) << ": " << bytes.size() << " bytes, banner \"" << ToUtf8(doc.banner)
    << "\"\n";
  const auto& slides = doc.root->slides;
  s << "slides: " << slides.size() << "\n";
  for (size_t i = 0; i < slides.size(); ++i) {
    const auto& slide = slides[i];
    // A slide of an unknown class is held as null and keeps its number in the list.
    if (!slide) {
      s << "  " << i << ": (unknown class)\n";
      continue;
    }
    s << "  " << i << ": \"" << ToUtf8(slide->name.value) << "\" fade in " << slide->fadeIn.value
      << " s, " << slide->duration.value << " s, fade out " << slide->fadeOut.value << " s, light "
      << (slide->light ? ToUtf8(slide->light->ClassName()) : std::string("(none)")) << ", "
      << slide->descriptions.size() << " + " << slide->extraDescriptions.size() << " objects\n";
  }
  s << "music tracks: " << doc.root->music.size() << "\n";
  for (const auto& m : doc.root->music) {
    s << "  \"" << ToUtf8(m->name) << "\" " << m->file.size() << " bytes from \""
      << ToUtf8(m->file.name) << "\"\n";
  }

  SceneSurvey survey;
  // Walks the root only, so the resource lists do not add to the class counts.
  doc.root->Serialize(survey);
  s << "items by class:\n";
  for (const auto& [name, count] : survey.classes) s << "  " << name << ": " << count << "\n";

  const DS_DocResManager& res = *doc.resources;
  s << "resources:\n";
  const auto entries = [&](const char* what, const std::vector<ResourceEntry>& list) {
    for (const auto& e : list) {
      s << "  " << what << " \"" << ToUtf8(e.key.path) << "\" stamp " << e.key.stamp << ": "
        << e.records.size() << " record(s), " << RecordBytes(e.records) << " bytes\n";
    }
  };
  entries("image", res.images);
  entries("file", res.effectFiles);
  for (const auto& t : res.frameTimes) {
    s << "  frame times \"" << ToUtf8(t.key.path) << "\" stamp " << t.key.stamp << ": "
      << t.times.size() << "\n";
  }
  for (const auto& m : res.masks) {
    s << "  mask " << ToUtf8(GuidToString(m.guid)) << " \"" << ToUtf8(m.name)
      << "\": " << m.image.size() << " bytes\n";
  }

  std::set<LinkKey> carried;
  for (const auto& e : res.images) carried.insert(e.key);
  // Both lists count for each link: a key found in either one is carried, whatever the link's use.
  for (const auto& e : res.effectFiles) carried.insert(e.key);
  std::set<std::tuple<ds_string, int64_t, int>> reported;
  std::ostringstream unresolved;
  for (const auto& l : survey.links) {
    const DS_FileLink3 link(l.path, l.stamp);
    if (link.IsEmpty() || carried.count(link.Key())) continue;
    // Reports each path, stamp and use once. A file linked both as image and as mesh gets two
    // lines.
    if (!reported.insert({l.path, l.stamp, static_cast<int>(l.use)}).second) continue;
    unresolved << "  " << UseName(l.use) << " ";
    // The tests run from special to general: whatever is neither a program resource nor in a
    // library is shown as a file.
    if (link.IsOwnResource()) {
      unresolved << "program resource " << l.stamp << "\n";
    } else if (link.IsLibrary()) {
      unresolved << "library \"" << ToUtf8(l.path) << "\" resource " << l.stamp << "\n";
    } else {
      unresolved << "file \"" << ToUtf8(l.path) << "\" stamp " << l.stamp << "\n";
    }
  }
  // Collected apart so that the heading can end in "none" when nothing was found.
  const std::string u = unresolved.str();
  s << "links the document does not carry:" << (u.empty() ? " none\n" : "\n" + u);
  return s.str();
}

std::vector<uint8_t> CompileEffectFile(const fs::path& source) {
  const std::vector<uint8_t> bytes = ReadBinaryFile(source);
  const std::string text(bytes.begin(), bytes.end());
  // The path is passed along as the source's name, which is why the error text is thrown below
  // without a prefix of its own.
  pellucide::fx::CompileResult result = pellucide::fx::CompileEffect(text, PathToUtf8(source));
  if (!result.ok()) {
    std::string errors = result.ErrorText();
    while (!errors.empty() && errors.back() == '\n') errors.pop_back();
    throw ToolError(errors);
  }
  // A member of a local is not moved on return by itself; without the move the bytes would be
  // copied.
  return std::move(result.binary);
}

void FxCommand(const fs::path& source, const fs::path& out) {
  CheckOutputFile(out);
  RefuseToReplaceInput(source, out);
  // Compiled completely before the output is touched, so a source with errors leaves an existing
  // file in place.
  const std::vector<uint8_t> binary = CompileEffectFile(source);
  WriteFileAtomically(out, binary.data(), binary.size());
}
