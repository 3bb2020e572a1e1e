/*
 * Reads and writes a whole scene document through one Serialize, so loading and saving share one
 * field order: banner, root, then resources.
 */
#include "doc/scene_document.h"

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
