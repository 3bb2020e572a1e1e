// The example scene's sounds as the build makes them: two music tracks of
// its own, and a creek that loops on the second slide only.

#include <gtest/gtest.h>

#include "audio/recording/recording_audio.h"
#include "scene/scene_document.h"
#include "scene/slide_show.h"
#include "sound/wav_reader.h"
#include "sound/wav_sound.h"
#include "tests/example_scene.h"
#include "tests/test_services.h"

namespace {

// An MPEG audio frame starts with 11 set bits.
bool StartsWithMpegFrame(const std::vector<uint8_t>& b) {
  return b.size() > 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;
}

TEST(ExampleSceneSound, CarriesTwoDifferentTracksAndACreekOnTheSecondSlide) {
  const std::vector<uint8_t> bytes = ExampleSceneBytes();
  ASSERT_FALSE(bytes.empty()) << PELLUCIDE_EXAMPLE_SCENE;
  TestServices services;
  audio::RecordingAudioDevice audio;
  services.services.audioDevice = &audio;
  std::unique_ptr<DS_SlideShow_Light> root = LoadSceneDocument(bytes.data(), bytes.size());

  ASSERT_EQ(root->music.size(), 2u);
  const Blob& first = root->music[0]->file;
  const Blob& second = root->music[1]->file;
  EXPECT_EQ(first.name, u"meadow-theme.mp3");
  EXPECT_EQ(second.name, u"reef-theme.mp3");
  EXPECT_TRUE(StartsWithMpegFrame(first.data));
  EXPECT_TRUE(StartsWithMpegFrame(second.data));
  EXPECT_NE(first.data, second.data);
  // Small: a few tens of kilobytes each.
  EXPECT_LT(first.data.size(), 100000u);
  EXPECT_LT(second.data.size(), 100000u);

  ASSERT_GE(root->slides.size(), 3u);
  for (size_t i = 0; i < root->slides.size(); ++i) {
    if (i == 1) continue;
    for (const auto& extra : root->slides[i]->extraDescriptions) {
      EXPECT_EQ(dynamic_cast<const DS_Sound_Ctrl*>(extra.get()), nullptr) << "slide " << i;
    }
  }
  ASSERT_EQ(root->slides[1]->extraDescriptions.size(), 1u);
  const auto* creek =
      dynamic_cast<const DS_WAV_Constructor*>(root->slides[1]->extraDescriptions[0].get());
  ASSERT_NE(creek, nullptr);
  EXPECT_EQ(creek->repeatMode.value, 0);  // continuous

  for (auto& s : root->slides) s->Build();
  ASSERT_EQ(audio.Buffers().size(), 1u);
  const audio::BufferRecord& buffer = *audio.Buffers()[0];
  EXPECT_EQ(buffer.format.channels, 1);
  EXPECT_GE(buffer.bytes.size(), buffer.format.samplesPerSecond);  // a second or more

  root->Advance(0);
  EXPECT_FALSE(buffer.playing);
  // The first slide starts at the end of its fade-in.
  const float firstEnd = root->start + root->slides[0]->TotalTime();
  const float secondEnd = firstEnd + 0.1f + root->slides[1]->TotalTime();
  root->Advance(firstEnd - 1);
  EXPECT_FALSE(buffer.playing);
  root->Advance(firstEnd + 0.1f);  // the reef slide
  EXPECT_TRUE(buffer.playing);
  EXPECT_TRUE(buffer.looping);
  root->Advance(secondEnd + 0.2f);  // the night slide
  EXPECT_FALSE(buffer.playing);
}

}  // namespace
