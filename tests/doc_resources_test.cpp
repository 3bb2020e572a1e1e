// The document resources at run time: image lists become texture sets, links
// resolve through the document or the modules, masks become render targets.

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "doc/file_link.h"
#include "doc/module_resources.h"
#include "gfx/recording/recording_device.h"
#include "scene/doc_resource_cache.h"
#include "tests/recorded_data.h"
#include "tests/test_images.h"
#include "tests/test_services.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stands in for the loaded modules with an in-memory map, so a test decides which library
// resources exist. The cache under test reaches it through the service table, which the fixture
// fills in before each test body.
class FakeModules final : public ModuleResources {
 public:
  // The comparison is exact, so "LIB.DLL" is not the known module "lib.dll".
  bool HasModule(ds_string_view module) override { return module.empty() || module == u"lib.dll"; }
  std::optional<ResourceBytes> Find(ds_string_view module, ResourceType type, int64_t id) override {
    auto it = items.find({ds_string(module), type == ResourceType::DDS, id});
    if (it == items.end()) return std::nullopt;
    // The result points into the stored vector, so the item must not be replaced or erased while
    // the bytes are in use.
    return ResourceBytes{it->second.data(), it->second.size()};
  }
  // Keyed by module, whether the type is DDS, and id. The tests store their bitmaps under true, so
  // a lookup finds them only when it asks for the DDS type.
  std::map<std::tuple<ds_string, bool, int64_t>, Bytes> items;
};

class DocResourceTables : public ::testing::Test {
 protected:
  // The services keep a plain pointer to modules_. That member is declared before services_ and so
  // is destroyed after it, which keeps the pointer valid for the services' whole life.
  void SetUp() override { services_.services.modules = &modules_; }
  FakeModules modules_;
  TestServices services_;
  gfx::RecordingDevice& device_ = services_.device;
};

TEST_F(DocResourceTables, ImageListsBecomeTextureSetsWithDurationsOnlyForSequences) {
  DS_DocResManager stored;
  DocResourceCache res;
  stored.images.push_back({LinkKey{u"sky.bmp", 1}, {Record(u"sky.bmp", Bmp(20, 10))}});
  stored.images.push_back(
      {LinkKey{u"fish.bmp", 2}, {Record(u"f1.bmp", Bmp(8, 8)), Record(u"f2.bmp", Bmp(16, 4))}});
  // The still image is given a time as well, so the test can show that BuildTables or the lookup
  // drops it.
  stored.frameTimes.push_back({LinkKey{u"sky.bmp", 1}, {0.5f}});
  stored.frameTimes.push_back({LinkKey{u"fish.bmp", 2}, {0.13f, 0.26f}});
  res.BuildTables(stored);

  const TextureSet& sky = res.GetTextureSet(DS_FileLink3(u"sky.bmp", 1));
  ASSERT_EQ(sky.frames.size(), 1u);
  EXPECT_NE(sky.frames[0], nullptr);
  EXPECT_EQ(sky.width, 20u);
  EXPECT_EQ(sky.height, 10u);
  // The ratio is height over width: 10 / 20 = 0.5.
  EXPECT_FLOAT_EQ(sky.ratio, 0.5f);
  EXPECT_TRUE(sky.durations.empty());  // a single frame gets none

  const TextureSet& fish = res.GetTextureSet(DS_FileLink3(u"fish.bmp", 2));
  ASSERT_EQ(fish.frames.size(), 2u);
  EXPECT_EQ(fish.width, 16u);  // the last frame's size
  EXPECT_EQ(fish.durations, (std::vector<float>{0.13f, 0.26f}));
  // Same path, other stamp: another entry, which the document does not carry.
  EXPECT_TRUE(res.GetTextureSet(DS_FileLink3(u"fish.bmp", 3)).Empty());
  EXPECT_EQ(res.GetFileRecords(DS_FileLink3(u"fish.bmp", 2)).size(), 2u);
}

TEST_F(DocResourceTables, UndecodableImagesGiveNullTexturesNotErrors) {
  DS_DocResManager stored;
  DocResourceCache res;
  stored.images.push_back({LinkKey{u"bad.png", 1}, {Record(u"bad.png", Bytes{1, 2, 3})}});
  res.BuildTables(stored);
  const TextureSet& set = res.GetTextureSet(DS_FileLink3(u"bad.png", 1));
  ASSERT_EQ(set.frames.size(), 1u);
  // The failed frame keeps its place as a null entry, so the frame count still matches the record
  // count and callers must check each frame before use.
  EXPECT_EQ(set.frames[0], nullptr);
  EXPECT_EQ(set.width, 0u);
}

