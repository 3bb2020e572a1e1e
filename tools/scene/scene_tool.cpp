#include "tools/scene/scene_tool.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tools/fx/effect_compiler.h"
#include "tools/scene/json_archive.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Adds the files that links named for embedding to the resource lists,
// unless the lists already carry that link.
void AddEmbeddedFiles(DS_DocResManager& res, std::vector<EmbeddedFile>& files,
                      const std::string& source) {
  std::set<LinkKey> images, others, times;
  for (const auto& e : res.images) images.insert(e.key);
  for (const auto& e : res.effectFiles) others.insert(e.key);
  for (const auto& e : res.frameTimes) times.insert(e.key);
  std::map<LinkKey, const EmbeddedFile*> seen;
  for (EmbeddedFile& f : files) {
    if (auto it = seen.find(f.key); it != seen.end()) {
      if (it->second->records != f.records) {
        throw ToolError(source + ": " + f.jsonPath + ": the link \"" + ToUtf8(f.key.path) +
                        "\" (stamp " + std::to_string(f.key.stamp) +
                        ") already names other bytes at " + it->second->jsonPath);
      }
      continue;
    }
    seen[f.key] = &f;
    // Pictures go into the image list, whose entries become textures; meshes,
    // sounds and effects into the effect list, which only carries bytes.
    const bool image = f.use == LinkUse::Image;
    std::set<LinkKey>& carried = image ? images : others;
    if (!carried.insert(f.key).second) continue;
    auto& list = image ? res.images : res.effectFiles;
    list.push_back(ResourceEntry{f.key, f.records});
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
  std::vector<Link> links;

  void Word32(const char*, Word, uint32_t&, bool) override {}
  void Float(const char*, float&) override {}
  void Byte(const char*, Word, uint8_t&) override {}
  void Int64(const char*, int64_t&) override {}
  void String(const char*, ds_string&) override {}
  void Blob(const char*, ::Blob&) override {}
  void FileRecord(const char*, ::FileRecord&) override {}
  size_t BeginList(const char*, size_t count, size_t) override { return count; }
  int32_t BeginSection(const char*, ds_string&, int32_t version) override { return version; }
  int32_t BeginObject(const char*, ds_string& className, int32_t version) override {
    ++classes[ToUtf8(className)];
    return version;
  }
  void FileLink(const char*, ds_string& path, int64_t& stamp, LinkUse use) override {
    links.push_back({path, stamp, use});
  }

 protected:
  void NullObject(const char*) override { ++classes["(unknown class)"]; }
};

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
  return "file";
}

size_t RecordBytes(const std::vector<FileRecord>& records) {
  size_t n = 0;
  for (const auto& r : records) n += r.data.size();
  return n;
}

}  // namespace

json ReadJsonFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ToolError(file.string() + ": cannot read file");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    return json::parse(text);
  } catch (const json::parse_error& e) {
    // Turn the byte offset into a line and column.
    const size_t at = std::min<size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
    const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + at, '\n'));
    const size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t column = lineStart == std::string::npos ? at + 1 : at - lineStart;
    std::string what = e.what();
    if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
    throw ToolError(file.string() + ":" + std::to_string(line) + ":" + std::to_string(column) +
                    ": " + what);
  }
}

std::vector<uint8_t> ReadBinaryFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ToolError(file.string() + ": cannot read file");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) throw ToolError(file.string() + ": cannot read file");
  return bytes;
}

void WriteFileAtomically(const fs::path& file, const void* data, size_t size) {
  fs::path temp = file;
  temp += ".partial";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw ToolError(file.string() + ": cannot write file");
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      throw ToolError(file.string() + ": cannot write file");
    }
  }
  std::error_code ec;
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw ToolError(file.string() + ": cannot write file");
  }
}

SceneDocument SceneFromJson(const json& scene, const fs::path& jsonDir, const std::string& source) {
  SceneDocument doc;
  std::vector<EmbeddedFile> embedded;
  try {
    JsonReadArchive a(scene, jsonDir);
    a.CollectEmbeddedFiles(&embedded);
    a.SetEffectCompiler([](const fs::path& file) { return CompileEffectFile(file); });
    doc.Serialize(a);
  } catch (const SceneJsonError& e) {
    throw ToolError(source + ": " + e.what());
  }
  AddEmbeddedFiles(*doc.resources, embedded, source);
  return doc;
}

