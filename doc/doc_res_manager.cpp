/*
 * Walks the stored resource lists in one fixed order for loading and saving. Newer lists stand at
 * the end, so an older version simply returns early and leaves them untouched.
 */
#include "doc/doc_res_manager.h"

namespace {

// Smallest stored sizes, used to bound counts read from a document.
constexpr size_t kMinStringBytes = 4;
// An empty string takes 4 bytes (marker and length), so a key takes at least 12 with its stamp. A
// minimum set too high would reject valid documents.
constexpr size_t kMinKeyBytes = kMinStringBytes + 8;
constexpr size_t kMinRecordBytes = 4 + kMinStringBytes + 4 + kMinStringBytes;

void Key(ItemArchive& a, LinkKey& key) {
  a.String("path", key.path);
  a.Int64("stamp", key.stamp);
}

void Entries(ItemArchive& a, const char* name, std::vector<ResourceEntry>& entries) {
  a.List(name, entries, kMinKeyBytes + 4, [&](ResourceEntry& e) {
    a.BeginGroup(nullptr);
    Key(a, e.key);
    a.List("records", e.records, kMinRecordBytes, [&](FileRecord& r) { a.FileRecord(nullptr, r); });
    a.EndGroup();
  });
}

}  // namespace

void DS_DocResManager::SerializeFields(ItemArchive& a) {
  Entries(a, "images", images);
  a.List("frameTimes", frameTimes, kMinKeyBytes + 4, [&](FrameTimesEntry& e) {
    a.BeginGroup(nullptr);
    Key(a, e.key);
    a.List("times", e.times, 4, [&](float& t) { a.Float(nullptr, t); });
    a.EndGroup();
  });
  if (a.Version() < 2) return;
  Entries(a, "effects", effectFiles);
  if (a.Version() < 3) return;
  // The GUID is stored as text, hence two strings: 8 + 1 + 4 + 4 = 17 bytes at least.
  a.List("masks", masks, kMinStringBytes * 2 + 1 + 4 + kMinStringBytes, [&](MaskEntry& m) {
    a.BeginGroup(nullptr);
    a.Guid("guid", m.guid);
    a.String("name", m.name);
    a.Bool("flag", m.flag);
    a.Blob("image", m.image);
    a.EndGroup();
  });
}
