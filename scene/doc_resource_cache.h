#pragma once
// The device half of the document's resources: the stored lists of the
// document turned into lookup tables and device objects (textures, image
// sequences, effects, meshes, fonts, mask targets), with what a lost and a
// reset device need. Library and program resources are read through the
// current scene services' module resources.

#include <map>
#include <set>
#include <vector>

#include "common/guid.h"
#include "doc/doc_res_manager.h"
#include "doc/module_resources.h"
#include "gfx/doc_resources.h"
#include "gfx/texture_cache.h"

class DocResourceCache final : public DocResources {
 public:
  // Moves the stored lists' contents into the lookup tables and makes the
  // textures (null textures while there is no device); `stored` is left empty.
  void BuildTables(DS_DocResManager& stored);

  const TextureSet& GetTextureSet(const DS_FileLink3& link) override;
  const TextureSet& GetLibrarySequence(const DS_FileLink3& link) override;
  const std::vector<FileRecord>& GetFileRecords(const DS_FileLink3& link) override;
  DS_ImageFileLink RegisterImage(const FileRecord& record) override;
  DS_ImageFileLink RegisterImageSequence(const std::vector<FileRecord>& records,
                                         const std::vector<float>& durations) override;
  // A link whose effect the device refused stays null until the device is reset.
  gfx::EffectRef GetEffect(const DS_FileLink3& link) override;
  gfx::TextureRef GetMaskTexture(const Guid& guid) const override;
  MaskTarget* GetMaskTarget(const Guid& guid) override;
  void ResizeMaskTarget(const Guid& guid, uint32_t width, uint32_t height) override;
  // Likewise a mesh the device refused.
  const MeshEntry& GetMesh(const DS_FileLink3& link) override;
  gfx::FontRef GetFont(const Guid& guid, const gfx::FontDesc& desc) override;

  void OnDeviceReset() override;
  void OnDeviceLost() override;

 private:
  TextureInfo CreateTexture(const FileRecord& record);
  LinkKey KeyOf(const FileRecord& record);
  // The first record of a link, made (and filled from its library module)
  // when the document carries none.
  const FileRecord& LinkRecord(const DS_FileLink3& link, ResourceType type);
  // Fills a library record's bytes from its module; leaves them as they are
  // when the module or the resource is missing.
  static void FillFromLibrary(FileRecord& record, ResourceType type);

  std::map<LinkKey, std::vector<FileRecord>> fileRecords_;
  std::map<LinkKey, TextureSet> textureSets_;
  std::map<LinkKey, std::vector<float>> frameTimes_;
  std::map<LinkKey, gfx::EffectRef> effects_;
  std::set<LinkKey> failedEffects_;
  std::map<Guid, gfx::TextureRef> maskTextures_;
  std::map<Guid, MaskTarget> maskTargets_;
  std::map<LinkKey, MeshEntry> meshes_;
  std::set<LinkKey> failedMeshes_;
  std::map<Guid, gfx::FontRef> fonts_;
  // The device was lost since the last reset: a reset then makes again what
  // went with it.
  bool lost_ = false;
};
