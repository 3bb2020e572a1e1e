// The scene document's fixed parts: the root with its slides and music, the
// slide's light and camera, and the resources section, in every stored version.

#include <gtest/gtest.h>

#include "scene/scene_document.h"
#include "tests/test_items.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A stored link is the path followed by a 64-bit stamp. Both the loading tests and the resource
// sections depend on this order.
void WriteLink(DS_IOF_W& w, const char16_t* path, int64_t stamp) {
  w.WriteString(path);
  w.WriteInt64(stamp);
}

// Loads an item from its body alone: the section header, which would carry the version, is not in
// `b`, so the version is passed in. `left` receives the count of unread bytes, which shows whether
// Load stopped exactly at the end of its fields.
template <class T>
std::unique_ptr<T> LoadBody(const Bytes& b, int32_t version, size_t* left = nullptr) {
  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  auto item = std::make_unique<T>();
  item->Load(r, version);
  if (left) *left = buf.Remaining();
  return item;
}

TEST(SceneDocument, DefaultsOfSlidesLightsAndCameras) {
  DS_SlideContainer slide;
  EXPECT_EQ(slide.fadeIn.value, 1u);
  EXPECT_EQ(slide.fadeOut.value, 1u);
  EXPECT_EQ(slide.duration.value, 10u);
  EXPECT_EQ(slide.light, nullptr);
  DS_2D_Light light;
  EXPECT_EQ(light.Image.path, u"common_res.dll");
  EXPECT_EQ(light.Image.stamp, 5);
  EXPECT_EQ(light.Camera.mode.value, 0);
  EXPECT_EQ(light.Camera.zoom.value, 120u);
  // The stored numbers are scaled when used, and by different factors: a zoom of 120 gives 1.2,
  // while a speed of 50 gives 1.0.
  EXPECT_FLOAT_EQ(light.Camera.zoom.result, 1.2f);
  EXPECT_EQ(light.Camera.speed.value, 50u);
  EXPECT_FLOAT_EQ(light.Camera.speed.result, 1.0f);
  EXPECT_EQ(light.Camera.image.path, u"common_res.dll");
  EXPECT_EQ(light.Camera.image.stamp, 6);
}

TEST(SceneDocument, SlideReadsItsFieldsTheLightAndBothObjectLists) {
  DS_IOF_W w;
  w.WriteUInt(2);            // fadeIn
  w.WriteUInt(3);            // fadeOut
  w.WriteUInt(20);           // duration
  // Read back as a signed 32-bit value, so all bits set becomes -1.
  w.WriteDWord(0xFFFFFFFF);  // reserved
  w.WriteString(u"Slide 1");
  // The light carries its own header inside the slide's body, and the camera another inside the
  // light's, so each of the three has its own version.
  WriteSectionHeader(w, u"DS_2D_Light", 3);
  WriteLink(w, u"sky.png", 1700000000);
  WriteSectionHeader(w, u"DSM_Camera", 2);
  w.WriteDWord(1);
  w.WriteUInt(150);
  w.WriteUInt(25);
  // An empty path marks one of the program's own resources, and the stamp is kept beside it
  // unchanged.
  WriteLink(w, u"", 54);
  w.WriteInt(0);  // objects
  w.WriteInt(0);  // extra objects
  // Starts at 1 so that the 0 expected below must have come from the load.
  size_t left = 1;
  auto slide = LoadBody<DS_SlideContainer>(w.Bytes(), 2, &left);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(slide->fadeIn.value, 2u);
  EXPECT_EQ(slide->fadeOut.value, 3u);
  EXPECT_EQ(slide->duration.value, 20u);
  EXPECT_EQ(slide->reserved.value, -1);
  EXPECT_EQ(slide->name.value, u"Slide 1");
  ASSERT_NE(slide->light, nullptr);
  EXPECT_EQ(slide->light->Image.path, u"sky.png");
  EXPECT_EQ(slide->light->Image.stamp, 1700000000);
  EXPECT_EQ(slide->light->Camera.mode.value, 1);
  EXPECT_EQ(slide->light->Camera.zoom.value, 150u);
  EXPECT_EQ(slide->light->Camera.speed.value, 25u);
  EXPECT_TRUE(slide->light->Camera.image.IsOwnResource());
  EXPECT_EQ(slide->light->Camera.image.stamp, 54);

  // Saving writes the same body after the slide's own header.
  DS_IOF_W out;
  // Save writes the header itself, whereas Load starts behind it. The expected bytes are therefore
  // a separately made header plus the body from above.
  slide->Save(out);
  DS_IOF_W header;
  WriteSectionHeader(header, u"DS_SlideContainer", 2);
  Bytes expected = header.Bytes();
  expected.insert(expected.end(), w.Bytes().begin(), w.Bytes().end());
  EXPECT_EQ(out.Bytes(), expected);
}

