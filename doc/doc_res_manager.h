#pragma once
// The document's resources as stored in the last section of the scene
// document: the bytes of every file that the scene's items link to (images
// and image sequences, frame durations, compiled effects and mask images).
// The scene turns these lists into device objects (scene/doc_resource_cache.h).

#include <compare>
#include <cstdint>
#include <vector>

#include "common/ds_string.h"
#include "common/guid.h"
#include "doc/archive.h"
#include "doc/item.h"

// Identifies a linked file: its path and stamp (a modification time, or a
// resource id for library and program resources). Ordered by path, then stamp.
struct LinkKey {
  ds_string path;
  int64_t stamp = 0;
  friend bool operator==(const LinkKey&, const LinkKey&) = default;
  friend auto operator<=>(const LinkKey&, const LinkKey&) = default;
};

// One linked file with its records (one per frame of an image sequence).
struct ResourceEntry {
  LinkKey key;
  std::vector<FileRecord> records;
};

// Seconds per frame of an image sequence.
struct FrameTimesEntry {
  LinkKey key;
  std::vector<float> times;
};

// A mask image, referred to by GUID. The name and flag are the editor's.
struct MaskEntry {
  Guid guid;
  ds_string name;
  bool flag = false;
  Blob image;
};

class DS_DocResManager : public DS_IOF_Item {
  DS_STORED_CLASS("DS_DocResManager", 3);

 public:
  std::vector<ResourceEntry> images;
  std::vector<FrameTimesEntry> frameTimes;
  std::vector<ResourceEntry> effectFiles;  // since version 2
  std::vector<MaskEntry> masks;            // since version 3
};
