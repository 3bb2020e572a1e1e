/*
 * Maps stored items to and from JSON by walking a tree in step with the calls an item makes for
 * its fields. Both archives keep a stack of open containers: Begin calls push, End calls pop, and
 * a field call works on the top, so the two must balance. The reader fetches values through Value,
 * checks type and range, and throws with the path built up so far; the writer fills the place that
 * Slot returns. File bytes take a side route: the reader resolves names through SceneFile, while
 * the writer puts numbered files on disk and records their paths.
 */
#include "tools/scene/json_archive.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string_view>

#include "common/ds_string.h"

using json = nlohmann::ordered_json;

// Stands in for a group that is left out, so that its fields are looked up as usual and found
// absent. Frames keep a pointer to it, so it must outlive them.
const json JsonReadArchive::kEmptyObject = json::object();

namespace {

// Paths in messages grow from the root: Child turns "$" and "size" into "$.size", and Element
// turns "$.items" and 2 into "$.items[2]".
std::string Child(const std::string& path, const char* name) { return path + "." + name; }

std::string Element(const std::string& path, size_t i) {
  return path + "[" + std::to_string(i) + "]";
}

const char* TypeName(const json& v) { return v.type_name(); }

// True when `file` is `dir` or lies below it; both are resolved paths.
bool IsWithin(const std::filesystem::path& file, const std::filesystem::path& dir) {
  // Compares whole path components, not characters, so /a/bc is not taken as lying below /a/b:
  // "bc" differs from "b".
  auto f = file.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++f) {
    if (d->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return true;
}

void TrimTrailingDotsAndSpaces(std::string& s) {
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
}

}  // namespace

std::filesystem::path PathFromUtf8(const std::string& s) {
  // Going through char8_t makes the path constructor decode UTF-8; a plain char string would be
  // read in the system's narrow encoding, which on Windows need not be UTF-8.
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

std::string PathToUtf8(const std::filesystem::path& p) {
  // The generic form separates with '/', so the same path gives the same JSON text on Windows and
  // Linux.
  const std::u8string u = p.generic_u8string();
  return std::string(u.begin(), u.end());
}

bool IsWindowsDeviceName(std::string_view name) {
  // Windows matches the part before the first dot, trailing spaces ignored.
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  // Upper-casing touches ASCII letters alone, so the result does not depend on the locale and
  // multi-byte characters stay intact.
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
      stem == "CONOUT$") {
    return true;
  }
  if (stem.size() < 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0)) {
    return false;
  }
  // After COM or LPT there must be one digit or a superscript 1, 2 or 3, which takes two bytes in
  // UTF-8. COM1 matches; COM10 leaves "10" and does not.
  const std::string_view digit = std::string_view(stem).substr(3);
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" ||
         digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

std::string SafeFileName(std::string_view storedName) {
  // Well-formed UTF-8 first, so a cut below never splits a character.
  const std::string utf8 = ToUtf8(FromUtf8(storedName));
  std::string_view base = utf8;
  // Both separators count on every system: "a\b/c:d.txt" is cut to "c:d.txt", which the loop below
  // turns into "c_d.txt".
  if (const size_t cut = base.find_last_of("/\\"); cut != std::string_view::npos) {
    base = base.substr(cut + 1);
  }
  std::string name;
  name.reserve(base.size());
  for (const char c : base) {
    // Plain char may be signed; bytes from 0x80 up would then be negative, pass the test for
    // control characters and be replaced.
    const auto u = static_cast<unsigned char>(c);
    const bool refused =
        u < 0x20 || u == 0x7F || std::string_view("*?<>|\":").find(c) != std::string_view::npos;
    name += refused ? '_' : c;
  }
  // The names "." and ".." become empty here and so end up as "data.bin" below.
  TrimTrailingDotsAndSpaces(name);
  // One byte is kept back for the '_' that a device name gets.
  constexpr size_t kLimit = kMaxSafeNameBytes - 1;
  if (name.size() > kLimit) {
    std::string ext;
    // A tail of up to 16 bytes, dot included, counts as the extension and survives the cut. A
    // longer one is cut like ordinary text.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && name.size() - dot <= 16) {
      ext = name.substr(dot);
    }
    // With ".png", keep starts at 95 - 4 = 91. It then moves back while the byte at the cut is a
    // UTF-8 continuation byte, so a character that straddles the limit is dropped whole.
    size_t keep = kLimit - ext.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
    // The cut may have left a dot or space at the end. With an extension to follow, that character
    // is not last and may stay.
    if (ext.empty()) TrimTrailingDotsAndSpaces(name);
    name += ext;
  }
  if (name.empty()) name = "data.bin";
  // Tested on the finished name, after the steps that can change it: aux.h becomes _aux.h, still
  // within the limit thanks to the byte kept back.
  if (IsWindowsDeviceName(name)) name.insert(0, "_");
  return name;
}

