#pragma once
// What drawables ask of the document's resources: the textures, effects,
// meshes, fonts and mask targets that their links resolve to. The scene
// makes them from the document's stored lists (scene/doc_resource_cache.h);
// lights and objects see only this interface.

#include <cstdint>
#include <vector>

#include "common/guid.h"
#include "doc/archive.h"
#include "doc/file_link.h"
#include "gfx/device.h"
#include "gfx/render_target_pair.h"

// The frames of one image link, with their durations when there are several.
struct TextureSet {
  std::vector<gfx::TextureRef> frames;
  uint32_t width = 0, height = 0;  // of the last frame made
  float ratio = 1.0f;
  std::vector<float> durations;
  bool Empty() const { return frames.empty(); }
};

// A mesh made from X-file bytes, with its counts.
struct MeshEntry {
  gfx::MeshRef mesh;
  uint32_t vertexCount = 0, faceCount = 0;
};

class DocResources {
 public:
  virtual ~DocResources() = default;

  // The frames of an image link; empty when nothing resolves. Plain files
  // that the document does not carry are never read from disk.
  virtual const TextureSet& GetTextureSet(const DS_FileLink3& link) = 0;
  // An image sequence stored as one library resource (durations, then frames).
  virtual const TextureSet& GetLibrarySequence(const DS_FileLink3& link) = 0;
  // The link's file records (sounds and meshes read their bytes from them).
  virtual const std::vector<FileRecord>& GetFileRecords(const DS_FileLink3& link) = 0;
  // Images that an item carries itself, entered under a link of their own.
  virtual DS_ImageFileLink RegisterImage(const FileRecord& record) = 0;
  virtual DS_ImageFileLink RegisterImageSequence(const std::vector<FileRecord>& records,
                                                 const std::vector<float>& durations) = 0;
  // The compiled effect of a link, or null.
  virtual gfx::EffectRef GetEffect(const DS_FileLink3& link) = 0;
  virtual gfx::TextureRef GetMaskTexture(const Guid& guid) const = 0;
  // The mask target of a GUID, made on first request at 512 x 512.
  virtual MaskTarget* GetMaskTarget(const Guid& guid) = 0;
  // Re-makes a mask target at another size, from its mask again.
  virtual void ResizeMaskTarget(const Guid& guid, uint32_t width, uint32_t height) = 0;
  // The mesh of a link (empty entry when nothing resolves).
  virtual const MeshEntry& GetMesh(const DS_FileLink3& link) = 0;
  // A font made from `desc`, replacing any font held for the GUID; the
  // caller holds its own reference.
  virtual gfx::FontRef GetFont(const Guid& guid, const gfx::FontDesc& desc) = 0;

  // Device-pool objects go with a lost device and come back on reset.
  virtual void OnDeviceReset() = 0;
  virtual void OnDeviceLost() = 0;
};
