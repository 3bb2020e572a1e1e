#pragma once
// File links: how items refer to images, meshes, effects and sounds. A link
// is a path and a 64-bit stamp; what it names follows from the path:
//  - extension ".dll" (any case): resource `stamp` of that library module;
//  - empty path: resource `stamp` of the program's own module;
//  - otherwise a file as it was at authoring time (stamp: its modification
//    time in seconds since 1970), whose bytes the document carries.

#include <cstdint>

#include "common/ds_string.h"
#include "doc/item_archive.h"
#include "params/media_param.h"

struct LinkKey;

class DS_FileLink3 : public MediaParam {
 public:
  DS_FileLink3() = default;
  DS_FileLink3(ds_string p, int64_t s) : path(std::move(p)), stamp(s) {}
  DS_FileLink3(const DS_FileLink3& other) : MediaParam(), path(other.path), stamp(other.stamp) {}
  DS_FileLink3& operator=(const DS_FileLink3& other) {
    path = other.path;
    stamp = other.stamp;
    return *this;
  }

  bool IsLibrary() const;  // the path's extension is ".dll"
  bool IsOwnResource() const { return path.empty(); }
  bool IsEmpty() const { return path.empty() && stamp == 0; }
  LinkKey Key() const;

  ds_string path;
  int64_t stamp = 0;
};

// Images and image sequences.
class DS_ImageFileLink : public DS_FileLink3 {
 public:
  using DS_FileLink3::DS_FileLink3;
};

class DS_MeshFile : public DS_FileLink3 {
 public:
  using DS_FileLink3::DS_FileLink3;
};

class DS_HLSLEffectFile : public DS_FileLink3 {
 public:
  using DS_FileLink3::DS_FileLink3;
};

// The library module of the original authoring tool, whose resources a
// document may name; the player uses it only when it is present.
inline constexpr char16_t kCommonResLibrary[] = u"common_res.dll";

// The stored form of a link inside an item: string path, then int64 stamp.
void Field(ItemArchive& a, const char* name, DS_FileLink3& link, LinkUse use);