json FloatToJson(float v) {
  // JSON has no numbers for these values. JsonReadArchive::Float accepts exactly these three
  // spellings.
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // The shortest decimal that reads back as the same float, so 0.13f shows as 0.13.
  char text[32];
  // to_chars writes no terminator, and strtod needs one, so it is added at the end pointer.
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  *end = '\0';
  const double shortest = std::strtod(text, nullptr);
  // Widening 0.13f directly gives 0.1299999952..., while strtod gives the double nearest to 0.13.
  // The cast back guards this: if strtod stops at the '.', as in a locale with a decimal comma,
  // the exact widened value is used instead.
  return static_cast<float>(shortest) == v ? shortest : static_cast<double>(v);
}

// ---------------------------------------------------------------- reading

JsonReadArchive::JsonReadArchive(const json& root, std::filesystem::path baseDir,
                                 std::string rootPath)
    : ItemArchive(true), baseDir_(std::move(baseDir)) {
  if (!root.is_object()) {
    throw SceneJsonError(rootPath + ": expected an object, found " + TypeName(root));
  }
  // The frame points into `root` without copying it, so the caller's JSON must stay alive and
  // unchanged for as long as the archive reads.
  stack_.push_back({&root, std::move(rootPath)});
}

void JsonReadArchive::AllowFilesUnder(const std::filesystem::path& dir) {
  std::error_code ec;
  // Stored resolved because SceneFile compares resolved paths component by component. The list is
  // consulted at the time a file is named, so folders must be added before that field is read.
  std::filesystem::path real = std::filesystem::canonical(dir, ec);
  if (ec || !std::filesystem::is_directory(real, ec)) {
    throw SceneJsonError("'" + PathToUtf8(dir) + "' is not a folder");
  }
  extraAllowed_.push_back(std::move(real));
}

std::filesystem::path JsonReadArchive::SceneFile(const std::string& name, const std::string& path) {
  namespace fs = std::filesystem;
  // An absolute `name` replaces baseDir_ here, and `..` can climb out of it, so the check below
  // judges the resolved result and not the text.
  const fs::path file = baseDir_ / PathFromUtf8(name);
  const std::string shown = "'" + PathToUtf8(file) + "'";
  std::error_code ec;
  const fs::file_status st = fs::status(file, ec);
  // Tested before `ec`, so that a missing file gets this plain message whatever `ec` holds.
  if (st.type() == fs::file_type::not_found)
    Fail(path, "cannot read file " + shown + ": no such file");
  if (ec) Fail(path, "cannot read file " + shown + ": " + ec.message());
  if (fs::is_directory(st)) Fail(path, shown + " is a folder, not a file");
  // Opening a pipe or a device could block or never reach an end, so these are refused before any
  // read.
  if (!fs::is_regular_file(st)) Fail(path, shown + " is not a regular file");
  const fs::path real = fs::canonical(file, ec);
  if (ec) Fail(path, "cannot read file " + shown + ": " + ec.message());
  const fs::path base = fs::canonical(baseDir_, ec);
  // A base folder that cannot be resolved admits nothing, which leaves the decision to the extra
  // folders.
  if (!ec && IsWithin(real, base)) return file;
  for (const fs::path& dir : extraAllowed_) {
    if (IsWithin(real, dir)) return file;
  }
  // `ec` still tells whether the base folder was resolved; if not, the message shows it as it was
  // given.
  Fail(path, shown + " lies outside the scene's folder '" + PathToUtf8(ec ? baseDir_ : base) +
                 "' (--allow-outside FOLDER lets a scene name files under FOLDER)");
}

