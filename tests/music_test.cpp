// Background music through the render host on the recording player and an
// in-memory track store: every embedded track is written through the store
// and played from the store's file (never from a path the document names,
// even when a file exists there), the tracks play in list order and repeat,
// completion events move on, the volume is held within the player's range,
// and shutdown stops the music before the files go. The sound settings
// reach the player and the device's master volume.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/recording/recording_audio.h"
#include "audio/track_names.h"
#include "gfx/recording/recording_framework.h"
#include "host/registry.h"
#include "host/settings.h"
#include "lights/light_2d.h"
#include "scene/music.h"
#include "scene/render_host.h"
#include "scene/slide_show.h"

namespace {

using Strings = std::vector<std::string>;

SceneRef<DS_AudioFile> Track(const char16_t* storedPath, std::vector<uint8_t> bytes) {
  auto t = std::make_shared<DS_AudioFile>();
  t->name = storedPath;
  t->file.name = storedPath;
  t->file.data = std::move(bytes);
  return t;
}

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw.windowWidth = 320;
    fw.windowHeight = 200;
    host = std::make_unique<RenderHost>(fw, true);
    host->SetAudio(&audio, &player, &store);
    ASSERT_TRUE(host->Initialize(&window));
  }

  // A root of one slide and the given tracks, prepared as at start-up.
  void Prepare(std::vector<SceneRef<DS_AudioFile>> tracks) {
    auto root = std::make_unique<DS_SlideShow_Light>();
    auto slide = std::make_shared<DS_SlideContainer>();
    slide->light = std::make_shared<DS_2D_Light>();
    root->slides.push_back(slide);
    root->music = std::move(tracks);
    host->SetRoot(std::move(root));
    host->PrepareScene();
  }

  // Only the plays, in order.
  Strings Plays() const {
    Strings p;
    for (const std::string& line : player.log) {
      if (line.rfind("play ", 0) == 0) p.push_back(line.substr(5));
    }
    return p;
  }

  int window = 0;
  gfx::RecordingFramework fw;
  audio::RecordingAudioDevice audio;
  audio::RecordingMusicPlayer player;
  audio::MemoryTrackStore store;
  std::unique_ptr<RenderHost> host;
};

TEST_F(MusicTest, ThreeTracksPlayInListOrderAndRepeat) {
  Prepare({Track(u"C:\\music\\one.mp3", {1}), Track(u"C:\\music\\two.mp3", {2}),
           Track(u"C:\\music\\three.mp3", {3})});
  ASSERT_EQ(store.files.size(), 3u);
  EXPECT_EQ(store.files[0].bytes, std::vector<uint8_t>{1});
  EXPECT_EQ(store.files[2].bytes, std::vector<uint8_t>{3});
  EXPECT_EQ(Plays(), Strings{"track1.mp3"});
  EXPECT_EQ(host->MusicCursor(), 1u);
  for (int i = 0; i < 5; ++i) {
    player.Complete();
    host->HandleMusicEvent();
  }
  EXPECT_EQ(Plays(), (Strings{"track1.mp3", "track2.mp3", "track3.mp3", "track1.mp3", "track2.mp3",
                              "track3.mp3"}));
  EXPECT_EQ(host->MusicCursor(), 0u);
}

TEST_F(MusicTest, ASingleTrackRepeatsItself) {
  Prepare({Track(u"theme.mp3", {7, 7})});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(host->MusicCursor(), 0u);
    player.Complete();
    host->HandleMusicEvent();
  }
  EXPECT_EQ(Plays(), Strings(4, "track1.mp3"));
}

TEST_F(MusicTest, OnlyACompletionMovesOnAndOneEventIsTakenAtATime) {
  Prepare({Track(u"a.mp3", {1}), Track(u"b.mp3", {2})});
  player.Report(audio::MusicEvent::Other);
  host->HandleMusicEvent();
  host->HandleMusicEvent();  // nothing pending
  EXPECT_EQ(Plays(), Strings{"track1.mp3"});
  player.Complete();
  player.Complete();
  host->HandleMusicEvent();
  EXPECT_EQ(Plays(), (Strings{"track1.mp3", "track2.mp3"}));
  EXPECT_EQ(player.PendingEvents(), 1u);
}

