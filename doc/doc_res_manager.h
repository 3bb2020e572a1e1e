#pragma once
// The document's resources: the bytes of every file that the scene's items
// link to (images and image sequences, frame durations, compiled effects and
// mask images), as stored in the last section of the scene document.

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/ds_string.h"
#include "common/guid.h"
#include "doc/archive.h"
#include "doc/item.h"
#include "doc/module_resources.h"
#include "doc/texture_cache.h"
#include "gfx/device.h"
#include "gfx/render_target_pair.h"

class DS_FileLink3;
class DS_ImageFileLink;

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

// The frames of one image link, with their durations when there are several.
struct TextureSet {
  std::vector<gfx::TextureRef> frames;
  uint32_t width = 0, height = 0;  // of the last frame made
  float ratio = 1.0f;
  std::vector<float> durations;
  bool Empty() const { return frames.empty(); }
};

// A render-target pair that starts as a copy of a mask image; objects draw
// into it. Its size is kept so the pair can be made again after a reset.
struct MaskTarget : RenderTargetPair {
  // Makes the pair at w x h and copies the mask texture into the current one.
  bool Make(const gfx::TextureRef& mask, uint32_t w, uint32_t h);
};

// A mesh made from X-file bytes, with its counts.
struct MeshEntry {
  gfx::MeshRef mesh;
  uint32_t vertexCount = 0, faceCount = 0;
};

class DS_DocResManager : public DS_IOF_Item {
  DS_STORED_CLASS("DS_DocResManager", 3);

 public:
  // As stored. BuildTables moves their contents into the lookup tables.
  std::vector<ResourceEntry> images;
  std::vector<FrameTimesEntry> frameTimes;
  std::vector<ResourceEntry> effectFiles;  // since version 2
  std::vector<MaskEntry> masks;            // since version 3

  // Turns the stored lists into the lookup tables and makes the textures
  // (null textures while there is no device).
  void BuildTables();

  // The frames of an image link; empty when nothing resolves. Plain files
  // that the document does not carry are never read from disk.
  const TextureSet& GetTextureSet(const DS_FileLink3& link);
  // An image sequence stored as one library resource (durations, then frames).
  const TextureSet& GetLibrarySequence(const DS_FileLink3& link);
  // The link's file records (sounds and meshes read their bytes from them).
  const std::vector<FileRecord>& GetFileRecords(const DS_FileLink3& link);
  // Images that an item carries itself, entered under a link of their own.
  DS_ImageFileLink RegisterImage(const FileRecord& record);
  DS_ImageFileLink RegisterImageSequence(const std::vector<FileRecord>& records,
                                         const std::vector<float>& durations);
  // The compiled effect of a link, or null.
  gfx::EffectRef GetEffect(const DS_FileLink3& link);
  gfx::TextureRef GetMaskTexture(const Guid& guid) const;
  // The mask target of a GUID, made on first request at 512 x 512.
  MaskTarget* GetMaskTarget(const Guid& guid);
  // Re-makes a mask target at another size, from its mask again.
  void ResizeMaskTarget(const Guid& guid, uint32_t width, uint32_t height);
  // The mesh of a link (empty entry when nothing resolves).
  const MeshEntry& GetMesh(const DS_FileLink3& link);
  // A font made from `desc`, replacing any font held for the GUID; the
  // caller holds its own reference.
  gfx::FontRef GetFont(const Guid& guid, const gfx::FontDesc& desc);

  void OnDeviceReset();
  void OnDeviceLost();

 private:
  TextureInfo CreateTexture(const FileRecord& record);
  LinkKey KeyOf(const FileRecord& record);
  // Fills a library record's bytes from its module; leaves them as they are
  // when the module or the resource is missing.
  static void FillFromLibrary(FileRecord& record, ResourceType type);

  std::map<LinkKey, std::vector<FileRecord>> fileRecords_;
  std::map<LinkKey, TextureSet> textureSets_;
  std::map<LinkKey, std::vector<float>> frameTimes_;
  std::map<LinkKey, gfx::EffectRef> effects_;
  std::map<Guid, gfx::TextureRef> maskTextures_;
  std::map<Guid, MaskTarget> maskTargets_;
  std::map<LinkKey, MeshEntry> meshes_;
  std::map<Guid, gfx::FontRef> fonts_;
};

// The one resource manager of the process: the one read from the document.
DS_DocResManager* TheDocResManager();
void SetDocResManager(std::unique_ptr<DS_DocResManager> manager);