void JsonReadArchive::Fail(const std::string& path, const std::string& what) const {
  throw SceneJsonError(path + ": " + what);
}

const json* JsonReadArchive::Value(const char* name, std::string& path) {
  Frame& f = stack_.back();
  if (name == nullptr) {
    // Elements are handed out in order and each call with a null name uses one up, so a caller
    // must make a single call per element.
    if (!f.node->is_array()) Fail(f.path, "expected a list");
    if (f.next >= f.node->size()) Fail(f.path, "list ends early");
    path = Element(f.path, f.next);
    return &(*f.node)[f.next++];
  }
  path = Child(f.path, name);
  // A field that holds JSON null is found, not absent, so it goes on to the caller's own checks.
  const auto it = f.node->find(name);
  return it == f.node->end() ? nullptr : &*it;
}

void JsonReadArchive::Word32(const char* name, Word word, uint32_t& bits, bool isSigned) {
  std::string path;
  const json* v = Value(name, path);
  // Leaving `bits` untouched is what keeps the item's default. The other field readers return
  // early for the same reason.
  if (!v) return;
  int64_t n = 0;
  if (v->is_string()) {
    // Hex text, handy for colours: "0x00FFFFFF".
    const std::string text = v->get<std::string>();
    size_t used = 0;
    try {
      // Base 0 takes the base from the prefix: "0x10" is 16, "10" is 10 and "010" is 8. `used`
      // must cover the whole text, so "12px" stops at 2 of 4 characters and is refused.
      n = static_cast<int64_t>(std::stoull(text, &used, 0));
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != text.size()) Fail(path, "expected a number, found \"" + text + "\"");
  } else if (v->is_number_integer()) {
    n = v->is_number_unsigned() ? static_cast<int64_t>(v->get<uint64_t>()) : v->get<int64_t>();
    // Checked on the unsigned value because the cast above can wrap: 18446744073709551615 would
    // become -1 and pass as a signed number.
    if (v->is_number_unsigned() && v->get<uint64_t>() > std::numeric_limits<uint32_t>::max()) {
      Fail(path, "value " + v->dump() + " is out of range");
    }
  } else if (v->is_boolean()) {
    n = v->get<bool>() ? 1 : 0;
  } else {
    Fail(path, std::string("expected an integer, found ") + TypeName(*v));
  }
  const bool fitsSigned =
      n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
  const bool fitsUnsigned = n >= 0 && n <= std::numeric_limits<uint32_t>::max();
  // Text may give a signed field its raw bits: "0xFF000000" is 4278190080, above the signed
  // maximum, yet it is accepted and stored as -16777216. The same value written as a JSON number
  // is refused.
  if (isSigned ? !fitsSigned && !(v->is_string() && fitsUnsigned) : !fitsUnsigned) {
    Fail(path, "value " + std::to_string(n) + " is out of range for " +
                   (isSigned ? "a signed" : "an unsigned") + " 32-bit " +
                   (word == Word::Int    ? "int"
                    : word == Word::UInt ? "uint"
                                         : "dword"));
  }
  bits = static_cast<uint32_t>(n);
}

void JsonReadArchive::Float(const char* name, float& out) {
  std::string path;
  const json* v = Value(name, path);
  if (!v) return;
  if (v->is_number()) {
    const double d = v->get<double>();
    // A double such as 1e39 has no float counterpart, and converting it would be undefined, so the
    // range is tested before the cast.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) {
      Fail(path, "value " + v->dump() + " is out of range for a float");
    }
    out = static_cast<float>(d);
  } else if (v->is_string() && (*v == "nan" || *v == "inf" || *v == "-inf")) {
    out = *v == "nan"   ? std::numeric_limits<float>::quiet_NaN()
          : *v == "inf" ? std::numeric_limits<float>::infinity()
                        : -std::numeric_limits<float>::infinity();
  } else {
    Fail(path, std::string("expected a number, found ") + TypeName(*v));
  }
}

