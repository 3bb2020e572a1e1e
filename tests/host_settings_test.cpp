// The settings store over an in-memory registry: defaults, lazy caching,
// write-through setters, start-up loading, autorun and the volume arithmetic.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/autorun.h"
#include "host/language.h"
#include "host/settings.h"

namespace {

// Plays the system side of the store. A test sets the public fields to choose the answers, and the
// counters record calls, so a test can also prove that a call was not made.
class FakeEnvironment : public SettingsEnvironment {
 public:
  ds_string path = u"C:\\Program Files\\Pellucide\\pellucide.exe";
  // A Windows language identifier: the low ten bits hold the primary language, the bits above them
  // the regional variant. 0x0409 has the primary language 9, English.
  uint16_t systemLanguage = 0x0409;
  int minimizeCalls = 0;
  // Stays 0 as long as the store settles the language from the registry alone.
  int languageQueries = 0;

  ds_string ExecutablePath() override { return path; }
  uint16_t SystemDefaultLanguage() override {
    ++languageQueries;
    return systemLanguage;
  }
  void MinimizeAllWindows() override { ++minimizeCalls; }
};

// Keeps every volume in the order it was set. Comparing the list with a one-element vector checks
// the value and also that the target was set exactly once.
class RecordingTarget : public VolumeTarget {
 public:
  std::vector<int32_t> set;
  void SetVolume(int32_t v) override { set.push_back(v); }
};

class HostSettings : public ::testing::Test {
 protected:
  MemoryRegistry registry;
  FakeEnvironment env;
  // Declared after the registry and the environment because members are built in order and
  // destroyed in reverse, so both outlive the store. Tests may still fill the registry in their
  // bodies: the store reads a value when it is first asked for, not when it is built.
  SettingsStore store{registry, env};