// The flags say which fields the given versions store. Where hasCamera is false, cameraVersion has
// no effect.
struct VersionCase {
  int32_t lightVersion;
  int32_t cameraVersion;
  bool hasImage;
  bool hasCamera;
  bool hasCameraImage;
};

class LightVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(LightVersions, ReadOnlyTheFieldsOfTheirVersion) {
  const VersionCase& c = GetParam();
  DS_IOF_W w;
  if (c.hasImage) WriteLink(w, u"a.png", 7);
  if (c.hasCamera) {
    WriteSectionHeader(w, u"DSM_Camera", c.cameraVersion);
    w.WriteDWord(1);
    w.WriteUInt(100);
    w.WriteUInt(60);
    if (c.hasCameraImage) WriteLink(w, u"border.png", 9);
  }
  // These four bytes must stay unread. A reader that takes a field its version does not have would
  // eat into them, and `left` would drop below 4.
  w.WriteInt(0x12345678);  // what follows the light
  size_t left = 0;
  auto light = LoadBody<DS_2D_Light>(w.Bytes(), c.lightVersion, &left);
  EXPECT_EQ(left, 4u);
  // A field missing from an old version keeps the value from the constructor, so the default
  // library path is expected here.
  EXPECT_EQ(light->Image.path, c.hasImage ? u"a.png" : u"common_res.dll");
  EXPECT_EQ(light->Camera.mode.value, c.hasCamera ? 1 : 0);
  EXPECT_EQ(light->Camera.image.path, c.hasCameraImage ? u"border.png" : u"common_res.dll");
}

// The light gains its image in version 2 and its camera in version 3; the camera gains its image
// in its own version 2. The last two cases share a light version and differ only in the camera's.
INSTANTIATE_TEST_SUITE_P(Versions, LightVersions,
                         ::testing::Values(VersionCase{1, 2, false, false, false},
                                           VersionCase{2, 2, true, false, false},
                                           VersionCase{3, 1, true, true, false},
                                           VersionCase{3, 2, true, true, true}));

TEST(SceneDocument, VersionOneSlideHasNoSecondObjectList) {
  DS_IOF_W w;
  w.WriteUInt(1);
  w.WriteUInt(1);
  w.WriteUInt(5);
  w.WriteDWord(0);
  w.WriteString(u"");
  WriteSectionHeader(w, u"DS_2D_Light", 1);
  w.WriteInt(0);
  // Were it taken for a count, the load would ask for over two billion objects. The four bytes
  // left over prove that it was not touched.
  w.WriteInt(0x7FFFFFFF);  // the next item's bytes, not a count
  size_t left = 0;
  auto slide = LoadBody<DS_SlideContainer>(w.Bytes(), 1, &left);
  EXPECT_EQ(left, 4u);
  EXPECT_NE(slide->light, nullptr);
}

TEST(SceneDocument, UnknownLightClassLeavesTheSlideWithoutALight) {
  DS_IOF_W w;
  w.WriteUInt(1);
  w.WriteUInt(1);
  w.WriteUInt(5);
  w.WriteDWord(0);
  w.WriteString(u"");
  // The header is followed directly by the two object counts, with no light body, and the slide
  // still loads to its end.
  WriteSectionHeader(w, u"ds_2d_light", 3);  // wrong case: not registered
  w.WriteInt(0);
  w.WriteInt(0);
  auto slide = LoadBody<DS_SlideContainer>(w.Bytes(), 2);
  EXPECT_EQ(slide->light, nullptr);
}