void JsonReadArchive::Byte(const char* name, Word word, uint8_t& out) {
  std::string path;
  const json* v = Value(name, path);
  if (!v) return;
  if (word == Word::Bool) {
    if (v->is_boolean()) {
      out = v->get<bool>() ? 1 : 0;
    } else if (v->is_number_integer() && (*v == 0 || *v == 1)) {
      out = static_cast<uint8_t>(v->get<int>());
    } else {
      Fail(path, std::string("expected true or false, found ") + v->dump());
    }
    return;
  }
  if (!v->is_number_integer() || v->get<int64_t>() < 0 || v->get<int64_t>() > 255) {
    Fail(path, "expected a byte (0 to 255), found " + v->dump());
  }
  out = static_cast<uint8_t>(v->get<int>());
}

void JsonReadArchive::Int64(const char* name, int64_t& out) {
  std::string path;
  const json* v = Value(name, path);
  if (!v) return;
  // Values above 9223372036854775807 are held as unsigned and would turn negative in the read
  // below.
  if (!v->is_number_integer() ||
      (v->is_number_unsigned() &&
       v->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))) {
    Fail(path, "expected a 64-bit integer, found " + v->dump());
  }
  out = v->get<int64_t>();
}

void JsonReadArchive::String(const char* name, ds_string& out) {
  std::string path;
  const json* v = Value(name, path);
  if (!v) return;
  if (!v->is_string()) Fail(path, std::string("expected a string, found ") + TypeName(*v));
  out = FromUtf8(v->get<std::string>());
}

void JsonReadArchive::ReadFileBytes(const json& v, const std::string& path, ::Blob& blob) {
  if (!v.is_object()) Fail(path, std::string("expected an object, found ") + TypeName(v));
  if (auto it = v.find("name"); it != v.end()) {
    if (!it->is_string()) Fail(Child(path, "name"), "expected a string");
    blob.name = FromUtf8(it->get<std::string>());
  }
  auto it = v.find("file");
  // No file means empty contents, even if the blob held bytes before; its name is left as set
  // above.
  if (it == v.end() || it->is_null()) {
    blob.data.clear();
    return;
  }
  if (!it->is_string()) Fail(Child(path, "file"), "expected a file path");
  const std::filesystem::path file = SceneFile(it->get<std::string>(), Child(path, "file"));
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(Child(path, "file"), "cannot read file '" + PathToUtf8(file) + "'");
  blob.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) Fail(Child(path, "file"), "cannot read file '" + PathToUtf8(file) + "'");
  if (blob.data.size() > std::numeric_limits<uint32_t>::max()) {
    Fail(Child(path, "file"), "file '" + PathToUtf8(file) + "' is larger than 4 GiB");
  }
  // The file's path serves as the name when there is no other. An explicit "name": "" is
  // respected, which is why the key itself is looked up as well.
  if (blob.name.empty() && v.find("name") == v.end()) blob.name = FromUtf8(it->get<std::string>());
}

void JsonReadArchive::Blob(const char* name, ::Blob& out) {
  std::string path;
  const json* v = Value(name, path);
  if (!v) return;
  ReadFileBytes(*v, path, out);
}

void JsonReadArchive::FileRecord(const char* name, ::FileRecord& out) {
  std::string path;
  const json* v = Value(name, path);
  if (!v) return;
  ReadFileBytes(*v, path, out);
  // Word32 and String look in the top frame, so the record's own object is opened for "kind" and
  // "tag". `kind` starts from the current value, which survives if the key is absent.
  stack_.push_back({v, path});
  uint32_t kind = static_cast<uint32_t>(out.kind);
  Word32("kind", Word::Int, kind, true);
  out.kind = static_cast<int32_t>(kind);
  String("tag", out.tag);
  stack_.pop_back();
}