  // Looks past the store's cache at what the registry itself holds, so a test can tell a value
  // that was written from one that is only remembered.
  std::optional<int32_t> Stored(ds_string_view name) const {
    return registry.DWordValue(kSettingsKey, name);
  }
};

// LoadSettings is deliberately not called here: it would store a language and so spoil both the -1
// and the empty key. The defaults also have to agree with each other: sleep time 1 gives the 30 ms
// interval, and language -1, "not chosen yet", still yields the English resource language 1033.
TEST_F(HostSettings, DefaultsWhenNothingIsStored) {
  EXPECT_EQ(store.SleepTime(), 1);
  EXPECT_EQ(store.PicturePosition(), 2);
  EXPECT_EQ(store.SoundVolume(), 100);
  EXPECT_TRUE(store.IsMuted());
  EXPECT_EQ(store.LanguageIndex(), -1);
  EXPECT_FALSE(store.IconSmoothing());
  EXPECT_EQ(store.FrameInterval(), 30);
  EXPECT_TRUE(store.ShowDialogAtStart());
  EXPECT_EQ(store.UiLanguageId(), 1033);
  // Reading never writes a default back.
  EXPECT_EQ(registry.ValueCount(kSettingsKey), 0u);
}

// The quotation marks are part of the value names. They are spelled out here instead of using the
// name constants, so a change to a constant would break this test rather than silently orphan the
// values users already have. Each number differs from its default, and the 7 shows that a boolean
// needs no exact 1.
TEST_F(HostSettings, StoredValuesAreReadUnderTheQuotedNames) {
  registry.PutDWord(kSettingsKey, u"\"Sleep time\"", 2);
  registry.PutDWord(kSettingsKey, u"\"PicPos\"", 0);
  registry.PutDWord(kSettingsKey, u"\"Sound Volume\"", 35);
  registry.PutDWord(kSettingsKey, u"\"Mute\"", 0);
  registry.PutDWord(kSettingsKey, u"\"Language\"", 2);
  registry.PutDWord(kSettingsKey, u"\"Icon smoothing\"", 7);
  EXPECT_EQ(store.SleepTime(), 2);
  EXPECT_EQ(store.PicturePosition(), 0);
  EXPECT_EQ(store.SoundVolume(), 35);
  EXPECT_FALSE(store.IsMuted());
  EXPECT_EQ(store.LanguageIndex(), 2);
  EXPECT_TRUE(store.IconSmoothing());
}

// "Show dialog" is the mirror image of the others: its real name has no quotes, so here the quoted
// form is the foreign one. All the foreign values are 0 or 2, which would change the result if
// they were picked up.
TEST_F(HostSettings, NamesWithoutQuotesAreOtherValues) {
  registry.PutDWord(kSettingsKey, u"Sleep time", 2);
  registry.PutDWord(kSettingsKey, u"PicPos", 0);
  registry.PutDWord(kSettingsKey, u"Mute", 0);
  registry.PutDWord(kSettingsKey, u"\"Show dialog\"", 0);
  EXPECT_EQ(store.SleepTime(), 1);
  EXPECT_EQ(store.PicturePosition(), 2);
  EXPECT_TRUE(store.IsMuted());
  // The dialog flag is read by LoadSettings and not on demand; without this call the check below
  // would pass on the built-in default alone.
  ASSERT_TRUE(store.LoadSettings());
  EXPECT_TRUE(store.ShowDialogAtStart());
}

// Oversized data is rejected whole, not cut to its first four bytes. The eight bytes begin with a
// little-endian 1, so a truncating read would give picture position 1 instead of the default 2.
TEST_F(HostSettings, AValueLongerThanFourBytesGivesTheDefault) {
  const std::vector<uint8_t> eight = {1, 0, 0, 0, 0, 0, 0, 0};
  registry.SetValue(kSettingsKey, kPicturePositionName, RegistryType::DWord, eight);
  registry.PutString(kSettingsKey, kSoundVolumeName, u"50");  // 6 bytes with its null
  EXPECT_EQ(store.PicturePosition(), 2);
  EXPECT_EQ(store.SoundVolume(), 100);
}

// The fake registry logs each query as "key|name". A count of 1 after two reads proves that the
// second came from the cache, which is also why the change made in between stays unseen until a
// new store is built.
TEST_F(HostSettings, AValueIsReadOnceAndThenCached) {
  registry.PutDWord(kSettingsKey, kPicturePositionName, 1);
  EXPECT_EQ(store.PicturePosition(), 1);
  registry.PutDWord(kSettingsKey, kPicturePositionName, 0);  // another program's change
  EXPECT_EQ(store.PicturePosition(), 1);
  const ds_string query = ds_string(kSettingsKey) + u"|" + ds_string(kPicturePositionName);
  EXPECT_EQ(std::count(registry.queries.begin(), registry.queries.end(), query), 1);
}

// Values another program (or an older version) may have stored.
constexpr int32_t kExtremes[] = {INT32_MIN, -1, 3, 20721, INT32_MAX};

// Numbers clamp to the nearer end, but a language has no meaningful nearest neighbour and falls
// back to English. So 20721 gives sleep time 2 (60 ms), position 2 and volume 100, yet language 0
// rather than 3. The value 3 lies inside the volume and language ranges and passes unchanged
// there, while -1 is a legal language and stays -1.
TEST_F(HostSettings, StoredValuesOutsideTheirRangesAreReadAsTheNearestEnd) {
  const struct {
    int32_t stored;
    int sleepTime, frameIntervalMs, picturePosition, soundVolume, language;
  } cases[] = {
      {INT32_MIN, 0, 10, 0, 0, 0}, {-1, 0, 10, 0, 0, -1},         {3, 2, 60, 2, 3, 3},
      {20721, 2, 60, 2, 100, 0},   {INT32_MAX, 2, 60, 2, 100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each row needs its own registry and store, since a store keeps the first value it reads and
    // would carry it into the next row.
    MemoryRegistry reg;
    FakeEnvironment e;
    // One number goes under all six names, so a single row exercises every range and both
    // booleans.
    for (ds_string_view name : {kSleepTimeName, kPicturePositionName, kSoundVolumeName, kMuteName,
                                kLanguageName, kIconSmoothingName}) {
      reg.PutDWord(kSettingsKey, name, c.stored);
    }
    SettingsStore s(reg, e);
    EXPECT_EQ(s.SleepTime(), c.sleepTime);
    EXPECT_EQ(s.FrameInterval(), c.frameIntervalMs);
    EXPECT_EQ(s.PicturePosition(), c.picturePosition);
    EXPECT_EQ(s.SoundVolume(), c.soundVolume);
    EXPECT_EQ(s.LanguageIndex(), c.language);
    // Any non-zero value is set.
    EXPECT_TRUE(s.IsMuted());
    EXPECT_TRUE(s.IconSmoothing());
    // Only the program's own view is corrected: reading writes nothing back.
    EXPECT_EQ(reg.DWordValue(kSettingsKey, kSleepTimeName), c.stored);
    EXPECT_EQ(reg.DWordValue(kSettingsKey, kSoundVolumeName), c.stored);
    EXPECT_EQ(reg.DWordValue(kSettingsKey, kLanguageName), c.stored);
  }
}

// Walks each range from one below its minimum to one above its maximum. Sleep time runs from -1 to
// 3 and expects 0, 0, 1, 2, 2; language runs from -2 to 4 and expects 0 at both outer steps, with
// -1 to 3 kept as stored.
TEST_F(HostSettings, EveryValueWithinItsRangeIsReadAsStored) {
  const struct {
    ds_string_view name;
    SettingRange range;
    int (*get)(SettingsStore&);
  } settings[] = {
      {kSleepTimeName, kSleepTimeRange, [](SettingsStore& s) { return s.SleepTime(); }},
      {kPicturePositionName, kPicturePositionRange,
       [](SettingsStore& s) { return s.PicturePosition(); }},
      {kSoundVolumeName, kSoundVolumeRange, [](SettingsStore& s) { return s.SoundVolume(); }},
      {kLanguageName, kLanguageRange, [](SettingsStore& s) { return s.LanguageIndex(); }},
  };
  for (const auto& setting : settings) {
    SCOPED_TRACE(ToUtf8(setting.name));
    for (int32_t v = setting.range.min - 1; v <= setting.range.max + 1; ++v) {
      MemoryRegistry reg;
      FakeEnvironment e;
      reg.PutDWord(kSettingsKey, setting.name, v);
      SettingsStore s(reg, e);
      // Out of range: the nearest end, but English for a language.
      const bool language = setting.name == kLanguageName;
      const bool inside = v >= setting.range.min && v <= setting.range.max;
      const int32_t expected = inside     ? v
                               : language ? kEnglishIndex
                                          : std::clamp(v, setting.range.min, setting.range.max);
      EXPECT_EQ(setting.get(s), expected) << v;
    }
  }
  // The loop takes its limits from the range constants and would follow them if they moved. These
  // literal checks pin the ends themselves.
  EXPECT_EQ(kSleepTimeRange.min, 0);
  EXPECT_EQ(kSleepTimeRange.max, 2);
  EXPECT_EQ(kPicturePositionRange.max, 2);
  EXPECT_EQ(kSoundVolumeRange.max, 100);
  EXPECT_EQ(kLanguageRange.min, -1);
  EXPECT_EQ(kLanguageRange.max, 3);
}

// The test is "not equal to 0", not "equal to 1" or "greater than 0"; the negative values would
// expose the last of these.
TEST_F(HostSettings, BooleansAreSetForEveryNonZeroValue) {
  for (int32_t stored : {INT32_MIN, -1, 0, 1, 2, 20721, INT32_MAX}) {
    SCOPED_TRACE(stored);
    MemoryRegistry reg;
    FakeEnvironment e;
    reg.PutDWord(kSettingsKey, kMuteName, stored);
    reg.PutDWord(kSettingsKey, kIconSmoothingName, stored);
    SettingsStore s(reg, e);
    EXPECT_EQ(s.IsMuted(), stored != 0);
    EXPECT_EQ(s.IconSmoothing(), stored != 0);
  }
}

// Setters correct a value before caching and storing it, so the getter and the registry agree
// afterwards. This differs from reading, which leaves an out-of-range stored value alone. The
// rules are the same as for reading: 20721 becomes 2, 2 and 100, but 0 for the language.
TEST_F(HostSettings, SettersStoreValuesOutsideTheirRangesAsTheNearestEnd) {
  const struct {
    int32_t given;
    int32_t sleepTime, picturePosition, soundVolume, language;
  } cases[] = {
      {INT32_MIN, 0, 0, 0, 0}, {-1, 0, 0, 0, -1},         {3, 2, 2, 3, 3},
      {20721, 2, 2, 100, 0},   {INT32_MAX, 2, 2, 100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    MemoryRegistry reg;
    FakeEnvironment e;
    SettingsStore s(reg, e);
    s.SetSleepTime(c.given);
    s.SetPicturePosition(c.given);
    s.SetSoundVolume(c.given);
    s.SetLanguageIndex(c.given);
    EXPECT_EQ(s.SleepTime(), c.sleepTime);
    EXPECT_EQ(reg.DWordValue(kSettingsKey, kSleepTimeName), c.sleepTime);
    EXPECT_EQ(s.PicturePosition(), c.picturePosition);
    EXPECT_EQ(reg.DWordValue(kSettingsKey, kPicturePositionName), c.picturePosition);
    EXPECT_EQ(s.SoundVolume(), c.soundVolume);
    EXPECT_EQ(reg.DWordValue(kSettingsKey, kSoundVolumeName), c.soundVolume);
    EXPECT_EQ(s.LanguageIndex(), c.language);
    EXPECT_EQ(reg.DWordValue(kSettingsKey, kLanguageName), c.language);
  }
}

// The stored volume is clamped first and converted second. For 3 the music gets (3 - 100) * 40 =
// -3880 and the primary buffer 50 * 3 - 5000 = -4850; -1 counts as 0 and gives the bottom of each
// scale, -4000 and -5000.
TEST_F(HostSettings, ExtremeStoredVolumesGiveVolumesWithinTheirScales) {
  const struct {
    int32_t stored;
    int32_t music, primary;
  } cases[] = {
      {INT32_MIN, -4000, -5000}, {-1, -4000, -5000}, {3, -3880, -4850}, {20721, 0, 0},
      {INT32_MAX, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    MemoryRegistry reg;
    FakeEnvironment e;
    reg.PutDWord(kSettingsKey, kSoundVolumeName, c.stored);
    // Sound is muted by default, and the mute level would hide the volume under test.
    reg.PutDWord(kSettingsKey, kMuteName, 0);
    SettingsStore s(reg, e);
    RecordingTarget music, primary;
    s.ApplySoundVolume(&music, &primary);
    EXPECT_EQ(music.set, std::vector<int32_t>{c.music});
    EXPECT_EQ(primary.set, std::vector<int32_t>{c.primary});
  }
}

// The free functions limit their argument themselves, so callers need not. The limit has to come
// before the arithmetic: INT32_MIN - 100 and 50 * INT32_MAX both overflow a 32-bit int. Muting
// overrides the volume altogether, so every input then gives -10000 on both scales.
TEST(HostSoundVolume, ConversionsTakeAnyIntAsTheNearestVolume) {
  for (int32_t v : kExtremes) {
    SCOPED_TRACE(v);
    const int32_t nearest = v < 0 ? 0 : v > 100 ? 100 : v;
    EXPECT_EQ(MusicVolume(v, false), (nearest - 100) * 40);
    EXPECT_EQ(PrimaryBufferVolume(v, false), 50 * nearest - 5000);
    EXPECT_EQ(MusicVolume(v, true), -10000);
    EXPECT_EQ(PrimaryBufferVolume(v, true), -10000);
  }
  // These values check only that results stay within the scale, including -101 and 101, which lie
  // close to valid magnitudes.
  for (int v : {-100000, -101, 101, 1000000}) {
    EXPECT_GE(MusicVolume(v, false), -4000) << v;
    EXPECT_LE(MusicVolume(v, false), 0) << v;
    EXPECT_GE(PrimaryBufferVolume(v, false), -5000) << v;
    EXPECT_LE(PrimaryBufferVolume(v, false), 0) << v;
  }
}

// One row of the table below: a setter call, the value name it must write, the number expected
// there and the getter to read it back. Lambdas without captures convert to plain function
// pointers, and boolean getters are widened to int so that one comparison serves all rows.
struct SetterCase {
  const char* what;
  ds_string_view name;
  void (*set)(SettingsStore&);
  int32_t stored;
  int (*get)(SettingsStore&);
};

// A fresh store per row makes the setter the first use of its value. The "mute" row sets what is
// already the default and must still write 1: a setter may not skip the write because nothing
// seems to change.
TEST_F(HostSettings, SettersWriteThroughAsDWords) {
  const SetterCase cases[] = {
      {"sleep time", kSleepTimeName, [](SettingsStore& s) { s.SetSleepTime(2); }, 2,
       [](SettingsStore& s) { return s.SleepTime(); }},
      {"picture position", kPicturePositionName, [](SettingsStore& s) { s.SetPicturePosition(0); },
       0, [](SettingsStore& s) { return s.PicturePosition(); }},
      {"sound volume", kSoundVolumeName, [](SettingsStore& s) { s.SetSoundVolume(42); }, 42,
       [](SettingsStore& s) { return s.SoundVolume(); }},
      {"unmute", kMuteName, [](SettingsStore& s) { s.SetMuted(false); }, 0,
       [](SettingsStore& s) { return int{s.IsMuted()}; }},
      {"mute", kMuteName, [](SettingsStore& s) { s.SetMuted(true); }, 1,
       [](SettingsStore& s) { return int{s.IsMuted()}; }},
      {"language", kLanguageName, [](SettingsStore& s) { s.SetLanguageIndex(3); }, 3,
       [](SettingsStore& s) { return s.LanguageIndex(); }},
      {"smoothing on", kIconSmoothingName, [](SettingsStore& s) { s.SetIconSmoothing(true); }, 1,
       [](SettingsStore& s) { return int{s.IconSmoothing()}; }},
  };
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryRegistry reg;
    FakeEnvironment e;
    SettingsStore s(reg, e);
    c.set(s);
    // Searching by name also yields the type, which reading the number alone would not show. The
    // null check is an ASSERT because the pointer is used next.
    const auto* v = reg.Find(kSettingsKey, c.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, RegistryType::DWord);
    EXPECT_EQ(reg.DWordValue(kSettingsKey, c.name), c.stored);
    EXPECT_EQ(c.get(s), c.stored);
    // The setter made sure the value was loaded before replacing it.
    const ds_string query = ds_string(kSettingsKey) + u"|" + ds_string(c.name);
    // The count covers the setter and the getter together, so the getter was answered from the
    // cache.
    EXPECT_EQ(std::count(reg.queries.begin(), reg.queries.end(), query), 1);
  }
}

// The setter must not depend on a key that existed at start-up. LoadSettings stores the language
// on this first start, and removing the key discards it; since the new key ends up with one value,
// the cached language was not written again.
TEST_F(HostSettings, SettersCreateTheKeyAgainAfterItWasRemoved) {
  ASSERT_TRUE(store.LoadSettings());
  EXPECT_EQ(store.PicturePosition(), 2);
  registry.RemoveKey(kSettingsKey);
  ASSERT_FALSE(registry.HasKey(kSettingsKey));
  store.SetPicturePosition(0);
  EXPECT_TRUE(registry.HasKey(kSettingsKey));
  EXPECT_EQ(Stored(kPicturePositionName), 0);
  // Values the program had cached are not written back with it.
  EXPECT_EQ(registry.ValueCount(kSettingsKey), 1u);
}

// The steps 0, 1 and 2 stand for 10, 30 and 60 ms. A stored 5 is first limited to 2 and so gives
// 60. The interval is derived from the current sleep time on each call; a remembered interval
// would fail the last check.
TEST_F(HostSettings, FrameIntervalFollowsTheSleepTime) {
  const struct {
    int sleepTime;
    int intervalMs;
  } cases[] = {{0, 10}, {1, 30}, {2, 60}, {5, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sleepTime);
    MemoryRegistry reg;
    FakeEnvironment e;
    reg.PutDWord(kSettingsKey, kSleepTimeName, c.sleepTime);
    SettingsStore s(reg, e);
    EXPECT_EQ(s.FrameInterval(), c.intervalMs);
  }
  // A change takes effect at once.
  store.SetSleepTime(0);
  EXPECT_EQ(store.FrameInterval(), 10);
}

// Both targets are fed from the same volume and mute flag but on different scales. Volume 50 gives
// (50 - 100) * 40 = -2000 for music and 50 * 50 - 5000 = -2500 for the primary buffer. Volume 0 is
// not the same as mute: it ends at -4000 and -5000, while mute sends -10000 to both.
TEST_F(HostSettings, SoundVolumeReachesMusicAndPrimaryBuffer) {
  const struct {
    int volume;
    int mute;
    int32_t music;
    int32_t primary;
  } cases[] = {
      {0, 0, -4000, -5000},     {100, 0, 0, 0},        {0, 1, -10000, -10000},
      {100, 1, -10000, -10000}, {50, 0, -2000, -2500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " mute " << c.mute);
    MemoryRegistry reg;
    FakeEnvironment e;
    reg.PutDWord(kSettingsKey, kSoundVolumeName, c.volume);
    reg.PutDWord(kSettingsKey, kMuteName, c.mute);
    SettingsStore s(reg, e);
    RecordingTarget music, primary;
    s.ApplySoundVolume(&music, &primary);
    EXPECT_EQ(music.set, std::vector<int32_t>{c.music});
    EXPECT_EQ(primary.set, std::vector<int32_t>{c.primary});
  }
}

// A null target is passed over and the other one still gets its volume. Unmuting first is needed
// to see the volume scale, as the default is muted.
TEST_F(HostSettings, SoundVolumeSkipsMissingTargets) {
  RecordingTarget primary;
  store.SetMuted(false);
  store.SetSoundVolume(0);
  store.ApplySoundVolume(nullptr, &primary);
  EXPECT_EQ(primary.set, std::vector<int32_t>{-5000});
  RecordingTarget music;
  store.ApplySoundVolume(&music, nullptr);
  EXPECT_EQ(music.set, std::vector<int32_t>{-4000});
  // With no target at all the call only has to return.
  store.ApplySoundVolume(nullptr, nullptr);
}

// Checks the whole valid range against the formulas: steps of 40 and 50 per percent that meet at 0
// for volume 100. The muted result must not vary with the volume.
TEST(HostSoundVolume, MusicIsFortyPerPercentBelowFullForEveryVolume) {
  for (int v = 0; v <= 100; ++v) {
    EXPECT_EQ(MusicVolume(v, false), (v - 100) * 40) << v;
    EXPECT_EQ(PrimaryBufferVolume(v, false), 50 * v - 5000) << v;
    EXPECT_EQ(MusicVolume(v, true), -10000) << v;
  }
}

// When no language is stored, LoadSettings derives one from the system's primary language. 0x0407
// and 0x0807 share the low ten bits 0x007 and both become index 1; 0x0C0A reduces to 0x00A,
// Spanish, index 3. A primary language outside the table gives English.
TEST_F(HostSettings, FirstStartTakesTheLanguageFromTheSystem) {
  const struct {
    uint16_t systemLanguage;
    int index;
    uint16_t uiLanguage;
  } cases[] = {
      {0x0407, 1, 1031},  // German
      {0x0807, 1, 1031},  // Swiss German: the primary language counts
      {0x040C, 2, 1036},  // French
      {0x0C0A, 3, 1034},  // Spanish (modern sort)
      {0x0409, 0, 1033},  // English
      {0x0411, 0, 1033},  // Japanese: any other language
      {0x0416, 0, 1033},  // Portuguese
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.systemLanguage);
    MemoryRegistry reg;
    FakeEnvironment e;
    e.systemLanguage = c.systemLanguage;
    SettingsStore s(reg, e);
    ASSERT_TRUE(s.LoadSettings());
    // The choice is written during loading, so it is fixed from the first start on even if the
    // user never opens the settings.
    EXPECT_EQ(reg.DWordValue(kSettingsKey, kLanguageName), c.index);
    EXPECT_EQ(s.LanguageIndex(), c.index);
    EXPECT_EQ(s.UiLanguageId(), c.uiLanguage);

    // The next start keeps the stored choice whatever the system says.
    FakeEnvironment later;
    // A second store over the same registry stands for a restart on a system now set to French.
    // For the row that was French already the result would be the same either way, so the query
    // counter is what proves the system was not asked.
    later.systemLanguage = 0x040C;
    SettingsStore again(reg, later);
    ASSERT_TRUE(again.LoadSettings());
    EXPECT_EQ(again.UiLanguageId(), c.uiLanguage);
    EXPECT_EQ(later.languageQueries, 0);
  }
}

// The system reports German throughout, so a wrong fall-back to it would show as 1031 in every row
// but the German one. The rows -2 and 4 lie just outside the accepted values -1 to 3.
TEST_F(HostSettings, StoredLanguageChoosesTheResourceLanguage) {
  // A value that is neither a language of the table nor "not chosen yet"
  // reads as English; the system's language is consulted for neither.
  const struct {
    int32_t stored;
    int index;
    uint16_t uiLanguage;
  } cases[] = {{0, 0, 1033},         {1, 1, 1031},        {2, 2, 1036}, {3, 3, 1034},
               {-2, 0, 1033},        {4, 0, 1033},        {7, 0, 1033}, {20721, 0, 1033},
               {INT32_MIN, 0, 1033}, {INT32_MAX, 0, 1033}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    MemoryRegistry reg;
    FakeEnvironment e;
    e.systemLanguage = 0x0407;
    reg.PutDWord(kSettingsKey, kLanguageName, c.stored);
    SettingsStore s(reg, e);
    ASSERT_TRUE(s.LoadSettings());
    EXPECT_EQ(s.UiLanguageId(), c.uiLanguage);
    EXPECT_EQ(s.LanguageIndex(), c.index);
    EXPECT_EQ(e.languageQueries, 0);
    // Reading never writes: the stored value stays as it was.
    EXPECT_EQ(reg.DWordValue(kSettingsKey, kLanguageName), c.stored);
  }
}

// With no autorun entry a successful load would minimize the windows once; the count of 0 shows
// that a failed load stops before that step.
TEST_F(HostSettings, LoadSettingsFailsWhenTheKeyCannotBeOpened) {
  registry.denyAccess = true;
  EXPECT_FALSE(store.LoadSettings());
  EXPECT_EQ(env.minimizeCalls, 0);
  // Later reads keep the defaults, writes are dropped without harm.
  EXPECT_EQ(store.PicturePosition(), 2);
  // The registry refuses the write, but the new value still goes into the cache and holds for the
  // life of this store.
  store.SetSoundVolume(10);
  EXPECT_EQ(store.SoundVolume(), 10);
}

// The flag is true when nothing is stored and for any non-zero value; only a stored 0 hides the
// dialog. Loading also creates the settings key, even in the row where no value was put there.
TEST_F(HostSettings, ShowDialogIsReadAtStart) {
  const struct {
    std::optional<int32_t> stored;
    bool show;
  } cases[] = {{std::nullopt, true}, {0, false}, {1, true}, {5, true}};
  for (const auto& c : cases) {
    MemoryRegistry reg;
    FakeEnvironment e;
    if (c.stored) reg.PutDWord(kSettingsKey, kShowDialogName, *c.stored);
    SettingsStore s(reg, e);
    ASSERT_TRUE(s.LoadSettings());
    EXPECT_EQ(s.ShowDialogAtStart(), c.show) << (c.stored ? *c.stored : -1);
    EXPECT_EQ(reg.HasKey(kSettingsKey), true);
  }
  // This store has not loaded its settings, so the getter can only be reporting what
  // WriteShowDialog remembered; the registry is checked separately.
  store.WriteShowDialog(false);
  EXPECT_FALSE(store.ShowDialogAtStart());
  EXPECT_EQ(Stored(kShowDialogName), 0);
  store.WriteShowDialog(true);
  EXPECT_EQ(Stored(kShowDialogName), 1);
}

// The program counts as started by autorun when its exact path stands in the Run value directly
// after the first character. What that character is and what follows the path do not matter, so x
// in place of the quote and a missing switch both match, while a different letter case or an
// unquoted path does not. The expected count also gives the expected IsAutorunSet: no minimizing
// means the entry was recognised.
TEST_F(HostSettings, AStartByHandMinimizesAllWindowsAndAnAutorunStartDoesNot) {
  const ds_string path = u"C:\\Program Files\\Pellucide\\pellucide.exe";
  // Begins like a valid entry and is spoilt only by its length of over 300 characters. Its row
  // therefore shows that an overlong value counts as no entry and is not cut and compared.
  ds_string tooLong = u"\"" + path + u"\" -d " + ds_string(300, u'x');
  const struct {
    const char* what;
    std::optional<ds_string> runValue;
    int minimizeCalls;
  } cases[] = {
      {"no entry", std::nullopt, 1},
      {"entry of this program", u"\"" + path + u"\" -d", 0},
      {"quoted path without the switch", u"\"" + path + u"\"", 0},
      {"path in other letter case", u"\"C:\\program files\\Pellucide\\pellucide.exe\" -d", 1},
      {"bare path at the start", path + u" -d", 1},
      {"path after any first character", u"x" + path, 0},
      {"another program", u"\"C:\\Other\\other.exe\" -d", 1},
      {"longer than the buffer", tooLong, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryRegistry reg;
    FakeEnvironment e;
    e.path = path;
    if (c.runValue) reg.PutString(kRunKey, kAutorunValueName, *c.runValue);
    SettingsStore s(reg, e);
    ASSERT_TRUE(s.LoadSettings());
    EXPECT_EQ(e.minimizeCalls, c.minimizeCalls);
    EXPECT_EQ(s.IsAutorunSet(), c.minimizeCalls == 0);
  }
}

// The accented letter in the path checks that the command is stored as UTF-16 without loss.
TEST_F(HostSettings, SetAutorunWritesTheQuotedPathAndTheDelaySwitch) {
  env.path = u"C:\\Games\\P\u00e9llucide\\pellucide.exe";
  EXPECT_FALSE(store.IsAutorunSet());
  store.SetAutorun();
  const auto* v = registry.Find(kRunKey, kAutorunValueName);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, RegistryType::String);
  const ds_string expected = u"\"C:\\Games\\P\u00e9llucide\\pellucide.exe\" -d";
  // The stored size includes the terminating null: 37 characters plus one, at two bytes each, make
  // 76 bytes. It is an ASSERT because the memcpy below copies that many bytes into a buffer sized
  // from the expected text.
  ASSERT_EQ(v->data.size(), (expected.size() + 1) * 2);
  ds_string written(expected.size() + 1, u'?');
  std::memcpy(written.data(), v->data.data(), v->data.size());
  EXPECT_EQ(written, expected + u'\0');
  EXPECT_EQ(AutorunCommand(env.path), expected);
  EXPECT_TRUE(store.IsAutorunSet());

  // Clearing deletes the value itself rather than emptying it.
  store.ClearAutorun();
  EXPECT_EQ(registry.Find(kRunKey, kAutorunValueName), nullptr);
  EXPECT_FALSE(store.IsAutorunSet());
  store.ClearAutorun();  // nothing left to delete
}

// The comparison starts at the second character and is case-sensitive. An empty command has no
// second character and cannot match. In the last line the text after the quote is as long as the
// path but ends in a quote where the path has its final e, so a near miss fails too.
TEST(HostAutorun, PathMustFollowTheFirstCharacter) {
  EXPECT_TRUE(AutorunNamesProgram(u"\"C:\\a.exe\" -d", u"C:\\a.exe"));
  EXPECT_FALSE(AutorunNamesProgram(u"C:\\a.exe -d", u"C:\\a.exe"));
  EXPECT_FALSE(AutorunNamesProgram(u"\"c:\\A.EXE\" -d", u"C:\\a.exe"));
  EXPECT_FALSE(AutorunNamesProgram(u"", u"C:\\a.exe"));
  EXPECT_FALSE(AutorunNamesProgram(u"\"C:\\a.ex\"", u"C:\\a.exe"));
}

}  // namespace