TEST_F(DocResourceTables, LibraryAndProgramLinksResolveThroughTheModules) {
  modules_.items[{u"lib.dll", true, 5}] = Bmp(4, 2);
  modules_.items[{u"", true, 107}] = Bmp(2, 2);
  DS_DocResManager stored;
  DocResourceCache res;
  // BuildTables is not called in this test, so what these lookups find comes from the modules
  // alone.
  const TextureSet& lib = res.GetTextureSet(DS_FileLink3(u"LIB.DLL", 5));
  // The module lookup is by the link's own text; this module is not known.
  EXPECT_TRUE(lib.frames.empty() || lib.frames[0] == nullptr);
  const TextureSet& lib2 = res.GetTextureSet(DS_FileLink3(u"lib.dll", 5));
  ASSERT_EQ(lib2.frames.size(), 1u);
  EXPECT_EQ(lib2.width, 4u);
  const TextureSet& own = res.GetTextureSet(DS_FileLink3(u"", 107));
  ASSERT_EQ(own.frames.size(), 1u);
  EXPECT_EQ(own.width, 2u);
  // A library link the document does not carry and the module lacks: nothing.
  const TextureSet& none = res.GetTextureSet(DS_FileLink3(u"lib.dll", 99));
  EXPECT_TRUE(none.frames.empty() || none.frames[0] == nullptr);
}

// A stamp is 64 bits, a resource id 32: a stamp out of range names no
// resource rather than wrapping onto another one.
TEST_F(DocResourceTables, StampsBeyondTheIdRangeNeverWrapOntoAnotherResource) {
  modules_.items[{u"lib.dll", true, 5}] = Bmp(4, 2);
  // An item at the very top of the id range makes it visible where stamps above that range end up.
  modules_.items[{u"lib.dll", true, INT32_MAX}] = Bmp(8, 2);
  // Stamps are clamped to the 32-bit range, not truncated. The low 32 bits of 2^32 + 5 are 5, so
  // truncation would find the 4-wide image; clamping gives INT32_MAX and the 8-wide one. -(2^32) +
  // 5 also has 5 in its low bits, but clamps to INT32_MIN, where nothing is stored.
  const struct {
    int64_t stamp;
    int32_t kind;
    uint32_t width;  // of the texture it resolves to; 0 for none
  } cases[] = {
      {5, 5, 4},
      {(int64_t{1} << 32) + 5, INT32_MAX, 8},
      {INT64_MAX, INT32_MAX, 8},
      {-(int64_t{1} << 32) + 5, INT32_MIN, 0},
      {INT64_MIN, INT32_MIN, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    // A new cache for each case, so no answer can come from an earlier lookup.
    DocResourceCache res;
    const DS_FileLink3 link(u"lib.dll", c.stamp);
    const TextureSet& set = res.GetTextureSet(link);
    EXPECT_EQ(set.width, c.width);
    const std::vector<FileRecord>& records = res.GetFileRecords(link);
    // There is one record even when no texture was found, and its kind holds the clamped id.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, c.kind);
  }
}

TEST_F(DocResourceTables, EffectsComeFromTheEffectList) {
  DS_DocResManager stored;
  DocResourceCache res;
  FileRecord fx = Record(u"water.fxo", Bytes{0x01, 0x09, 0xFF, 0xFE, 0, 0, 0, 0});
  stored.effectFiles.push_back({LinkKey{u"common_res.dll", 78}, {fx}});
  res.BuildTables(stored);
  EXPECT_NE(res.GetEffect(DS_FileLink3(u"common_res.dll", 78)), nullptr);
  EXPECT_EQ(res.GetEffect(DS_FileLink3(u"common_res.dll", 79)), nullptr);
  // Stamp 79 gave null without reaching the device, so the only call is the one for 78.
  EXPECT_EQ(device_.CountOf(gfx::CallKind::CreateEffect), 1u);
  // Asked again, the same effect: made once.
  res.GetEffect(DS_FileLink3(u"common_res.dll", 78));
  EXPECT_EQ(device_.CountOf(gfx::CallKind::CreateEffect), 1u);
  // A document whose tables were built no longer holds its effects, so a second cache could not be
  // filled from it.
  EXPECT_TRUE(stored.effectFiles.empty());  // moved into the tables
}

TEST_F(DocResourceTables, RefusedEffectsAndMeshesAreNotAskedForAgainUntilAReset) {
  DS_DocResManager stored;
  DocResourceCache res;
  // Bytes that are no effect and no mesh: the device refuses both.
  stored.effectFiles.push_back({LinkKey{u"bad.fxo", 1}, {Record(u"bad.fxo", Bytes{1, 2, 3})}});
  // Meshes travel in the same list as effects; the getter that is called decides what the bytes
  // are made into.
  stored.effectFiles.push_back({LinkKey{u"bad.x", 2}, {Record(u"bad.x", Bytes{4, 5, 6})}});
  res.BuildTables(stored);
  device_.refuseEffects = true;
  const DS_FileLink3 effect(u"bad.fxo", 1), mesh(u"bad.x", 2);
  // Three rounds of lookups lead to one device call of each kind, because a refusal is remembered.
  // Otherwise a broken resource would be tried again at every lookup.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(res.GetEffect(effect), nullptr);
    EXPECT_EQ(res.GetMesh(mesh).mesh, nullptr);
  }
  EXPECT_EQ(device_.CountOf(gfx::CallKind::CreateEffect), 1u);
  EXPECT_EQ(device_.CountOf(gfx::CallKind::CreateMesh), 1u);
  // A reset device is asked once more.
  res.OnDeviceLost();
  res.OnDeviceReset();
  EXPECT_EQ(res.GetEffect(effect), nullptr);
  EXPECT_EQ(res.GetMesh(mesh).mesh, nullptr);
  EXPECT_EQ(device_.CountOf(gfx::CallKind::CreateEffect), 2u);
  EXPECT_EQ(device_.CountOf(gfx::CallKind::CreateMesh), 2u);
}

