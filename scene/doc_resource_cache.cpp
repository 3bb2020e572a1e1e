/*
 * Turns the file records stored in a document, and resources found in library modules, into
 * textures, effects, meshes, fonts and mask targets, held in maps by link key or guid. BuildTables
 * moves the stored tables in; after that the getters look up a key and, on a miss, try to make the
 * object from the link. The raw bytes stay in fileRecords_, where LinkRecord finds or fills them
 * for effects and meshes. OnDeviceLost and OnDeviceReset bracket a device loss, and lost_ tells a
 * reset that ends a loss from one that does not.
 */
#include "scene/doc_resource_cache.h"

#include "common/checked.h"
#include "doc/file_link.h"
#include "gfx/scene_services.h"

namespace {

// Counter for links made from records that have no stamp of their own.
int64_t g_bufferLinks = 0;

// The getters return references, so a miss needs objects that outlive the call.
const TextureSet kEmptySet;
const std::vector<FileRecord> kNoRecords;

// How pictures become textures: their own size rounded up to powers of two,
// one level, managed, triangle filter.
gfx::TextureLoad PictureLoad() { return gfx::TextureLoad{}; }

// A picture that gave no texture leaves the size alone, so a sequence ends up with the size of its
// last frame that loaded.
void SetSize(TextureSet& set, const TextureInfo& info) {
  if (!info.texture) return;
  set.width = info.width;
  set.height = info.height;
  set.ratio = info.ratio;
}

}  // namespace

void DocResourceCache::FillFromLibrary(FileRecord& record, ResourceType type) {
  ModuleResources* modules = TheModuleResources();
  if (!modules) return;
  const auto bytes = modules->Find(record.tag, type, record.kind);
  if (bytes) record.data.assign(bytes->data, bytes->data + bytes->size);
}

// A named record is decoded from its own bytes. A nameless one goes through the texture cache if
// its tag is a known module, and otherwise falls back to its own bytes.
TextureInfo DocResourceCache::CreateTexture(const FileRecord& record) {
  if (!record.name.empty())
    return MakeTexture(record.data.data(), record.data.size(), PictureLoad());
  ModuleResources* modules = TheModuleResources();
  if (modules && modules->HasModule(record.tag)) {
    return TheTextureCache().ModuleTexture(record.tag, record.kind, PictureLoad());
  }
  return MakeTexture(record.data.data(), record.data.size(), PictureLoad());
}

// Empties the stored tables as it goes: records and times are moved out, not copied. Frame times
// must come first, because the image loop looks them up by key.
void DocResourceCache::BuildTables(DS_DocResManager& stored) {
  auto& images = stored.images;
  auto& frameTimes = stored.frameTimes;
  auto& effectFiles = stored.effectFiles;
  auto& masks = stored.masks;
  for (FrameTimesEntry& e : frameTimes) frameTimes_[e.key] = std::move(e.times);
  frameTimes.clear();
  for (ResourceEntry& e : images) {
    TextureSet& set = textureSets_[e.key];
    set.frames.clear();
    for (const FileRecord& r : e.records) {
      const TextureInfo info = CreateTexture(r);
      // A null texture is pushed too, so frame i still belongs to record i and duration i.
      set.frames.push_back(info.texture);
      SetSize(set, info);
    }
    if (e.records.size() > 1) {
      if (auto it = frameTimes_.find(e.key); it != frameTimes_.end()) set.durations = it->second;
    }
    fileRecords_[e.key] = std::move(e.records);
  }
  images.clear();
  for (ResourceEntry& e : effectFiles) {
    // Effect files are appended, so an image record under the same key stays in front, and the
    // front record is the one LinkRecord returns.
    auto& records = fileRecords_[e.key];
    for (FileRecord& r : e.records) records.push_back(std::move(r));
  }
  effectFiles.clear();
  for (MaskEntry& m : masks) {
    maskTextures_[m.guid] =
        MakeTexture(m.image.data.data(), m.image.data.size(), PictureLoad()).texture;
  }
  masks.clear();
}

const TextureSet& DocResourceCache::GetTextureSet(const DS_FileLink3& link) {
  const LinkKey key = link.Key();
  if (auto it = textureSets_.find(key); it != textureSets_.end() && !it->second.Empty()) {
    return it->second;
  }
  if (link.IsLibrary() || link.IsOwnResource()) {
    // This record carries only kind and tag, no name or bytes, which sends CreateTexture to the
    // module lookup.
    FileRecord record;
    record.kind = ToInt32Clamped(link.stamp);
    record.tag = link.path;
    fileRecords_[key].push_back(record);
    const TextureInfo info = CreateTexture(record);
    TextureSet& set = textureSets_[key];
    set.frames.assign(1, info.texture);
    SetSize(set, info);
    return set;
  }
  fileRecords_[key];  // an empty entry: the document does not carry the file
  return kEmptySet;
}

