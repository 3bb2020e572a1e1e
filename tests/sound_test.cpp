// WAV sounds: the stored form of the sound description, the buffer it
// makes from the document's WAV (format, bytes, volume and pan held within
// what the device takes), continuous sounds that play only while their slide
// is current, random plays at pauses drawn from the shared generator, and
// silence (never a failure) for a damaged WAV, a missing record or no device.

#include "sound/wav_sound.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "audio/recording/recording_audio.h"
#include "common/random.h"
#include "lights/light_2d.h"
#include "scene/scene_document.h"
#include "scene/slide_show.h"
#include "tests/test_services.h"
#include "tests/test_wav.h"

namespace {

using audio::BufferRecord;
using test_wav::Bytes;

const DS_FileLink3 kCreek{u"sounds\\creek.wav", 11};
const DS_FileLink3 kBird{u"sounds\\bird.wav", 12};
const DS_FileLink3 kDamaged{u"sounds\\damaged.wav", 13};

// A WAV description of `link` with the given settings.
std::unique_ptr<DS_WAV_Constructor> Wav(const DS_FileLink3& link, unsigned volume = 100,
                                        unsigned pan = 50, int repeatMode = 0,
                                        unsigned minPause = 0, unsigned maxPause = 5) {
  auto d = std::make_unique<DS_WAV_Constructor>();
  d->name = link.path;
  d->soundLink = link;
  d->volume.value = volume;
  d->pan.value = pan;
  d->repeatMode.value = repeatMode;
  d->minPause.value = minPause;
  d->maxPause.value = maxPause;
  return d;
}

// A slide of `seconds` (no fades) whose advanced-only objects are `sounds`.
SceneRef<DS_SlideContainer> SoundSlide(unsigned seconds,
                                       std::vector<std::unique_ptr<DS_ABObj_Constructor>> sounds) {
  auto slide = std::make_shared<DS_SlideContainer>();
  slide->fadeIn.value = 0;
  slide->fadeOut.value = 0;
  slide->duration.value = seconds;
  slide->light = std::make_shared<DS_2D_Light>();
  for (auto& s : sounds) slide->extraDescriptions.push_back(std::move(s));
  return slide;
}

// The document's resources: the WAV files in the list that carries sounds.
void AddSounds(DS_DocResManager& res) {
  const auto add = [&](const DS_FileLink3& link, Bytes bytes) {
    FileRecord r;
    r.name = link.path;
    r.data = std::move(bytes);
    res.effectFiles.push_back({link.Key(), {r}});
  };
  add(kCreek, test_wav::Mono16(64));
  add(kBird, test_wav::Riff({test_wav::Chunk("fmt ", test_wav::Format(1, 2, 44100, 16)),
                             test_wav::Chunk("data", test_wav::Samples(400, 9))}));
  // The data chunk claims more than the file holds.
  add(kDamaged, test_wav::Riff({test_wav::Chunk("fmt ", test_wav::Format(1, 1, 22050, 16)),
                                test_wav::Chunk("data", test_wav::Samples(64), 1 << 20)}));
}

// A scene written and loaded back, as the player reads it, with the
// recording audio device in its services.
class SoundScene : public ::testing::Test {
 protected:
  void SetUp() override { services.services.audioDevice = &audio; }

  void Load(SceneDocument& doc) {
    AddSounds(*doc.resources);
    const std::vector<uint8_t> bytes = WriteSceneDocument(doc);
    root = LoadSceneDocument(bytes.data(), bytes.size());
    for (auto& s : root->slides) s->Build();
  }

  const BufferRecord& Buffer(size_t i) { return *audio.Buffers().at(i); }