TEST_F(DocResourceTables, LookupsWithoutADeviceAreAskedAgainOnceThereIsOne) {
  DS_DocResManager stored;
  DocResourceCache res;
  FileRecord fx = Record(u"water.fxo", Bytes{0x01, 0x09, 0xFF, 0xFE, 0, 0, 0, 0});
  stored.effectFiles.push_back({LinkKey{u"water.fxo", 1}, {fx}});
  res.BuildTables(stored);
  // A null that comes from having no device is not remembered as a refusal, so the same link
  // succeeds once the device is back.
  gfx::SetDevice(nullptr);
  EXPECT_EQ(res.GetEffect(DS_FileLink3(u"water.fxo", 1)), nullptr);
  gfx::SetDevice(&device_);
  EXPECT_NE(res.GetEffect(DS_FileLink3(u"water.fxo", 1)), nullptr);
}

TEST_F(DocResourceTables, MaskTargetsStartAsTheirMaskAndSurviveADeviceReset) {
  DS_DocResManager stored;
  DocResourceCache res;
  MaskEntry mask;
  mask.guid = GuidFromString(u"{6D63D3E4-870C-4F65-8B71-05E752B39B60}");
  mask.image.data = Bmp(64, 64);
  stored.masks.push_back(mask);
  res.BuildTables(stored);
  ASSERT_NE(res.GetMaskTexture(mask.guid), nullptr);
  MaskTarget* target = res.GetMaskTarget(mask.guid);
  ASSERT_NE(target, nullptr);
  // The target's size does not follow its mask: a 64-pixel mask gives a 512-pixel target.
  EXPECT_EQ(target->width, 512u);
  ASSERT_NE(target->current, nullptr);
  EXPECT_EQ(target->current->Width(), 512u);
  // This one copy puts the mask into the new target.
  EXPECT_EQ(device_.CountOf(gfx::CallKind::CopySurface), 1u);
  EXPECT_EQ(res.GetMaskTarget(mask.guid), target);  // made once

  res.OnDeviceLost();
  // A loss drops the texture but keeps the MaskTarget itself, so pointers to it stay usable
  // through loss, reset and resize, while current must be read again each time.
  EXPECT_EQ(target->current, nullptr);
  res.OnDeviceReset();
  ASSERT_NE(target->current, nullptr);
  EXPECT_EQ(target->current->Width(), 512u);
  // The remade texture has lost its contents, so the reset copies the mask in a second time.
  EXPECT_EQ(device_.CountOf(gfx::CallKind::CopySurface), 2u);

  res.ResizeMaskTarget(mask.guid, 640, 480);
  EXPECT_EQ(target->current->Width(), 640u);
}