const TextureSet& DocResourceCache::GetLibrarySequence(const DS_FileLink3& link) {
  const LinkKey key = link.Key();
  if (auto it = textureSets_.find(key); it != textureSets_.end() && !it->second.Empty()) {
    return it->second;
  }
  ModuleResources* modules = TheModuleResources();
  if (!modules) return kEmptySet;
  std::optional<ResourceBytes> bytes = modules->Find(link.path, ResourceType::DDS, link.stamp);
  if (!bytes) bytes = modules->Find(u"", ResourceType::DDS, link.stamp);
  if (!bytes) return kEmptySet;
  // Everything is read into locals first, so a FormatError halfway leaves the cache's maps
  // untouched. The resource holds a count and its durations, then a count and its file records.
  TextureSet set;
  std::vector<FileRecord> records;
  try {
    ResourceBuffer buf(bytes->data, bytes->size);
    set.durations.resize(buf.ReadCount(4));
    buf.ReadWords(set.durations.size(), set.durations.data());
    records.resize(buf.ReadCount(16));
    for (FileRecord& r : records) buf.ReadFileRecord(r);
  } catch (const FormatError&) {
    return kEmptySet;  // a damaged library resource resolves to nothing
  }
  for (const FileRecord& r : records) {
    const TextureInfo info = CreateTexture(r);
    set.frames.push_back(info.texture);
    SetSize(set, info);
  }
  // Moved only now, since the loop above still needed the bytes to make the textures.
  fileRecords_[key] = std::move(records);
  return textureSets_[key] = std::move(set);
}

const std::vector<FileRecord>& DocResourceCache::GetFileRecords(const DS_FileLink3& link) {
  const LinkKey key = link.Key();
  auto it = fileRecords_.find(key);
  if (it != fileRecords_.end() && !it->second.empty()) return it->second;
  if (!link.IsLibrary()) return it == fileRecords_.end() ? kNoRecords : it->second;
  FileRecord record;
  record.kind = ToInt32Clamped(link.stamp);
  record.tag = link.path;
  FillFromLibrary(record, ResourceType::DDS);
  auto& records = fileRecords_[key];
  // Kept even if the library had no bytes, so the next call finds a record and does not search
  // again.
  records.push_back(std::move(record));
  return records;
}

// A record with a nonzero kind gives the same key each time. With kind 0 each call takes a new
// number: registering one name twice gives stamps such as 0 and 1. Callers therefore call this
// once and reuse the key.
LinkKey DocResourceCache::KeyOf(const FileRecord& record) {
  if (record.kind != 0) return LinkKey{record.tag, record.kind};
  return LinkKey{record.name, g_bufferLinks++};
}

DS_ImageFileLink DocResourceCache::RegisterImage(const FileRecord& record) {
  const LinkKey key = KeyOf(record);
  auto& records = fileRecords_[key];
  // The first record under a key is kept, while the texture below is made from the record passed
  // in.
  if (records.empty()) records.push_back(record);
  const TextureInfo info = CreateTexture(record);
  TextureSet& set = textureSets_[key];
  set.frames.assign(1, info.texture);
  set.durations.clear();
  SetSize(set, info);
  return DS_ImageFileLink(key.path, key.stamp);
}

DS_ImageFileLink DocResourceCache::RegisterImageSequence(const std::vector<FileRecord>& records,
                                                         const std::vector<float>& durations) {
  if (records.empty()) return DS_ImageFileLink();
  const LinkKey key = KeyOf(records.front());
  TextureSet& set = textureSets_[key];
  // A key that already has frames is left as it is, and the caller just gets its link.
  if (set.frames.empty()) {
    auto& stored = fileRecords_[key];
    for (const FileRecord& r : records) {
      const TextureInfo info = CreateTexture(r);
      set.frames.push_back(info.texture);
      SetSize(set, info);
      stored.push_back(r);
    }
    set.durations = durations;
  }
  return DS_ImageFileLink(key.path, key.stamp);
}

gfx::EffectRef DocResourceCache::GetEffect(const DS_FileLink3& link) {
  const LinkKey key = link.Key();
  if (auto it = effects_.find(key); it != effects_.end()) return it->second;
  if (failedEffects_.contains(key)) return nullptr;
  const FileRecord& first = LinkRecord(link, ResourceType::RCData);
  gfx::GraphicsDevice* device = gfx::Device();
  if (!device) return nullptr;  // asked again once there is a device
  gfx::EffectRef effect;
  if (!first.data.empty()) effect = device->CreateEffect(first.data.data(), first.data.size());
  if (effect) {
    effects_[key] = effect;
  } else {
    // Empty data counts as a failure as well. Remembering it avoids a new attempt on every request
    // until a reset after a loss clears the set.
    failedEffects_.insert(key);
  }
  return effect;
}

