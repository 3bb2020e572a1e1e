// The settings dialog's logic over an in-memory registry: which string goes
// on which control in each language, what the controls show of the stored
// settings, and what each control's change stores and asks the window side
// to do.

#include "host/dialog_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/autorun.h"
#include "host/language.h"
#include "host/settings.h"

namespace {

namespace id = dialog_control;

class FakeEnvironment : public SettingsEnvironment {
 public:
  ds_string ExecutablePath() override { return u"C:\\Pellucide\\pellucide.exe"; }
  uint16_t SystemDefaultLanguage() override { return 0x0409; }
  void MinimizeAllWindows() override {}
};

class RecordingTarget : public VolumeTarget {
 public:
  std::vector<int32_t> set;
  void SetVolume(int32_t v) override { set.push_back(v); }
};

ds_string U16(const std::string& ascii) { return ds_string(ascii.begin(), ascii.end()); }

// A string table that tags each text with its language and id, as "1031:306".
UiStringLookup TaggedLookup(SettingsStore& store) {
  return [&store](unsigned stringId) {
    return U16(std::to_string(store.UiLanguageId()) + ":" + std::to_string(stringId));
  };
}

class DialogLogic : public ::testing::Test {
 protected:
  MemoryRegistry registry;
  FakeEnvironment env;
  SettingsStore store{registry, env};

  std::optional<int32_t> Stored(ds_string_view name) const {
    return registry.DWordValue(kSettingsKey, name);
  }
  DialogEffects Choose(int control, int selection, int notification = kSelectionMade) {
    return ApplyDialogCommand(store, {control, notification, false, selection});
  }
  DialogEffects Click(int control, bool checkedAfter = false) {
    return ApplyDialogCommand(store, {control, 0, checkedAfter, -1});
  }
};

TEST_F(DialogLogic, EveryControlGetsItsStringInTheCurrentLanguage) {
  store.SetUiLanguage(2);
  const DialogTexts texts = ComposeDialogTexts(TaggedLookup(store));
  EXPECT_EQ(texts.title, u"1036:300");
  // Control id and string id as the dialog's resources lay them out.
  const std::vector<std::pair<int, ds_string>> expected = {
      {1029, u"1036:306"}, {1009, u"1036:308"}, {1017, u"1036:309"}, {1018, u"1036:310"},
      {1007, u"1036:311"}, {1028, u"1036:312"}, {1004, u"1036:313"}, {1005, u"1036:314"},
      {2, u"1036:315"},    {1030, u"1036:319"}, {1031, u"1036:320"}, {1023, u"1036:325"},
      {1016, u"1036:326"},
  };
  EXPECT_EQ(texts.controls, expected);
  EXPECT_EQ(texts.tabs, (std::array<ds_string, 3>{u"1036:304", u"1036:305", u"1036:324"}));
  EXPECT_EQ(texts.priorities, (std::array<ds_string, 3>{u"1036:316", u"1036:317", u"1036:318"}));
  EXPECT_EQ(texts.positions, (std::array<ds_string, 3>{u"1036:321", u"1036:322", u"1036:323"}));
  // The language list names each language in itself, in every language.
  EXPECT_EQ(texts.languages,
            (std::array<ds_string, 4>{u"English", u"Deutsch", u"Fran\u00e7ais", u"Espa\u00f1ol"}));
}

TEST_F(DialogLogic, ChoosingALanguageStoresItAndReloadsTheTextsInIt) {
  struct Case {
    int selection;
    uint16_t languageId;
  };
  for (const Case c : {Case{1, 1031}, Case{2, 1036}, Case{3, 1034}, Case{0, 1033}}) {
    const DialogEffects effects = Choose(id::kLanguage, c.selection);
    EXPECT_TRUE(effects.reloadTexts);
    EXPECT_EQ(Stored(kLanguageName), c.selection);
    EXPECT_EQ(store.UiLanguageId(), c.languageId);
    const DialogTexts texts = ComposeDialogTexts(TaggedLookup(store));
    EXPECT_EQ(texts.title, U16(std::to_string(c.languageId) + ":300"));
    EXPECT_EQ(texts.tabs[1], U16(std::to_string(c.languageId) + ":305"));
  }
}

TEST_F(DialogLogic, CombosActOnlyWhenAChoiceIsMade) {
  store.SetPicturePosition(2);
  store.SetLanguageIndex(0);
  // CBN_SELCHANGE (1) while the list is browsed, CBN_SELENDCANCEL (10), and a
  // choice with no entry selected leave everything as it was.
  for (int notification : {1, 10}) {
    EXPECT_FALSE(Choose(id::kPosition, 0, notification).picturePosition);
    EXPECT_FALSE(Choose(id::kLanguage, 1, notification).reloadTexts);
    Choose(id::kPriority, 0, notification);
  }
  EXPECT_FALSE(Choose(id::kPosition, -1).picturePosition);
  EXPECT_EQ(Stored(kPicturePositionName), 2);
  EXPECT_EQ(Stored(kLanguageName), 0);
  EXPECT_FALSE(Stored(kSleepTimeName).has_value());
}

TEST_F(DialogLogic, EachControlChangesItsSetting) {
  // Picture position: stored and handed to the render host.
  auto effects = Choose(id::kPosition, 1);
  EXPECT_EQ(Stored(kPicturePositionName), 1);
  EXPECT_EQ(effects.picturePosition, 1);

  // Execution priority: stored; the frame interval follows.
  Choose(id::kPriority, 0);
  EXPECT_EQ(Stored(kSleepTimeName), 0);
  EXPECT_EQ(store.FrameInterval(), 10);
  Choose(id::kPriority, 2);
  EXPECT_EQ(store.FrameInterval(), 60);

  // Mute toggles the stored value (a fresh installation is muted).
  effects = Click(id::kMute);
  EXPECT_EQ(Stored(kMuteName), 0);
  EXPECT_TRUE(effects.applySoundVolume);
  Click(id::kMute);
  EXPECT_EQ(Stored(kMuteName), 1);

  // Icon smoothing toggles and sets the icon filter to match.
  effects = Click(id::kIconSmoothing);
  EXPECT_EQ(Stored(kIconSmoothingName), 1);
  EXPECT_EQ(effects.iconFilter, 2);
  effects = Click(id::kIconSmoothing);
  EXPECT_EQ(Stored(kIconSmoothingName), 0);
  EXPECT_EQ(effects.iconFilter, 1);

  // "Don't show this at startup": checked writes 0, cleared writes 1.
  Click(id::kDontShowAtStart, true);
  EXPECT_EQ(Stored(kShowDialogName), 0);
  EXPECT_FALSE(store.ShowDialogAtStart());
  Click(id::kDontShowAtStart, false);
  EXPECT_EQ(Stored(kShowDialogName), 1);

  // Autorun: the Run value follows the checkbox.
  Click(id::kAutorun, true);
  EXPECT_TRUE(store.IsAutorunSet());
  const auto* run = registry.Find(kRunKey, kAutorunValueName);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->type, RegistryType::String);
  Click(id::kAutorun, false);
  EXPECT_FALSE(store.IsAutorunSet());
  EXPECT_EQ(registry.Find(kRunKey, kAutorunValueName), nullptr);
}