  TestServices services;
  audio::RecordingAudioDevice audio;
  std::unique_ptr<DS_SlideShow_Light> root;
};

TEST(SoundVolume, BufferVolumeAndPanAtTheirPointsAndHeldWithinTheDevicesRange) {
  const struct {
    uint32_t stored;
    long volume, pan;
  } cases[] = {
      {0, -5000, -5000},         {50, -2500, 0},       {100, 0, 5000},
      {150, 0, 10000},           {151, 0, 10000},      {1000, 0, 10000},
      {UINT_MAX / 50, 0, 10000}, {UINT_MAX, 0, 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(SoundBufferVolume(c.stored), c.volume);
    EXPECT_EQ(SoundBufferPan(c.stored), c.pan);
  }
}

TEST(SoundDescription, StoresItsFieldsInOrderAndReadsThemBack) {
  auto d = Wav(kCreek, 70, 20, 1, 2, 9);
  d->name = u"Creek";
  DS_IOF_W w;
  d->Save(w);
  const std::vector<uint8_t>& b = w.Bytes();

  // The stored form, written out by hand.
  DS_IOF_W expected;
  WriteSectionHeader(expected, u"DS_WAV_Constructor", 1);
  expected.WriteString(kCreek.path);
  expected.WriteInt64(kCreek.stamp);
  WriteSectionHeader(expected, u"DS_Sound_Ctrl", 2);
  for (uint32_t v : {70u, 20u, 1u, 2u, 9u}) expected.WriteUInt(v);
  WriteSectionHeader(expected, u"DS_ABObj_Constructor", 1);
  expected.WriteString(u"Creek");
  EXPECT_EQ(b, expected.Bytes());

  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  std::unique_ptr<DS_ABObj_Constructor> read = ReadObject(r);
  EXPECT_EQ(buf.Remaining(), 0u);
  auto* wav = dynamic_cast<DS_WAV_Constructor*>(read.get());
  ASSERT_NE(wav, nullptr);
  EXPECT_EQ(wav->soundLink.path, kCreek.path);
  EXPECT_EQ(wav->soundLink.stamp, kCreek.stamp);
  EXPECT_EQ(wav->volume.value, 70u);
  EXPECT_EQ(wav->pan.value, 20u);
  EXPECT_EQ(wav->repeatMode.value, 1);
  EXPECT_EQ(wav->minPause.value, 2u);
  EXPECT_EQ(wav->maxPause.value, 9u);
  EXPECT_EQ(wav->name, u"Creek");
  EXPECT_EQ(wav->nextPlay, 0.0f);
  EXPECT_EQ(wav->soundBuffer, nullptr);
}

TEST(SoundDescription, EveryStoredVersionOfTheSoundSectionReadsTheSameFields) {
  // No field of the sound section depends on its version: 1 and 2 read alike.
  for (int32_t version : {1, 2}) {
    SCOPED_TRACE(version);
    DS_IOF_W w;
    WriteSectionHeader(w, u"DS_WAV_Constructor", 1);
    w.WriteString(u"a.wav");
    w.WriteInt64(5);
    WriteSectionHeader(w, u"DS_Sound_Ctrl", version);
    for (uint32_t v : {10u, 90u, 3u, 4u, 8u}) w.WriteUInt(v);
    WriteSectionHeader(w, u"DS_ABObj_Constructor", 1);
    w.WriteString(u"Old");
    ResourceBuffer buf(w.Bytes().data(), w.Bytes().size());
    DocumentReader r(buf);
    std::unique_ptr<DS_ABObj_Constructor> read = ReadObject(r);
    EXPECT_EQ(buf.Remaining(), 0u);
    auto* wav = dynamic_cast<DS_WAV_Constructor*>(read.get());
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(wav->volume.value, 10u);
    EXPECT_EQ(wav->pan.value, 90u);
    EXPECT_EQ(wav->repeatMode.value, 3);
    EXPECT_EQ(wav->minPause.value, 4u);
    EXPECT_EQ(wav->maxPause.value, 8u);
    EXPECT_EQ(wav->name, u"Old");
  }
}

TEST(SoundDescription, ACutDescriptionIsAFormatError) {
  DS_IOF_W w;
  Wav(kCreek)->Save(w);
  for (size_t n = 0; n < w.Bytes().size(); ++n) {
    ResourceBuffer buf(w.Bytes().data(), n);
    DocumentReader r(buf);
    EXPECT_THROW(ReadObject(r), FormatError) << n;
  }
}

TEST(SoundDescription, DefaultsAreFullVolumeCentredAndContinuous) {
  DS_WAV_Constructor d;
  EXPECT_EQ(d.volume.value, 100u);
  EXPECT_EQ(d.pan.value, 50u);
  EXPECT_EQ(d.repeatMode.value, 0);
  EXPECT_EQ(d.minPause.value, 0u);
  EXPECT_EQ(d.maxPause.value, 5u);
}

TEST_F(SoundScene, BuildingMakesTheBufferFromTheWavWithItsVolumeAndPanButPlaysNothing) {
  SceneDocument doc;
  std::vector<std::unique_ptr<DS_ABObj_Constructor>> sounds;
  sounds.push_back(Wav(kCreek, 60, 0));
  sounds.push_back(Wav(kBird, 100, 100, 1));
  doc.root->slides.push_back(SoundSlide(5, std::move(sounds)));
  Load(doc);

  ASSERT_EQ(audio.Buffers().size(), 2u);
  const BufferRecord& creek = Buffer(0);
  EXPECT_EQ(creek.format.channels, 1);
  EXPECT_EQ(creek.format.samplesPerSecond, 22050u);
  EXPECT_EQ(creek.format.bitsPerSample, 16);
  EXPECT_EQ(creek.format.blockAlign, 2);
  EXPECT_EQ(creek.bytes, test_wav::Samples(64));
  EXPECT_EQ(creek.volumes, std::vector<long>{-2000});
  EXPECT_EQ(creek.pans, std::vector<long>{-5000});
  const BufferRecord& bird = Buffer(1);
  EXPECT_EQ(bird.format.channels, 2);
  EXPECT_EQ(bird.format.samplesPerSecond, 44100u);
  EXPECT_EQ(bird.bytes, test_wav::Samples(400, 9));
  EXPECT_EQ(bird.volumes, std::vector<long>{0});
  EXPECT_EQ(bird.pans, std::vector<long>{5000});
  // Nothing plays before a slide is current.
  EXPECT_EQ(creek.plays + bird.plays, 0);
  EXPECT_EQ(audio.PlayingCount(), 0u);
}

TEST_F(SoundScene, ALoopPlaysOnlyWhileItsSlideIsCurrentAndRestartsFromItsStart) {
  SceneDocument doc;
  for (const DS_FileLink3* link : {&kCreek, &kBird}) {
    std::vector<std::unique_ptr<DS_ABObj_Constructor>> sounds;
    sounds.push_back(Wav(*link));
    doc.root->slides.push_back(SoundSlide(10, std::move(sounds)));
  }
  Load(doc);
  ASSERT_EQ(audio.Buffers().size(), 2u);
  const BufferRecord& first = Buffer(0);
  const BufferRecord& second = Buffer(1);

  root->Advance(0);  // the first slide becomes current
  EXPECT_TRUE(first.playing);
  EXPECT_TRUE(first.looping);
  EXPECT_EQ(first.rewinds, 1);
  EXPECT_FALSE(second.playing);  // the loop of a slide not shown yet is silent
  EXPECT_EQ(second.plays, 0);

  root->Advance(5);
  EXPECT_TRUE(first.playing);
  EXPECT_EQ(first.plays, 1);  // not started again while it plays

  root->Advance(10.5f);  // the second slide
  EXPECT_FALSE(first.playing);
  EXPECT_EQ(first.stops, 1);
  EXPECT_TRUE(second.playing);
  EXPECT_TRUE(second.looping);

  root->Advance(21);  // back to the first: from its start again
  EXPECT_TRUE(first.playing);
  EXPECT_EQ(first.plays, 2);
  EXPECT_EQ(first.rewinds, 2);
  EXPECT_FALSE(second.playing);

  // Order in the device's log: the rewind before each play.
  std::vector<std::string> firstCalls;
  for (const std::string& line : audio.Log()) {
    if (line.rfind("buffer 0 ", 0) == 0) firstCalls.push_back(line.substr(9));
  }
  EXPECT_EQ(firstCalls, (std::vector<std::string>{"made", "volume 0", "pan 0", "rewind",
                                                  "play loop", "stop", "rewind", "play loop"}));

  root.reset();  // the scene goes: its buffers are released
  EXPECT_TRUE(first.released);
  EXPECT_TRUE(second.released);
}

TEST_F(SoundScene, RandomPlaysStartOnTheFirstUpdateThenAfterEachDrawnPause) {
  SceneDocument doc;
  std::vector<std::unique_ptr<DS_ABObj_Constructor>> sounds;
  sounds.push_back(Wav(kBird, 100, 50, 1, 2, 2));  // a pause of exactly 2 s
  sounds.push_back(Wav(kCreek, 100, 50, 7, 1, 4));
  doc.root->slides.push_back(SoundSlide(100, std::move(sounds)));
  Load(doc);
  const BufferRecord& fixed = Buffer(0);
  const BufferRecord& drawn = Buffer(1);

  SeedRandom(1);
  root->Advance(0.5f);  // first update: both play once
  EXPECT_EQ(fixed.plays, 1);
  EXPECT_FALSE(fixed.looping);
  EXPECT_EQ(drawn.plays, 1);
  // The draws in object order: one for each sound played, here the fixed
  // pause's first, then the drawn one's.
  uint32_t state = 1;
  const auto draw = [&state](float a, float b) {
    state = state * 214013u + 2531011u;
    return a + static_cast<float>((state >> 16) & 0x7FFF) / 32767.0f * (b - a);
  };
  EXPECT_EQ(draw(2, 2), 2.0f);
  const float drawnNext = 0.5f + draw(1, 4);
  EXPECT_EQ(RandomState(), state);

  const auto wav = [&](size_t i) {
    return dynamic_cast<DS_WAV_Constructor*>(root->slides[0]->extraObjects[i]->description.get());
  };
  EXPECT_EQ(wav(0)->nextPlay, 2.5f);
  EXPECT_EQ(wav(1)->nextPlay, drawnNext);

  root->Advance(2.5f);  // not strictly after the deadline
  EXPECT_EQ(fixed.plays, 1);
  root->Advance(2.51f);
  EXPECT_EQ(fixed.plays, 2);
  EXPECT_FLOAT_EQ(wav(0)->nextPlay, 4.51f);
  root->Advance(4.6f);
  EXPECT_EQ(fixed.plays, 3);
  EXPECT_EQ(fixed.rewinds, 3);  // every play from the start
  EXPECT_EQ(fixed.loopedPlays, 0);
  // A random sound never loops, even when its slide becomes current.
  EXPECT_EQ(drawn.loopedPlays, 0);
}

TEST_F(SoundScene, ARandomSoundIsQuietWhileItsSlideIsNotCurrent) {
  SceneDocument doc;
  for (unsigned seconds : {4u, 4u}) {
    std::vector<std::unique_ptr<DS_ABObj_Constructor>> sounds;
    sounds.push_back(Wav(kCreek, 100, 50, 1, 0, 0));
    doc.root->slides.push_back(SoundSlide(seconds, std::move(sounds)));
  }
  Load(doc);
  root->Advance(0);
  root->Advance(1);
  const int firstPlays = Buffer(0).plays;
  EXPECT_GE(firstPlays, 1);
  EXPECT_EQ(Buffer(1).plays, 0);
  root->Advance(4.5f);  // the second slide: the first's sound stops
  EXPECT_FALSE(Buffer(0).playing);
  root->Advance(5);
  root->Advance(6);
  EXPECT_EQ(Buffer(0).plays, firstPlays);
  EXPECT_GE(Buffer(1).plays, 1);
}

TEST_F(SoundScene, ADamagedWavAMissingRecordOrARefusedBufferStaySilent) {
  SceneDocument doc;
  std::vector<std::unique_ptr<DS_ABObj_Constructor>> sounds;
  sounds.push_back(Wav(kDamaged));
  sounds.push_back(Wav(DS_FileLink3(u"sounds\\not-carried.wav", 99)));
  sounds.push_back(Wav(kDamaged, 100, 50, 1));
  doc.root->slides.push_back(SoundSlide(5, std::move(sounds)));
  Load(doc);
  EXPECT_TRUE(audio.Buffers().empty());
  uint32_t state = RandomState();
  root->Advance(0);
  root->Advance(1);
  for (auto& o : root->slides[0]->extraObjects) o->NotifyC(0);
  root->Advance(2);
  // Silent sounds play nothing and draw no random numbers.
  EXPECT_EQ(RandomState(), state);
  EXPECT_TRUE(audio.Buffers().empty());

  // A device that refuses the buffer.
  audio.refuseBuffers = true;
  auto object = Wav(kCreek)->CreateObject();
  object->SetSlideActive(true);
  object->Update(1);
  EXPECT_TRUE(audio.Buffers().empty());
  EXPECT_EQ(audio.Log().back(), "buffer refused");
}

TEST(SoundWithoutDevice, NothingPlaysAndNothingFails) {
  TestServices services;  // no audio device
  DS_DocResManager res;
  AddSounds(res);
  static_cast<DocResourceCache&>(services.Resources()).BuildTables(res);
  auto object = Wav(kCreek, 100, 50, 1)->CreateObject();
  object->SetSlideActive(true);
  object->Update(1);
  object->NotifyC(0);
  object->SetSlideActive(false);
  auto* sound = dynamic_cast<DS_Sound*>(object.get());
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->playing, 0);
  EXPECT_EQ(dynamic_cast<DS_WAV_Constructor*>(sound->sound)->soundBuffer, nullptr);
}

TEST(SoundObject, CopiesShareTheBufferAndTheObjectOwnsItsCopy) {
  TestServices services;
  audio::RecordingAudioDevice audio;
  services.services.audioDevice = &audio;
  DS_DocResManager res;
  AddSounds(res);
  static_cast<DocResourceCache&>(services.Resources()).BuildTables(res);

  auto d = Wav(kCreek);
  d->StartSound();  // a continuous sound started directly loops at once
  ASSERT_EQ(audio.Buffers().size(), 1u);
  EXPECT_TRUE(audio.Buffers()[0]->looping);
  auto copy = d->Clone();
  EXPECT_EQ(dynamic_cast<DS_WAV_Constructor&>(*copy).soundBuffer, d->soundBuffer);
  copy->PlayOnce();
  EXPECT_EQ(audio.Buffers()[0]->plays, 2);
  EXPECT_FALSE(audio.Buffers()[0]->looping);
  d.reset();
  EXPECT_FALSE(audio.Buffers()[0]->released);  // the copy still holds it
  copy.reset();
  EXPECT_TRUE(audio.Buffers()[0]->released);

  // The runtime object's sound is its description, and Update reaches it only while playing.
  auto object = Wav(kCreek, 100, 50, 1, 3, 3)->CreateObject();
  auto& sound = dynamic_cast<DS_Sound&>(*object);
  EXPECT_EQ(static_cast<DS_ABObj_Constructor*>(sound.sound), object->description.get());
  EXPECT_EQ(sound.playing, 1);
  object->SetSlideActive(false);
  object->Update(10);
  EXPECT_EQ(audio.Buffers()[1]->plays, 0);
  object->SetSlideActive(true);
  object->Update(10);
  EXPECT_EQ(audio.Buffers()[1]->plays, 1);
  object->NotifyC(0);  // plays once on request
  EXPECT_EQ(audio.Buffers()[1]->plays, 2);
}

}  // namespace