// Adds a record even when no bytes are found, so front() is valid. `type` matters only for that
// first fill; later calls get the record already there.
const FileRecord& DocResourceCache::LinkRecord(const DS_FileLink3& link, ResourceType type) {
  auto& records = fileRecords_[link.Key()];
  if (records.empty()) {
    FileRecord record;
    record.kind = ToInt32Clamped(link.stamp);
    record.tag = link.path;
    if (link.IsLibrary() || link.IsOwnResource()) FillFromLibrary(record, type);
    records.push_back(std::move(record));
  }
  return records.front();
}

gfx::TextureRef DocResourceCache::GetMaskTexture(const Guid& guid) const {
  const auto it = maskTextures_.find(guid);
  return it == maskTextures_.end() ? nullptr : it->second;
}

MaskTarget* DocResourceCache::GetMaskTarget(const Guid& guid) {
  auto it = maskTargets_.find(guid);
  if (it == maskTargets_.end()) {
    it = maskTargets_.emplace(guid, MaskTarget{}).first;
    // Starts at 512 by 512 until ResizeMaskTarget asks for another size; a guid without a mask
    // passes null.
    it->second.Make(GetMaskTexture(guid), 512, 512);
  }
  return &it->second;
}

void DocResourceCache::ResizeMaskTarget(const Guid& guid, uint32_t width, uint32_t height) {
  MaskTarget* target = GetMaskTarget(guid);
  // An unchanged size keeps the target and its contents; a new size makes it again from the mask.
  if (target->width != width || target->height != height) {
    target->Make(GetMaskTexture(guid), width, height);
  }
}

const MeshEntry& DocResourceCache::GetMesh(const DS_FileLink3& link) {
  const LinkKey key = link.Key();
  if (auto it = meshes_.find(key); it != meshes_.end() && it->second.mesh) return it->second;
  // The entry exists before any check, so failure returns one with a null mesh, which callers must
  // test for.
  MeshEntry& entry = meshes_[key];
  if (failedMeshes_.contains(key)) return entry;
  const FileRecord& first = LinkRecord(link, ResourceType::DDS);
  gfx::GraphicsDevice* device = gfx::Device();
  if (!device) return entry;  // asked again once there is a device
  if (!first.data.empty())
    entry.mesh = device->CreateMeshFromX(first.data.data(), first.data.size());
  if (entry.mesh) {
    entry.vertexCount = entry.mesh->VertexCount();
    entry.faceCount = entry.mesh->FaceCount();
  } else {
    failedMeshes_.insert(key);
  }
  return entry;
}

gfx::FontRef DocResourceCache::GetFont(const Guid& guid, const gfx::FontDesc& desc) {
  gfx::GraphicsDevice* device = gfx::Device();
  gfx::FontRef font = device ? device->CreateFont(desc) : nullptr;
  // Makes a font on each call and keeps the latest per guid, the one that gets the device calls.
  // Without a device null is stored, hence the null checks there.
  fonts_[guid] = font;
  return font;
}

void DocResourceCache::OnDeviceReset() {
  if (!lost_) {
    // Called again without a loss (a slide becomes current): the mask
    // targets start again as their masks, in the textures they have;
    // nothing else was lost, so nothing is made again.
    for (auto& [guid, target] : maskTargets_) {
      const gfx::TextureRef mask = GetMaskTexture(guid);
      gfx::GraphicsDevice* device = gfx::Device();
      if (target.current && device) {
        if (mask) {
          device->CopySurface(target.current->SurfaceLevel(0), mask->SurfaceLevel(0),
                              gfx::ImageFilter::Triangle);
        }
      } else {
        target.Make(mask, target.width, target.height);
      }
    }
    return;
  }
  lost_ = false;
  // A reset device may make what it refused before.
  failedEffects_.clear();
  failedMeshes_.clear();
  for (auto& [key, effect] : effects_) {
    if (effect) effect->OnResetDevice();
  }
  for (auto& [guid, target] : maskTargets_) {
    target.Make(GetMaskTexture(guid), target.width, target.height);
  }
  for (auto& [guid, font] : fonts_) {
    if (font) font->OnResetDevice();
  }
}

// Effects and fonts are kept and told of the loss, while mask targets are released and made again
// in OnDeviceReset.
void DocResourceCache::OnDeviceLost() {
  lost_ = true;
  for (auto& [key, effect] : effects_) {
    if (effect) effect->OnLostDevice();
  }
  for (auto& [guid, target] : maskTargets_) target.Release();
  for (auto& [guid, font] : fonts_) {
    if (font) font->OnLostDevice();
  }
}
