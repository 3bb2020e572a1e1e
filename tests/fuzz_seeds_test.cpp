// The seeds and the dictionary of the scene fuzz targets: together they reach
// every registered class, they are sound documents, and each plays through
// the runtime target's steps.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "fuzz/runtime_seeds.h"
#include "fuzz/scene_runtime.h"
#include "objects/view_obj_ctrl.h"
#include "scene/scene_document.h"

namespace {

using runtime_seeds::Seed;

// The class names of every item a document holds by class name.
std::set<ds_string> ClassesIn(const SceneDocument& doc) {
  // Gathers names into a set, so a class that stands in a document several times counts once. Null
  // slides, lights and descriptions are skipped, since the calls below dereference what the lists
  // hold.
  std::set<ds_string> names;
  for (const auto& slide : doc.root->slides) {
    if (!slide) continue;
    names.insert(ds_string(slide->ClassName()));
    if (slide->light) names.insert(ds_string(slide->light->ClassName()));
    for (const auto* list : {&slide->descriptions, &slide->extraDescriptions}) {
      for (const auto& d : *list) {
        if (d) names.insert(ds_string(d->ClassName()));
      }
    }
  }
  return names;
}

TEST(FuzzSeeds, EveryRegisteredClassStandsInASeed) {
  std::set<ds_string> reached;
  for (const Seed& seed : runtime_seeds::Seeds()) {
    const SceneDocument doc = ReadSceneDocument(seed.bytes.data(), seed.bytes.size());
    const std::set<ds_string> names = ClassesIn(doc);
    // The union over all seeds is what counts: a class passes when at least one seed holds it,
    // whichever seed that is.
    reached.insert(names.begin(), names.end());
  }
  // Counted because the loop below checks nothing when the three registries are empty. With the
  // final check on the count, an empty set of registries fails instead of passing silently.
  size_t registered = 0;
  for (const auto& family :
       {LightReaders().Names(), SlideReaders().Names(), ObjectReaders().Names()}) {
    for (const ds_string& name : family) {
      ++registered;
      EXPECT_TRUE(reached.contains(name)) << ToUtf8(name);
    }
  }
  // The engine registers lights, slides and scene objects.
  EXPECT_GE(registered, 3u);
}

TEST(FuzzSeeds, EachObjectClassHasASeedOfItsOwnThatPlays) {
  // Kept in a local for the whole test, because `seed` below points into this vector.
  const std::vector<Seed> seeds = runtime_seeds::Seeds();
  for (const ds_string& name : ObjectReaders().Names()) {
    SCOPED_TRACE(ToUtf8(name));
    const std::string wanted = "object_" + ToUtf8(name);
    const Seed* seed = nullptr;
    for (const Seed& s : seeds) {
      if (s.name == wanted) seed = &s;
    }
    // This and the size checks below are ASSERTs because the lines after them dereference or index
    // what was checked. The first class without its seed therefore ends the test, and later
    // classes are not looked at.
    ASSERT_NE(seed, nullptr);
    const SceneDocument doc = ReadSceneDocument(seed->bytes.data(), seed->bytes.size());
    ASSERT_EQ(doc.root->slides.size(), 1u);
    const auto& slide = *doc.root->slides[0];
    ASSERT_EQ(slide.descriptions.size(), 1u);
    EXPECT_EQ(slide.descriptions[0]->ClassName(), name);
    ASSERT_EQ(slide.extraDescriptions.size(), 1u);
    EXPECT_EQ(slide.extraDescriptions[0]->ClassName(), name);
    // Built: one drawn object and one advanced only.
    const scene_runtime::PlayResult r = scene_runtime::Play(seed->bytes.data(), seed->bytes.size());
    EXPECT_TRUE(r.loaded);
    // The same class stands once in descriptions and once in extraDescriptions, so a play that
    // drops either list gives 1 here and not 2.
    EXPECT_EQ(r.objects, 2u);
  }
}

TEST(FuzzSeeds, SeedsReadAndWriteBackToTheirOwnBytes) {
  for (const Seed& seed : runtime_seeds::Seeds()) {
    SCOPED_TRACE(seed.name);
    SceneDocument doc = ReadSceneDocument(seed.bytes.data(), seed.bytes.size());
    // These seeds cannot come back byte for byte, so the values read from them are checked
    // instead. A slide or description that is not there, or one of another class, makes `at` or
    // the reference cast throw, which GoogleTest reports as a failure.
    if (seed.name.starts_with("legacy")) {
      // Stored at versions the writer no longer makes: it writes the current ones.
      const auto& fish =
          dynamic_cast<const DS_BaseSpriteProp&>(*doc.root->slides.at(0)->descriptions.at(0));
      EXPECT_EQ(fish.legacyFrames.size(), 2u);
      EXPECT_EQ(fish.legacyTimes.size(), 2u);
      EXPECT_EQ(fish.count.value, 5u);
      continue;
    }
    EXPECT_EQ(WriteSceneDocument(doc), seed.bytes);
  }
}

TEST(FuzzSeeds, EverySeedPlaysThroughTheRuntimeSteps) {
  for (const Seed& seed : runtime_seeds::Seeds()) {
    SCOPED_TRACE(seed.name);
    const scene_runtime::PlayResult r = scene_runtime::Play(seed.bytes.data(), seed.bytes.size());
    EXPECT_TRUE(r.loaded);
    // Loading alone is not enough: a document that reads well but builds no object fails here.
    EXPECT_GE(r.objects, 1u);
  }
}

TEST(FuzzSeeds, TheNaNSeedHoldsFractionsThatAreNotFinite) {
  for (const Seed& seed : runtime_seeds::Seeds()) {
    if (seed.name != "nan_view_fractions") continue;
    const SceneDocument doc = ReadSceneDocument(seed.bytes.data(), seed.bytes.size());
    size_t nan = 0, infinite = 0, huge = 0;
    for (const auto& d : doc.root->slides.at(0)->descriptions) {
      // Screen effects have no view rectangle; their corners stand in for it.
      const auto* v = dynamic_cast<const DS_ViewObjCtrl*>(d.get());
      if (!v) continue;
      // The three counts do not overlap. Infinity is kept out of `huge` by isfinite, while a
      // finite -2e10 gets in through fabs. Each kind must turn up somewhere in the seed, not in
      // each object.
      for (float f : {v->normLeft, v->normRight, v->normTop, v->normBottom}) {
        nan += std::isnan(f) ? 1 : 0;
        infinite += std::isinf(f) ? 1 : 0;
        huge += std::isfinite(f) && std::fabs(f) >= 1e10f ? 1 : 0;
      }
    }
    EXPECT_GT(nan, 0u);
    EXPECT_GT(infinite, 0u);
    EXPECT_GT(huge, 0u);
    return;
  }
  // Reached only when no seed bears the name, as the matching seed returns from inside the loop.
  // Without it, renaming the seed would leave a test that checks nothing.
  FAIL() << "no seed nan_view_fractions";
}

TEST(FuzzSeeds, DamagedBytesDoNotLoad) {
  const std::vector<Seed> seeds = runtime_seeds::Seeds();
  const runtime_seeds::Bytes& b = seeds.front().bytes;
  // Cuts to nothing, to one byte, to half, and to all but the last byte. The last one shows that a
  // document short by a single byte is refused too, not loaded in part.
  for (size_t cut : {size_t{0}, size_t{1}, b.size() / 2, b.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(scene_runtime::Play(b.data(), cut).loaded);
  }
}

// The runtime target's device makes pictures from their headers alone and
// refuses those that claim more than its largest side.
TEST(FuzzRuntimeDevice, SizesPicturesFromTheirHeadersUpToItsLargestSide) {
  // Builds a square picture with an 18-byte header. Width and height are stored low byte first, so
  // a side of 16384 (0x4000) gives the bytes 00 40. The body is the same for each side: 8 runs of
  // 128 pixels make 1024, exactly 32 x 32. For a larger side the header claims far more than the
  // body holds.
  const auto tga = [](uint16_t side) {
    runtime_seeds::Bytes b(18, 0);
    b[2] = 10;  // run-length true colour
    b[12] = b[14] = static_cast<uint8_t>(side & 0xFF);
    b[13] = b[15] = static_cast<uint8_t>(side >> 8);
    b[16] = 32;
    for (int i = 0; i < 8; ++i) b.insert(b.end(), {0xFF, 1, 2, 3, 4});  // 128 pixels each
    return b;
  };
  // A PNG whose first data chunk is empty: its header reads, its pixels need not.
  runtime_seeds::Bytes emptyData = runtime_seeds::PngStrip();
  // The signature takes 8 bytes and the IHDR chunk 25, so the next chunk's big-endian length lies
  // at 33 to 36. Byte 36 is its lowest byte, and clearing it gives zero as long as the chunk is
  // shorter than 256 bytes.
  emptyData[36] = 0;  // the IDAT chunk's length, after the signature and IHDR
  const uint32_t max = scene_runtime::CappedDevice::kMaxTextureSide;
  // Sides are tried just at the limit, one past it, and above 2^31. The last kind turns negative
  // when held in a signed 32-bit number, where a plain "greater than the limit" test would let it
  // pass.
  const struct {
    const char* name;
    runtime_seeds::Bytes bytes;
    uint32_t width, height;  // of the texture made; 0 when refused
  } cases[] = {
      {"dds_at_the_limit", runtime_seeds::DdsStandIn(max, 16), max, 16},
      {"dds_past_the_limit", runtime_seeds::DdsStandIn(max + 1, 16), 0, 0},
      {"dds_of_2^31", runtime_seeds::DdsStandIn(0x80000001u, 16), 0, 0},
      {"dds_tall", runtime_seeds::DdsStandIn(16, 0xFFFFFFFFu), 0, 0},
      {"dds_of_no_size", runtime_seeds::DdsStandIn(0, 16), 0, 0},
      {"png", runtime_seeds::PngStrip(), 4, 1},
      {"png_with_empty_data", emptyData, 4, 1},
      {"tga_small", tga(32), 32, 32},
      {"tga_huge", tga(16384), 0, 0},
      {"not_a_picture", {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new device for each case, so that no picture made or refused before can affect the next
    // result.
    scene_runtime::CappedDevice device;
    gfx::ImageInfo info;
    const gfx::TextureRef t =
        device.CreateTextureFromMemory(c.bytes.data(), c.bytes.size(), gfx::TextureLoad{}, &info);
    EXPECT_EQ(t != nullptr, c.width != 0);
    if (t) {
      EXPECT_EQ(info.width, c.width);
      EXPECT_EQ(info.height, c.height);
    }
  }
}

TEST(FuzzSeeds, TheDictionaryHoldsEveryStoredClassNameInItsStoredForm) {
  const std::string dict = runtime_seeds::Dictionary();
  const std::vector<ds_string> names = runtime_seeds::StoredClassNames();
  for (const auto& family :
       {LightReaders().Names(), SlideReaders().Names(), ObjectReaders().Names()}) {
    for (const ds_string& name : family) {
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << ToUtf8(name);
    }
  }
  // Two entries spelled out in full. After the three marker bytes comes the length in characters,
  // 0x0B for the 11 of DS_2D_Light, then each character as two bytes, low byte first.
  const struct {
    const char16_t* name;
    const char* entry;
  } cases[] = {
      {u"DS_2D_Light",
       "class_DS_2D_Light=\"\\xFF\\xFE\\xFF\\x0BD\\x00S\\x00_\\x002\\x00D\\x00_\\x00L\\x00i\\x00g"
       "\\x00h\\x00t\\x00\"\n"},
      {u"DSM_Camera",
       "class_DSM_Camera=\"\\xFF\\xFE\\xFF\\x0AD\\x00S\\x00M\\x00_\\x00C\\x00a\\x00m\\x00e\\x00r"
       "\\x00a\\x00\"\n"},
  };
  for (const auto& c : cases) EXPECT_NE(dict.find(c.entry), std::string::npos) << ToUtf8(c.name);
  // The other names are checked only up to the marker bytes, which shows that each has an entry in
  // the stored form.
  for (const ds_string& name : names) {
    EXPECT_NE(dict.find("class_" + ToUtf8(name) + "=\"\\xFF\\xFE\\xFF"), std::string::npos)
        << ToUtf8(name);
  }
  // libFuzzer takes words of at most 64 bytes: each escaped byte is four characters.
  size_t start = 0;
  while (start < dict.size()) {
    const size_t end = dict.find('\n', start);
    // On a last line without a newline `end` is npos; the count is then larger than what is left,
    // and substr stops at the end of the text.
    const std::string line = dict.substr(start, end - start);
    start = end == std::string::npos ? dict.size() : end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t quote = line.find('"');
    ASSERT_NE(quote, std::string::npos) << line;
    ASSERT_EQ(line.back(), '"') << line;
    size_t bytes = 0;
    // Counts the bytes a word stands for, not its characters. `\xFF` moves on by four characters
    // and another escape, such as `\\`, by two, each for one byte. A class name of n characters
    // takes 4 + 2n bytes, so DS_2D_Light needs 26 and a name of 30 characters just reaches 64.
    for (size_t i = quote + 1; i + 1 < line.size(); ++i, ++bytes) {
      if (line[i] == '\\') i += line[i + 1] == 'x' ? 3 : 1;
    }
    EXPECT_LE(bytes, 64u) << line;
  }
}

}  // namespace