TEST_F(MusicTest, StartingPlaysTheFirstTrackSilentlyUntilTheSettingsApply) {
  Prepare({Track(u"a.mp3", {1})});
  // The files of an earlier scene go first; then the write, the play, silence.
  EXPECT_EQ(player.log, (Strings{"stop", "play track1.mp3", "volume -10000"}));
  EXPECT_EQ(store.log, (Strings{"remove all", "write track1.mp3"}));

  MemoryRegistry registry;
  struct Env : SettingsEnvironment {
    ds_string ExecutablePath() override { return u"p.exe"; }
    uint16_t SystemDefaultLanguage() override { return 0x409; }
    void MinimizeAllWindows() override {}
  } env;
  SettingsStore settings(registry, env);
  const struct {
    int volume;
    bool mute;
    long music, master;
  } cases[] = {
      {0, true, -10000, -10000}, {100, true, -10000, -10000}, {37, true, -10000, -10000},
      {0, false, -4000, -5000},  {100, false, 0, 0},          {50, false, -2000, -2500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " mute " << c.mute);
    settings.SetSoundVolume(c.volume);
    settings.SetMuted(c.mute);
    settings.ApplySoundVolumeTo(&player, &audio);
    EXPECT_EQ(player.volume, c.music);
    EXPECT_EQ(audio.masterVolumes.back(), c.master);
  }
  // Missing ones are left alone.
  settings.ApplySoundVolumeTo(nullptr, nullptr);
}

TEST_F(MusicTest, TheHostHoldsTheMusicVolumeWithinThePlayersRange) {
  Prepare({Track(u"a.mp3", {1})});
  const long cases[][2] = {{-20000, -10000}, {-10000, -10000}, {-4000, -4000}, {0, 0}, {500, 0}};
  for (const auto& c : cases) {
    host->SetMusicVolume(c[0]);
    EXPECT_EQ(player.volume, c[1]) << c[0];
  }
  MusicPlayerVolume target(&player);
  target.SetVolume(-99999);
  EXPECT_EQ(player.volume, -10000);
  MasterVolume master(&audio);
  master.SetVolume(12);
  EXPECT_EQ(audio.masterVolumes.back(), 0);
}