TEST_F(DialogLogic, ButtonsAndTheIconBoxOnlyAskTheWindowSide) {
  struct Case {
    int control;
    bool hide, toggleIcons;
    unsigned address;
  };
  for (const Case c :
       {Case{id::kHide, true, false, 0}, Case{id::kShowIcons, false, true, 0},
        Case{id::kMoreWallpapers, false, false, 3}, Case{id::kFaq, false, false, 5}}) {
    const DialogEffects effects = Click(c.control);
    EXPECT_TRUE(effects.handled) << c.control;
    EXPECT_EQ(effects.hide, c.hide) << c.control;
    EXPECT_EQ(effects.toggleIcons, c.toggleIcons) << c.control;
    EXPECT_EQ(effects.openAddress, c.address) << c.control;
  }
  EXPECT_EQ(registry.ValueCount(kSettingsKey), 0u);
  // Labels and unknown ids are not commands.
  EXPECT_FALSE(Click(id::kNotice).handled);
  EXPECT_FALSE(Click(4242).handled);
}

TEST_F(DialogLogic, VolumeSliderAtZeroUnmuted) {
  store.SetMuted(false);
  const DialogEffects effects = ApplyVolumeSlider(store, 0);
  EXPECT_TRUE(effects.applySoundVolume);
  EXPECT_EQ(Stored(kSoundVolumeName), 0);
  RecordingTarget music, primary;
  store.ApplySoundVolume(&music, &primary);
  EXPECT_EQ(primary.set, std::vector<int32_t>{-5000});
  EXPECT_EQ(music.set, std::vector<int32_t>{-4000});
}

TEST_F(DialogLogic, ControlsShowTheStoredSettingsAfterARestart) {
  Choose(id::kPriority, 2);
  Choose(id::kPosition, 0);
  Choose(id::kLanguage, 3);
  ApplyVolumeSlider(store, 35);
  Click(id::kMute);
  Click(id::kIconSmoothing);
  Click(id::kDontShowAtStart, true);
  Click(id::kAutorun, true);

  // A new process over the same registry.
  SettingsStore next(registry, env);
  ASSERT_TRUE(next.LoadSettings());
  const DialogControlState state = ReadDialogControlState(next, true);
  EXPECT_EQ(state.priority, 2);
  EXPECT_EQ(state.position, 0);
  EXPECT_EQ(state.language, 3);
  EXPECT_EQ(state.volume, 35);
  EXPECT_FALSE(state.muted);
  EXPECT_TRUE(state.iconSmoothing);
  EXPECT_TRUE(state.dontShowAtStart);
  EXPECT_TRUE(state.autorun);
  EXPECT_TRUE(state.iconsShown);
  EXPECT_EQ(next.UiLanguageId(), 1034);
}

TEST_F(DialogLogic, FreshInstallationShowsTheDefaults) {
  const DialogControlState state = ReadDialogControlState(store, false);
  EXPECT_EQ(state.priority, 1);
  EXPECT_EQ(state.position, 2);
  EXPECT_EQ(state.language, -1);  // not chosen yet: no entry selected
  EXPECT_EQ(state.volume, 100);
  EXPECT_TRUE(state.muted);
  EXPECT_FALSE(state.iconSmoothing);
  EXPECT_FALSE(state.dontShowAtStart);
  EXPECT_FALSE(state.autorun);
}

TEST(DialogSelection, StoredValueWithoutAnEntrySelectsNothing) {
  struct Case {
    int value, count, selection;
  };
  for (const Case c :
       {Case{0, 3, 0}, Case{2, 3, 2}, Case{3, 3, -1}, Case{-1, 4, -1}, Case{7, 4, -1}}) {
    EXPECT_EQ(SelectionFor(c.value, c.count), c.selection) << c.value;
  }
}

}  // namespace