TEST(SceneDocument, EachFamilyHasItsOwnRegistry) {
  // Lookups are case-sensitive, and a class is found only in the registry of its own family.
  EXPECT_NE(LightReaders().Find(u"DS_2D_Light"), nullptr);
  EXPECT_EQ(LightReaders().Find(u"ds_2d_light"), nullptr);
  EXPECT_NE(SlideReaders().Find(u"DS_SlideContainer"), nullptr);
  EXPECT_EQ(ObjectReaders().Find(u"DS_SlideContainer"), nullptr);
  EXPECT_EQ(LightReaders().Find(u"DS_SlideContainer"), nullptr);
  EXPECT_EQ(SlideReaders().Find(u"DS_2D_Light"), nullptr);
  // Fixed-place classes are read by their owners, never looked up.
  EXPECT_EQ(SlideReaders().Find(u"DS_SlideShow_Light"), nullptr);
  EXPECT_EQ(ObjectReaders().Find(u"DSM_Camera"), nullptr);
}

// Builds the section as the given version stores it. Each version appends to the one before:
// version 2 adds effect files and version 3 adds masks, so the earlier parts keep their places.
Bytes ResourcesBody(int version) {
  DS_IOF_W w;
  w.WriteInt(1);  // images
  WriteLink(w, u"fish.png", 3);
  w.WriteInt(2);
  for (int i = 0; i < 2; ++i) {
    FileRecord r;
    // Both records carry the same name under one link and differ in a single data byte, so the
    // loader must keep them as two.
    r.name = u"fish.png";
    r.data = {static_cast<uint8_t>(i)};
    w.WriteFileRecord(r);
  }
  w.WriteInt(1);  // frame times
  WriteLink(w, u"fish.png", 3);
  w.WriteInt(2);
  w.WriteFloat(0.13f);
  w.WriteFloat(0.26f);
  if (version >= 2) {
    w.WriteInt(1);
    WriteLink(w, u"common_res.dll", 78);
    w.WriteInt(1);
    FileRecord r;
    // This record is identified by kind and tag, which repeat the link's stamp and path, and not
    // by a name.
    r.kind = 78;
    r.tag = u"common_res.dll";
    r.data = {0x01, 0x09, 0xFF, 0xFE};
    w.WriteFileRecord(r);
  }
  if (version >= 3) {
    w.WriteInt(1);
    w.WriteString(u"{6D63D3E4-870C-4F65-8B71-05E752B39B60}");
    w.WriteString(u"Mask 1");
    w.WriteBool(true);
    Blob b;
    b.data = {1, 2, 3};
    w.WriteBlob(b);
  }
  w.WriteInt(0x55555555);  // anything after the section is not read
  return w.TakeBytes();
}

TEST(SceneDocument, ResourceSectionsOfEachVersion) {
  for (int v = 1; v <= 3; ++v) {
    size_t left = 0;
    auto res = LoadBody<DS_DocResManager>(ResourcesBody(v), v, &left);
    // Only the closing integer may be unread, in each of the three versions.
    EXPECT_EQ(left, 4u) << v;
    ASSERT_EQ(res->images.size(), 1u);
    EXPECT_EQ(res->images[0].key, (LinkKey{u"fish.png", 3}));
    EXPECT_EQ(res->images[0].records.size(), 2u);
    ASSERT_EQ(res->frameTimes.size(), 1u);
    EXPECT_EQ(res->frameTimes[0].times, (std::vector<float>{0.13f, 0.26f}));
    EXPECT_EQ(res->effectFiles.size(), v >= 2 ? 1u : 0u) << v;
    EXPECT_EQ(res->masks.size(), v >= 3 ? 1u : 0u) << v;
    if (v >= 3) {
      // The first eight hex digits of the text form become data1.
      EXPECT_EQ(res->masks[0].guid.data1, 0x6D63D3E4u);
      EXPECT_EQ(res->masks[0].name, u"Mask 1");
      EXPECT_EQ(res->masks[0].image.data, (Bytes{1, 2, 3}));
    }
  }
}