// A folder of the test's own; the process id keeps builds run at once apart.
class MusicFilesTest : public MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    dir =
        std::filesystem::temp_directory_path() / ("pellucide-music-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(MusicFilesTest, AStoredPathThatNamesAnExistingFileIsNeverPlayedNorWritten) {
  const std::filesystem::path existing = dir / "existing.mp3";
  std::ofstream(existing, std::ios::binary) << "someone else's file";
  const ds_string storedPath = FromUtf8(existing.string());
  Prepare({Track(storedPath.c_str(), {4, 5, 6})});
  // Played from the store's own copy of the embedded bytes.
  ASSERT_EQ(store.files.size(), 1u);
  EXPECT_EQ(store.files[0].bytes, (std::vector<uint8_t>{4, 5, 6}));
  EXPECT_EQ(Plays(), Strings{"track1.mp3"});
  for (const std::string& p : player.played) EXPECT_NE(p, existing.string());
  // The file there is as it was.
  std::ifstream in(existing, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone else's file");
  // The track keeps its stored path; the copy is what it plays, and its bytes are released.
  EXPECT_EQ(host->Root()->music[0]->file.name, storedPath);
  EXPECT_EQ(host->Root()->music[0]->playPath, "track1.mp3");
  EXPECT_TRUE(host->Root()->music[0]->file.data.empty());
}

TEST_F(MusicTest, StoredNamesChooseOnlyAnAllowedExtensionNeverAPath) {
  const struct {
    const char16_t* stored;
    const char* extension;  // what the store is asked to keep
  } cases[] = {
      {u"C:\\Music\\Theme.MP3", ".mp3"},
      {u"music/loop.wav", ".wav"},
      {u"..\\..\\Windows\\system32\\evil.dll", ""},
      {u"../../etc/passwd", ""},
      {u"C:\\Users\\x\\AppData\\Roaming\\startup.bat", ""},
      {u"tune.mp3\\..\\..\\x", ""},
      {u"no extension", ""},
      {u"", ""},
      {u"dir.mp3/", ""},
      {u"track.mid", ".mid"},
      {u"track.wma.exe", ""},
      {u"unicode.m\u00F63", ""},
  };
  std::vector<SceneRef<DS_AudioFile>> tracks;
  for (const auto& c : cases) tracks.push_back(Track(c.stored, {9}));
  Prepare(tracks);
  ASSERT_EQ(store.files.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(ToUtf8(cases[i].stored));
    EXPECT_EQ(store.files[i].extensionAsked, cases[i].extension);
    EXPECT_EQ(store.files[i].path, "track" + std::to_string(i + 1) + cases[i].extension);
    EXPECT_EQ(audio::TrackExtension(cases[i].stored), cases[i].extension);
  }
  EXPECT_TRUE(audio::IsTrackExtension(".mp3"));
  EXPECT_FALSE(audio::IsTrackExtension(".MP3"));  // the engine lower-cases first
  EXPECT_FALSE(audio::IsTrackExtension(".exe"));
  EXPECT_FALSE(audio::IsTrackExtension("mp3"));
}

TEST_F(MusicTest, ATrackWithoutBytesOrAFailedWriteStopsTheMusicThere) {
  store.failWrites = true;
  Prepare({Track(u"a.mp3", {1}), Track(u"b.mp3", {})});
  EXPECT_TRUE(store.files.empty());
  EXPECT_EQ(host->Root()->music[0]->file.data, std::vector<uint8_t>{1});  // not written
  // Nothing is ever asked to play, and no path of the document reaches the player.
  EXPECT_TRUE(player.played.empty());
  EXPECT_TRUE(player.current.empty());
  player.Complete();
  host->HandleMusicEvent();
  EXPECT_TRUE(player.played.empty());
}

TEST_F(MusicTest, ShutdownStopsTheMusicThenRemovesTheFilesAndLetsGoOfTheSoundOutput) {
  Prepare({Track(u"a.mp3", {1}), Track(u"b.mp3", {2})});
  player.log.clear();
  store.log.clear();
  host->Shutdown();
  EXPECT_EQ(player.log, Strings{"stop"});
  EXPECT_EQ(store.log, Strings{"remove all"});
  EXPECT_TRUE(store.files.empty());
  EXPECT_TRUE(player.current.empty());
  // Later calls reach nothing.
  player.Complete();
  host->HandleMusicEvent();
  host->SetMusicVolume(-100);
  host.reset();
  EXPECT_EQ(player.log, Strings{"stop"});
  EXPECT_EQ(store.log, Strings{"remove all"});
}

TEST_F(MusicTest, ASceneLoadedAgainStartsOverWithFreshFiles) {
  Prepare({Track(u"a.mp3", {1}), Track(u"b.mp3", {2})});
  player.Complete();
  host->HandleMusicEvent();
  host->DeleteRoot();  // a suspend: the root goes
  player.Complete();
  host->HandleMusicEvent();  // no root: nothing follows
  Prepare({Track(u"a.mp3", {1}), Track(u"b.mp3", {2})});
  EXPECT_EQ(Plays(), (Strings{"track1.mp3", "track2.mp3", "track3.mp3"}));
  EXPECT_EQ(store.removals, 2);
  ASSERT_EQ(store.files.size(), 2u);  // the earlier scene's went
  EXPECT_EQ(store.files[0].path, "track3.mp3");
}

TEST(MusicWithoutPlayer, NothingPlaysAndNothingFails) {
  gfx::RecordingFramework fw;
  int window = 0;
  RenderHost host(fw, true);
  ASSERT_TRUE(host.Initialize(&window));
  auto root = std::make_unique<DS_SlideShow_Light>();
  root->music.push_back(Track(u"a.mp3", {1}));
  host.SetRoot(std::move(root));
  host.PrepareScene();
  host.HandleMusicEvent();
  host.PlayNextTrack();
  host.SetMusicVolume(0);
  EXPECT_TRUE(host.Root()->music[0]->playPath.empty());
  EXPECT_EQ(host.Root()->music[0]->file.data, std::vector<uint8_t>{1});
  host.Shutdown();
}

}  // namespace