void JsonReadArchive::FileLink(const char* name, ds_string& path, int64_t& stamp, LinkUse use) {
  std::string at;
  const json* v = Value(name, at);
  if (!v) return;
  if (!v->is_object()) Fail(at, std::string("expected a file link, found ") + TypeName(*v));
  stack_.push_back({v, at});
  const bool fx = v->contains("fx");
  const bool single = v->contains("file") || fx;
  const bool frames = v->contains("frames");
  if (fx && use != LinkUse::Effect) Fail(at + ".fx", "only effect links can name an effect source");
  if (fx && v->contains("file")) Fail(at, "a link names either \"file\" or \"fx\", not both");
  if (single || frames) {
    // An embedded file is its own link: its path unless the JSON names one.
    path.clear();
    stamp = 0;
  }
  // Read after the reset, so a path or stamp given in the JSON wins over the cleared values.
  String("path", path);
  Int64("stamp", stamp);
  if (single || frames) {
    if (!embedded_) Fail(at, "files can be embedded only when building a document");
    if (single && frames) Fail(at, "a link names either \"file\" or \"frames\", not both");
    EmbeddedFile e;
    e.use = use;
    e.jsonPath = at;
    if (fx) {
      const json& src = (*v)["fx"];
      if (!src.is_string()) Fail(at + ".fx", "expected the path of an effect source");
      if (!compileEffect_)
        Fail(at + ".fx", "effects can be compiled only when building a document");
      ::FileRecord& rec = e.records.emplace_back();
      const std::string file = src.get<std::string>();
      const std::filesystem::path source = SceneFile(file, at + ".fx");
      // Compiler errors know nothing of the JSON, so they are thrown again with the link's path in
      // front. SceneFile stays outside the try, as its errors already carry that path.
      try {
        rec.data = compileEffect_(source);
      } catch (const std::exception& err) {
        Fail(at + ".fx", err.what());
      }
      rec.name = FromUtf8(file);
    } else if (single) {
      ::FileRecord& rec = e.records.emplace_back();
      ReadFileBytes(*v, at, rec);
      if (!v->contains("name")) rec.name = FromUtf8((*v)["file"].get<std::string>());
    } else {
      const json& list = (*v)["frames"];
      // An empty list is refused because the first record supplies the default link path below.
      if (!list.is_array() || list.empty()) Fail(at + ".frames", "expected a list of frames");
      for (size_t i = 0; i < list.size(); ++i) {
        const std::string fp = Element(at + ".frames", i);
        const json& frame = list[i];
        ::FileRecord& rec = e.records.emplace_back();
        ReadFileBytes(frame, fp, rec);
        if (!frame.contains("file")) Fail(fp, "a frame needs its \"file\"");
        if (!frame.contains("name")) rec.name = FromUtf8(frame["file"].get<std::string>());
        // Opened just to let Float find "duration". A frame without one lasts 0.1 seconds, so
        // durations stays parallel to records.
        stack_.push_back({&frame, fp});
        float seconds = 0.1f;
        Float("duration", seconds);
        stack_.pop_back();
        e.durations.push_back(seconds);
      }
    }
    // The key is built once `path` and `stamp` are final, so the item's link and the embedded file
    // agree on it.
    if (path.empty()) path = e.records.front().name;
    e.key = LinkKey{path, stamp};
    embedded_->push_back(std::move(e));
  }
  stack_.pop_back();
}

void JsonReadArchive::BeginGroup(const char* name) {
  std::string path;
  const json* v = Value(name, path);
  // The frame is pushed even for an absent group, so that EndGroup has something to pop.
  if (!v) v = &kEmptyObject;
  if (!v->is_object()) Fail(path, std::string("expected an object, found ") + TypeName(*v));
  stack_.push_back({v, path});
}

void JsonReadArchive::EndGroup() { stack_.pop_back(); }