json SceneToJson(SceneDocument& doc, const fs::path& filesDir, const fs::path& jsonDir) {
  json out = json::object();
  JsonWriteArchive a(out, filesDir, jsonDir);
  doc.Serialize(a);
  return out;
}

void BuildCommand(const fs::path& jsonFile, const fs::path& out) {
  const json scene = ReadJsonFile(jsonFile);
  fs::path dir = jsonFile.parent_path();
  if (dir.empty()) dir = ".";
  SceneDocument doc = SceneFromJson(scene, dir, jsonFile.string());
  std::vector<uint8_t> bytes;
  try {
    bytes = WriteSceneDocument(doc);
  } catch (const std::exception& e) {
    throw ToolError(jsonFile.string() + ": " + e.what());
  }
  WriteFileAtomically(out, bytes.data(), bytes.size());
}

void DumpCommand(const fs::path& docFile, const fs::path& out) {
  const std::vector<uint8_t> bytes = ReadBinaryFile(docFile);
  SceneDocument doc;
  try {
    doc = ReadSceneDocument(bytes.data(), bytes.size());
  } catch (const FormatError& e) {
    throw ToolError(docFile.string() + ": not a scene document: " + e.what());
  }
  fs::path jsonDir = out.parent_path();
  if (jsonDir.empty()) jsonDir = ".";
  fs::path filesDir = out;
  filesDir.replace_extension(".files");
  std::error_code ec;
  fs::remove_all(filesDir, ec);
  json j;
  try {
    j = SceneToJson(doc, filesDir, jsonDir);
  } catch (const std::exception& e) {
    throw ToolError(docFile.string() + ": " + e.what());
  }
  const std::string text = j.dump(2) + "\n";
  WriteFileAtomically(out, text.data(), text.size());
}

std::string InfoCommand(const fs::path& docFile) {
  const std::vector<uint8_t> bytes = ReadBinaryFile(docFile);
  SceneDocument doc;
  try {
    doc = ReadSceneDocument(bytes.data(), bytes.size());
  } catch (const FormatError& e) {
    throw ToolError(docFile.string() + ": not a scene document: " + e.what());
  }
  std::ostringstream s;
  s << docFile.string() << ": " << bytes.size() << " bytes, banner \"" << ToUtf8(doc.banner)
    << "\"\n";
  const auto& slides = doc.root->slides;
  s << "slides: " << slides.size() << "\n";
  for (size_t i = 0; i < slides.size(); ++i) {
    const auto& slide = slides[i];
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
  for (const auto& e : res.effectFiles) carried.insert(e.key);
  std::set<std::tuple<ds_string, int64_t, int>> reported;
  std::ostringstream unresolved;
  for (const auto& l : survey.links) {
    const DS_FileLink3 link(l.path, l.stamp);
    if (link.IsEmpty() || carried.count(link.Key())) continue;
    if (!reported.insert({l.path, l.stamp, static_cast<int>(l.use)}).second) continue;
    unresolved << "  " << UseName(l.use) << " ";
    if (link.IsOwnResource()) {
      unresolved << "program resource " << l.stamp << "\n";
    } else if (link.IsLibrary()) {
      unresolved << "library \"" << ToUtf8(l.path) << "\" resource " << l.stamp << "\n";
    } else {
      unresolved << "file \"" << ToUtf8(l.path) << "\" stamp " << l.stamp << "\n";
    }
  }
  const std::string u = unresolved.str();
  s << "links the document does not carry:" << (u.empty() ? " none\n" : "\n" + u);
  return s.str();
}

std::vector<uint8_t> CompileEffectFile(const fs::path& source) {
  const std::vector<uint8_t> bytes = ReadBinaryFile(source);
  const std::string text(bytes.begin(), bytes.end());
  pellucide::fx::CompileResult result = pellucide::fx::CompileEffect(text, source.string());
  if (!result.ok()) {
    std::string errors = result.ErrorText();
    while (!errors.empty() && errors.back() == '\n') errors.pop_back();
    throw ToolError(errors);
  }
  return std::move(result.binary);
}

void FxCommand(const fs::path& source, const fs::path& out) {
  const std::vector<uint8_t> binary = CompileEffectFile(source);
  WriteFileAtomically(out, binary.data(), binary.size());
}
