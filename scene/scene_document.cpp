/*
 * One Serialize order serves both reading and writing, so the two directions stay in step. The
 * loader parses the bytes, builds the resource tables, installs them as the document resource
 * manager and only then hands the scene root to the caller.
 */
#include "scene/scene_document.h"

#include "gfx/scene_services.h"
#include "scene/doc_resource_cache.h"

void SceneDocument::Serialize(ItemArchive& a) {
  a.String("banner", banner);
  a.Section("root", *root);
  a.Section("resources", *resources);
}

SceneDocument ReadSceneDocument(const uint8_t* data, size_t size) {
  ResourceBuffer buf(data, size);
  DocumentReader reader(buf);
  ArchiveLoader a(reader);
  SceneDocument doc;
  doc.Serialize(a);
  return doc;
}

std::vector<uint8_t> WriteSceneDocument(SceneDocument& doc) {
  DS_IOF_W writer;
  ArchiveSaver a(writer);
  doc.Serialize(a);
  return writer.TakeBytes();
}

std::unique_ptr<DS_SlideShow_Light> LoadSceneDocument(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) throw FormatError("the scene document is empty");
  SceneDocument doc = ReadSceneDocument(data, size);
  auto resources = std::make_unique<DocResourceCache>();
  // The tables are filled before the cache is installed, so when BuildTables throws, the previous
  // manager stays in place.
  resources->BuildTables(*doc.resources);
  SetDocResManager(std::move(resources));
  return std::move(doc.root);
}

std::unique_ptr<DS_SlideShow_Light> LoadSceneDocument() {
  ModuleResources* modules = TheModuleResources();
  // Having no module resources ends in the same FormatError as a missing resource.
  const auto bytes = modules ? modules->Find(u"", ResourceType::DDS, kSceneResourceId)
                             : std::optional<ResourceBytes>();
  if (!bytes) throw FormatError("the program carries no scene document");
  return LoadSceneDocument(bytes->data, bytes->size);
}