TEST_F(DocResourceTables, AResetWithoutALossStartsTheMasksAgainInTheTexturesTheyHave) {
  // A slide becoming current calls the reset without a loss: the mask
  // targets start again as their masks, nothing is made again, and a
  // refused effect is not asked again.
  DS_DocResManager stored;
  DocResourceCache res;
  MaskEntry mask;
  mask.guid = GuidFromString(u"{6D63D3E4-870C-4F65-8B71-05E752B39B60}");
  mask.image.data = Bmp(64, 64);
  stored.masks.push_back(mask);
  stored.effectFiles.push_back({LinkKey{u"bad.fxo", 1}, {Record(u"bad.fxo", Bytes{1, 2, 3})}});
  res.BuildTables(stored);
  device_.refuseEffects = true;
  EXPECT_EQ(res.GetEffect(DS_FileLink3(u"bad.fxo", 1)), nullptr);
  MaskTarget* target = res.GetMaskTarget(mask.guid);
  ASSERT_NE(target, nullptr);
  const gfx::TextureRef made = target->current;
  // Counted after the target exists, so any later rise is due to the resets alone.
  const size_t textures = device_.CountOf(gfx::CallKind::CreateTexture);
  EXPECT_EQ(device_.CountOf(gfx::CallKind::CopySurface), 1u);

  for (int i = 0; i < 3; ++i) res.OnDeviceReset();
  EXPECT_EQ(target->current, made);
  EXPECT_EQ(device_.CountOf(gfx::CallKind::CreateTexture), textures);
  // The first copy plus one for each of the three resets: 1 + 3 = 4.
  EXPECT_EQ(device_.CountOf(gfx::CallKind::CopySurface), 4u);
  EXPECT_EQ(res.GetEffect(DS_FileLink3(u"bad.fxo", 1)), nullptr);
  // The refusal outlives a plain reset; it takes a loss before the reset for the device to be
  // asked again.
  EXPECT_EQ(device_.CountOf(gfx::CallKind::CreateEffect), 1u);

  // After a loss the reset makes them again, once.
  res.OnDeviceLost();
  res.OnDeviceReset();
  EXPECT_NE(target->current, nullptr);
  // Making the one mask target again costs two textures. The next reset adds none, since the loss
  // has already been dealt with.
  EXPECT_EQ(device_.CountOf(gfx::CallKind::CreateTexture), textures + 2);
  res.OnDeviceReset();
  EXPECT_EQ(device_.CountOf(gfx::CallKind::CreateTexture), textures + 2);
}

TEST_F(DocResourceTables, RegisteredImagesGetLinksOfTheirOwn) {
  DS_DocResManager stored;
  DocResourceCache res;
  const DS_ImageFileLink a = res.RegisterImage(Record(u"BUFFER", Bmp(2, 2)));
  // Same name as the first, yet the new stamp keeps the two apart: b finds its own 4-wide image,
  // not the 2-wide one of a.
  const DS_ImageFileLink b = res.RegisterImage(Record(u"BUFFER", Bmp(4, 4)));
  EXPECT_EQ(a.path, u"BUFFER");
  EXPECT_NE(a.stamp, b.stamp);  // a process-wide counter
  EXPECT_EQ(res.GetTextureSet(b).width, 4u);
  FileRecord lib = Record(u"", Bmp(2, 2));
  // A record with a tag and a kind gets its link from them, tag as path and kind as stamp, in
  // place of a counter value.
  lib.kind = 7;
  lib.tag = u"lib.dll";
  const DS_ImageFileLink c = res.RegisterImage(lib);
  EXPECT_EQ(c.path, u"lib.dll");
  EXPECT_EQ(c.stamp, 7);
  // The whole sequence shares one link, and its two times become the durations of the two frames.
  const DS_ImageFileLink seq =
      res.RegisterImageSequence({Record(u"s1", Bmp(2, 2)), Record(u"s2", Bmp(2, 2))}, {0.1f, 0.2f});
  EXPECT_EQ(res.GetTextureSet(seq).frames.size(), 2u);
  EXPECT_EQ(res.GetTextureSet(seq).durations.size(), 2u);
}

}  // namespace