size_t JsonReadArchive::BeginList(const char* name, size_t count, size_t) {
  std::string path;
  const json* v = Value(name, path);
  if (!v) {
    // Left out: an empty list.
    static const json kEmptyArray = json::array();
    // The caller's `count` is ignored, so a list left out ends up with no elements and does not
    // keep a default length.
    stack_.push_back({&kEmptyArray, path});
    (void)count;
    return 0;
  }
  if (!v->is_array()) Fail(path, std::string("expected a list, found ") + TypeName(*v));
  stack_.push_back({v, path});
  return v->size();
}

void JsonReadArchive::EndList() { stack_.pop_back(); }

int32_t JsonReadArchive::BeginSection(const char* name, ds_string& className, int32_t version) {
  BeginGroup(name);
  // The reference holds because nothing is pushed before its last use. `className` keeps the
  // caller's value unless "class" is present.
  const Frame& f = stack_.back();
  if (auto it = f.node->find("class"); it != f.node->end()) {
    if (!it->is_string()) Fail(Child(f.path, "class"), "expected a class name");
    className = FromUtf8(it->get<std::string>());
  }
  return ItemVersion(version);
}

void JsonReadArchive::EndSection() { EndGroup(); }

int32_t JsonReadArchive::BeginObject(const char* name, ds_string& className, int32_t version) {
  BeginGroup(name);
  const Frame& f = stack_.back();
  const auto it = f.node->find("class");
  // An object that is left out altogether also fails here, since BeginGroup put the empty object
  // on the stack.
  if (it == f.node->end() || !it->is_string()) Fail(f.path, "an item needs its \"class\"");
  className = FromUtf8(it->get<std::string>());
  return ItemVersion(version);
}

void JsonReadArchive::EndObject() { EndGroup(); }

int32_t JsonReadArchive::ItemVersion(int32_t current) {
  std::string path;
  // Seeded with `current`, which Word32 leaves alone when "version" is absent. The item's own
  // frame must be on top.
  uint32_t bits = static_cast<uint32_t>(current);
  Word32("version", Word::Int, bits, true);
  return static_cast<int32_t>(bits);
}

void JsonReadArchive::UnknownClass(const char*, ds_string_view className) {
  Fail(stack_.back().path, "unknown class \"" + ToUtf8(className) + "\"");
}

// ---------------------------------------------------------------- writing

JsonWriteArchive::JsonWriteArchive(json& root, std::filesystem::path filesDir,
                                   std::filesystem::path relativeTo)
    : ItemArchive(false), filesDir_(std::move(filesDir)), relativeTo_(std::move(relativeTo)) {
  // An existing object keeps its keys, and fields are added to it; anything else is replaced.
  if (!root.is_object()) root = json::object();
  stack_.push_back(&root);
}

json& JsonWriteArchive::Slot(const char* name) {
  json& top = *stack_.back();
  // Adding a key or element can move its siblings in memory, so the returned reference is good
  // until the next addition to the same container. The stack stays valid because it holds
  // ancestors of the top, and additions go to the top alone.
  if (name == nullptr) {
    top.push_back(nullptr);
    return top.back();
  }
  return top[name];
}

void JsonWriteArchive::Word32(const char* name, Word, uint32_t& bits, bool isSigned) {
  // The same bits read differently by sign: 0xFFFFFFFF is written as -1 if signed and as
  // 4294967295 if not.
  if (isSigned) {
    Slot(name) = static_cast<int32_t>(bits);
  } else {
    Slot(name) = bits;
  }
}

void JsonWriteArchive::Float(const char* name, float& v) { Slot(name) = FloatToJson(v); }

void JsonWriteArchive::Byte(const char* name, Word word, uint8_t& v) {
  if (word == Word::Bool) {
    // Any nonzero byte becomes true, so a stored 2 reads back as 1.
    Slot(name) = v != 0;
  } else {
    Slot(name) = v;
  }
}

void JsonWriteArchive::Int64(const char* name, int64_t& v) { Slot(name) = v; }