TEST(SceneDocument, LinkKindsFollowFromThePath) {
  // What counts is the last extension, compared without regard to case. A bare "dll" has no
  // extension, and "a.dll.png" ends in another one.
  EXPECT_TRUE(DS_FileLink3(u"common_res.dll", 5).IsLibrary());
  EXPECT_TRUE(DS_FileLink3(u"COMMON_RES.DLL", 5).IsLibrary());
  EXPECT_TRUE(DS_FileLink3(u"x.Dll", 5).IsLibrary());
  EXPECT_FALSE(DS_FileLink3(u"dll", 5).IsLibrary());
  EXPECT_FALSE(DS_FileLink3(u"a.dll.png", 5).IsLibrary());
  EXPECT_FALSE(DS_FileLink3(u"a.dlls", 5).IsLibrary());
  EXPECT_TRUE(DS_FileLink3(u"", 107).IsOwnResource());
  EXPECT_FALSE(DS_FileLink3(u"a.png", 1).IsOwnResource());
  EXPECT_NE(DS_FileLink3(u"a.png", 1).Key(), DS_FileLink3(u"a.png", 2).Key());
  // Keys are ordered by path first and by stamp only when the paths are equal, so ("a", 9) comes
  // before ("b", 1) despite the larger stamp.
  EXPECT_LT((LinkKey{u"a", 9}), (LinkKey{u"b", 1}));
  EXPECT_LT((LinkKey{u"a", 1}), (LinkKey{u"a", 2}));
}

SceneDocument SmallDocument() {
  SceneDocument doc;
  for (int i = 0; i < 2; ++i) {
    auto slide = std::make_shared<DS_SlideContainer>();
    slide->name.value = i == 0 ? u"One" : u"Two";
    // The durations are 5 and 6, so slides that swap places or are read twice would be noticed.
    slide->duration.value = 5 + i;
    slide->light = std::make_shared<DS_2D_Light>();
    slide->light->Image = DS_ImageFileLink(u"p.png", 1);
    doc.root->slides.push_back(slide);
  }
  auto track = std::make_shared<DS_AudioFile>();
  track->name = u"Theme";
  track->file.name = u"theme.mp3";
  track->file.data = {0xFF, 0xFB, 0x90, 0x00};
  doc.root->music.push_back(track);
  FileRecord pic;
  pic.name = u"p.png";
  pic.data = {0x89, 'P', 'N', 'G'};
  // The key equals the link of both slides, so two slides share one stored picture.
  doc.resources->images.push_back(ResourceEntry{LinkKey{u"p.png", 1}, {pic}});
  return doc;
}

TEST(SceneDocument, WholeDocumentRoundTripsByteForByte) {
  SceneDocument doc = SmallDocument();
  const Bytes bytes = WriteSceneDocument(doc);
  SceneDocument back = ReadSceneDocument(bytes.data(), bytes.size());
  ASSERT_EQ(back.root->slides.size(), 2u);
  EXPECT_EQ(back.root->slides[1]->name.value, u"Two");
  EXPECT_EQ(back.root->slides[1]->duration.value, 6u);
  ASSERT_EQ(back.root->music.size(), 1u);
  EXPECT_EQ(back.root->music[0]->file.data, (Bytes{0xFF, 0xFB, 0x90, 0x00}));
  EXPECT_EQ(back.resources->images.size(), 1u);
  // Writing the loaded document again also covers the fields that the checks above do not name.
  EXPECT_EQ(WriteSceneDocument(back), bytes);

  // Anything after the resources section is ignored.
  Bytes longer = bytes;
  longer.insert(longer.end(), {1, 2, 3});
  EXPECT_NO_THROW(ReadSceneDocument(longer.data(), longer.size()));
}

TEST(SceneDocument, EveryTruncationOfADocumentIsAFormatError) {
  SceneDocument doc = SmallDocument();
  const Bytes bytes = WriteSceneDocument(doc);
  // Runs from the empty input to one byte short of the whole document. The full length is left out
  // because it must load.
  for (size_t len = 0; len < bytes.size(); ++len) {
    // Each cut gets its own allocation, so reading past its end cannot quietly find the rest of
    // the document there.
    const Bytes cut(bytes.begin(), bytes.begin() + len);
    EXPECT_THROW(ReadSceneDocument(cut.data(), cut.size()), FormatError) << "length " << len;
  }
}

TEST(SceneDocument, TheBannerIsSkippedWhateverItSays) {
  SceneDocument doc = SmallDocument();
  // The snowman is outside ASCII, so the skipping must count stored UTF-16 units correctly to land
  // on the root.
  doc.banner = u"anything at all \u2603";
  const Bytes bytes = WriteSceneDocument(doc);
  EXPECT_EQ(ReadSceneDocument(bytes.data(), bytes.size()).root->slides.size(), 2u);
}

}  // namespace