void JsonWriteArchive::String(const char* name, ds_string& v) { Slot(name) = ToUtf8(v); }

std::string JsonWriteArchive::WriteFileBytes(const ::Blob& blob) {
  namespace fs = std::filesystem;
  // The number keeps names unique, even where case does not count; the
  // stored name after it keeps dumps readable.
  const std::string fileName =
      std::to_string(written_.size()) + "_" + SafeFileName(ToUtf8(blob.name));
  // `named` is where the JSON says the file is, while `dir` is where it is written now. They
  // differ once WriteFilesInto has been called.
  const fs::path named = filesDir_ / PathFromUtf8(fileName);
  const fs::path& dir = writeDir_.empty() ? filesDir_ : writeDir_;
  std::error_code ec;
  // The return value is also false for a folder that already exists, so `ec` is what tells
  // failure.
  fs::create_directories(dir, ec);
  if (ec)
    throw SceneJsonError("cannot make folder '" + PathToUtf8(filesDir_) + "': " + ec.message());
  std::ofstream out(dir / PathFromUtf8(fileName), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(blob.data.data()),
            static_cast<std::streamsize>(blob.data.size()));
  // Closing flushes the buffer, so a full disk may show up only here; the stream is tested
  // afterwards.
  out.close();
  if (!out) throw SceneJsonError("cannot write file '" + PathToUtf8(named) + "'");
  // Recorded after success. The list's size is also the next file's number, so entries must not be
  // removed.
  written_.push_back(fileName);
  // With "out/s.files" and "out" this gives "s.files/0_wood.png". It is empty when one path is
  // absolute and the other relative; then the file system is asked, and failing that the full path
  // is used.
  fs::path relative = named.lexically_relative(relativeTo_);
  if (relative.empty()) relative = fs::relative(named, relativeTo_, ec);
  return PathToUtf8(relative.empty() ? named : relative);
}

void JsonWriteArchive::Blob(const char* name, ::Blob& v) {
  json& slot = Slot(name);
  slot = json::object();
  slot["name"] = ToUtf8(v.name);
  // Empty contents write no file and no "file" key, which the reader takes as empty again.
  if (!v.data.empty()) slot["file"] = WriteFileBytes(v);
}

void JsonWriteArchive::FileRecord(const char* name, ::FileRecord& v) {
  json& slot = Slot(name);
  slot = json::object();
  slot["kind"] = v.kind;
  slot["tag"] = ToUtf8(v.tag);
  slot["name"] = ToUtf8(v.name);
  if (!v.data.empty()) slot["file"] = WriteFileBytes(v);
}

void JsonWriteArchive::BeginGroup(const char* name) {
  json& slot = Slot(name);
  slot = json::object();
  stack_.push_back(&slot);
}

void JsonWriteArchive::EndGroup() { stack_.pop_back(); }

size_t JsonWriteArchive::BeginList(const char* name, size_t count, size_t) {
  json& slot = Slot(name);
  slot = json::array();
  stack_.push_back(&slot);
  // Writing, the caller's count stands; reading, the JSON's own length is returned instead.
  return count;
}

void JsonWriteArchive::EndList() { stack_.pop_back(); }

int32_t JsonWriteArchive::BeginSection(const char* name, ds_string&, int32_t version) {
  BeginGroup(name);
  (*stack_.back())["version"] = version;
  // Writing the version out ties the fields to it; without the key, a reader would assume its
  // current version.
  return version;
}

void JsonWriteArchive::EndSection() { EndGroup(); }

int32_t JsonWriteArchive::BeginObject(const char* name, ds_string& className, int32_t version) {
  BeginGroup(name);
  (*stack_.back())["class"] = ToUtf8(className);
  (*stack_.back())["version"] = version;
  return version;
}

void JsonWriteArchive::EndObject() { EndGroup(); }

// In a list the null still fills a position, so later elements keep their index.
void JsonWriteArchive::NullObject(const char* name) { Slot(name) = nullptr; }
