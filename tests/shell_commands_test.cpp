// The tray menu's commands over the settings store and an in-memory registry:
// what each command stores, what it asks of the render host and the dialog,
// the menu's check marks, which notifications open the menu, and which web
// addresses may be handed to the browser.

#include "host/shell_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/web_address.h"

namespace {

// Gives fixed answers, so the results do not depend on the machine the tests run on, and minimises
// no real windows.
class NoEnvironment : public SettingsEnvironment {
 public:
  ds_string ExecutablePath() override { return u"C:\\pellucide.exe"; }
  uint16_t SystemDefaultLanguage() override { return 0x0409; }
  void MinimizeAllWindows() override {}
};

// Keeps the values in the order they were set, so a test can see a repeated or missing call as
// well as a wrong value.
class RecordingVolume : public VolumeTarget {
 public:
  std::vector<int32_t> set;
  void SetVolume(int32_t v) override { set.push_back(v); }
};

// Logs every request as a short line; the icons' state and the dialog's
// existence are set by the test.
class FakeTarget : public CommandTarget {
 public:
  std::vector<std::string> log;
  bool iconsShown = true;
  bool dialog = false;
  // When false, both volume getters return null, which stands for a host without sound.
  bool withSound = true;
  RecordingVolume music, primary;

  void CloseHost() override { log.push_back("close"); }
  void OpenAddressString(unsigned id) override { log.push_back("open " + std::to_string(id)); }
  void ShowSettingsDialog() override { log.push_back("dialog"); }
  bool IconsShown() override { return iconsShown; }
  // Flips the state before it returns, so a command that asks IconsShown afterwards gets the new
  // state. The show-icons test depends on this.
  void ToggleIcons() override {
    iconsShown = !iconsShown;
    log.push_back("toggle icons");
  }
  VolumeTarget* Music() override { return withSound ? &music : nullptr; }
  VolumeTarget* PrimaryBuffer() override { return withSound ? &primary : nullptr; }
  void SetIconFilter(int filter) override { log.push_back("filter " + std::to_string(filter)); }
  void SetPicturePosition(int p) override { log.push_back("position " + std::to_string(p)); }
  bool HasDialog() override { return dialog; }
  void SetDialogCheck(int control, bool checked) override {
    log.push_back("check " + std::to_string(control) + " " + (checked ? "1" : "0"));
  }
  void SelectDialogEntry(int control, int index) override {
    log.push_back("select " + std::to_string(control) + " " + std::to_string(index));
  }
};

class TrayCommands : public ::testing::Test {
 protected:
  MemoryRegistry registry;
  NoEnvironment environment;
  // Members are built in the order they are declared, and the store takes the registry and the
  // environment, so both must stand above it.
  SettingsStore settings{registry, environment};
  FakeTarget target;

  // Reads the registry directly and not through the store, so a command that changed just the
  // store's own state would be caught. A missing value is an empty optional, which equals no
  // number.
  std::optional<int32_t> Stored(ds_string_view name) {
    return registry.DWordValue(kSettingsKey, name);
  }
  // A fresh store over the same registry: what the next start would read.
  SettingsStore Reloaded() { return SettingsStore(registry, environment); }
};

using Log = std::vector<std::string>;

TEST_F(TrayCommands, PicturePositionCommandsStoreApplyAndSelectTheDialogEntry) {
  struct Case {
    uint32_t command;
    int position;
  };
  for (const Case c : {Case{kCommandStretch, 0}, Case{kCommandFit, 1}, Case{kCommandFill, 2}}) {
    SCOPED_TRACE(c.command);
    // Starts from a position other than the one the command sets: 0 before Fill and 2 before the
    // others. A command that stored nothing would otherwise go unnoticed.
    registry.PutDWord(kSettingsKey, kPicturePositionName, c.position == 2 ? 0 : 2);
    // A new store for each command, so nothing an earlier round left in one can affect the result.
    SettingsStore store(registry, environment);
    // The second pass runs the command with its value already stored. The position must still be
    // applied, and this time the dialog's entry selected too.
    for (bool dialog : {false, true}) {
      target.log.clear();
      target.dialog = dialog;
      ASSERT_TRUE(RunTrayCommand(c.command, store, target));
      EXPECT_EQ(Stored(kPicturePositionName), c.position);
      EXPECT_EQ(store.PicturePosition(), c.position);
      Log want{"position " + std::to_string(c.position)};
      if (dialog) want.push_back("select 1032 " + std::to_string(c.position));
      EXPECT_EQ(target.log, want);
    }
  }
}

TEST_F(TrayCommands, FillThenStretchShowsInTheNextMenuAndTheNextStart) {
  // The fixture built settings before this write, so the test relies on the store not having read
  // the position at construction.
  registry.PutDWord(kSettingsKey, kPicturePositionName, 2);
  EXPECT_EQ(MenuChecks(settings, true, 6).picturePosition, 2);
  target.dialog = true;
  RunTrayCommand(kCommandStretch, settings, target);
  EXPECT_EQ(MenuChecks(settings, true, 6).picturePosition, 0);
  EXPECT_EQ(target.log, (Log{"position 0", "select 1032 0"}));
  // The store that ran the command could answer from memory; a new one has to find the 0 in the
  // registry.
  SettingsStore next = Reloaded();
  EXPECT_EQ(next.PicturePosition(), 0);
}

TEST_F(TrayCommands, IconSmoothingTogglesTheFilterAndLeavesMuteAlone) {
  // Mute starts at 1, so a command that cleared or toggled the wrong value would show up in the
  // checks below.
  registry.PutDWord(kSettingsKey, kMuteName, 1);
  registry.PutDWord(kSettingsKey, kIconSmoothingName, 0);
  target.dialog = true;
  RunTrayCommand(kCommandIconSmoothing, settings, target);
  EXPECT_EQ(Stored(kIconSmoothingName), 1);
  EXPECT_EQ(Stored(kMuteName), 1);
  EXPECT_TRUE(settings.IsMuted());
  EXPECT_TRUE(target.music.set.empty());
  RunTrayCommand(kCommandIconSmoothing, settings, target);
  EXPECT_EQ(Stored(kIconSmoothingName), 0);
  EXPECT_EQ(Stored(kMuteName), 1);
  // Filter 2 goes with smoothing on and filter 1 with it off, and the dialog's box follows each
  // change.
  EXPECT_EQ(target.log, (Log{"filter 2", "check 1018 1", "filter 1", "check 1018 0"}));
}

TEST_F(TrayCommands, MuteTogglesAndAppliesTheVolume) {
  registry.PutDWord(kSettingsKey, kMuteName, 0);
  registry.PutDWord(kSettingsKey, kSoundVolumeName, 50);
  target.dialog = true;
  RunTrayCommand(kCommandMute, settings, target);
  EXPECT_EQ(Stored(kMuteName), 1);
  RunTrayCommand(kCommandMute, settings, target);
  EXPECT_EQ(Stored(kMuteName), 0);
  // Each toggle sets each output once: -10000 when muted, then the value for the stored volume of
  // 50. The stored volume has to survive the mute for the second value to come out right.
  EXPECT_EQ(target.music.set, (std::vector<int32_t>{-10000, MusicVolume(50, false)}));
  EXPECT_EQ(target.primary.set, (std::vector<int32_t>{-10000, PrimaryBufferVolume(50, false)}));
  EXPECT_EQ(target.log, (Log{"check 1016 1", "check 1016 0"}));
  // Without sound the setting still flips.
  target.withSound = false;
  target.dialog = false;
  target.log.clear();
  RunTrayCommand(kCommandMute, settings, target);
  EXPECT_EQ(Stored(kMuteName), 1);
  EXPECT_TRUE(target.log.empty());
}

TEST_F(TrayCommands, ShowIconsTogglesAndReportsTheNewStateToTheDialog) {
  target.dialog = true;
  RunTrayCommand(kCommandShowIcons, settings, target);
  RunTrayCommand(kCommandShowIcons, settings, target);
  // The icons start out shown, so the first command hides them and clears the check, and the
  // second sets it again.
  EXPECT_EQ(target.log, (Log{"toggle icons", "check 1017 0", "toggle icons", "check 1017 1"}));
  // Whether icons are shown belongs to the host, so the command must leave no value in the
  // settings.
  EXPECT_EQ(registry.ValueCount(kSettingsKey), 0u);
}

TEST_F(TrayCommands, DialogControlsAreLeftAloneWithoutADialog) {
  target.dialog = false;
  for (uint32_t command :
       {kCommandShowIcons, kCommandMute, kCommandIconSmoothing, kCommandFit, kCommandSettings}) {
    RunTrayCommand(command, settings, target);
  }
  // No check or select line appears. Nothing was stored beforehand, so filter 2 also shows that
  // smoothing counts as off until it is set. The mute is absent because the fake logs no volume
  // calls.
  EXPECT_EQ(target.log, (Log{"toggle icons", "filter 2", "position 1", "dialog"}));
  EXPECT_EQ(target.music.set.size(), 1u);  // the mute still reached the sound
}

TEST_F(TrayCommands, ExitSettingsAndWebCommands) {
  struct Case {
    uint64_t wParam;
    const char* request;
  };
  for (const Case c : {Case{kCommandExit, "close"}, Case{kCommandSettings, "dialog"},
                       Case{kCommandMoreWallpapers, "open 3"}}) {
    target.log.clear();
    EXPECT_TRUE(RunTrayCommand(c.wParam, settings, target));
    EXPECT_EQ(target.log, Log{c.request});
  }
  EXPECT_EQ(registry.ValueCount(kSettingsKey), 0u);
}

TEST_F(TrayCommands, IdsOutsideTheTableAndNonZeroHighWordsAreIgnored) {
  // With a dialog present, a command run by mistake would have its requests to the dialog logged
  // as well.
  target.dialog = true;
  // The last three have a valid command in their low 16 bits and a bit set above it. A check that
  // cut the value to 16 bits would run them, and one that cut it to 32 bits would run the last.
  for (uint64_t wParam :
       {uint64_t{0}, uint64_t{40000}, uint64_t{40002}, uint64_t{40011}, uint64_t{40013},
        uint64_t{40017}, uint64_t{419}, (uint64_t{1} << 16) | kCommandExit,
        (uint64_t{0x300} << 16) | kCommandFill, (uint64_t{1} << 32) | kCommandStretch}) {
    SCOPED_TRACE(wParam);
    EXPECT_FALSE(RunTrayCommand(wParam, settings, target));
  }
  EXPECT_TRUE(target.log.empty());
  EXPECT_EQ(registry.ValueCount(kSettingsKey), 0u);
}

TEST_F(TrayCommands, MenuOpensOnButtonUpOnly) {
  for (int64_t message : {514, 517}) EXPECT_TRUE(OpensTrayMenu(message)) << message;
  // Covers the neighbours of both accepted values. 514 + 0x10000 has 514 in its low 16 bits, so
  // the whole value must be compared.
  for (int64_t message : {0, 512, 513, 515, 516, 518, 519, 520, 0x400, 0x405, 514 + 0x10000})
    EXPECT_FALSE(OpensTrayMenu(message)) << message;
}

TEST_F(TrayCommands, MenuChecksFollowTheStoredSettings) {
  registry.PutDWord(kSettingsKey, kPicturePositionName, 1);
  registry.PutDWord(kSettingsKey, kMuteName, 1);
  registry.PutDWord(kSettingsKey, kIconSmoothingName, 1);
  // The last argument is the number of items in the menu, and the second says whether the icons
  // are shown. Mute is stored as 1 here, so the item count alone decides muteItem.
  TrayMenuChecks six = MenuChecks(settings, false, 6);
  EXPECT_EQ(six.picturePosition, 1);
  EXPECT_FALSE(six.muteItem);  // the shipped six-item menu has no mute entry
  EXPECT_FALSE(six.iconsShown);
  EXPECT_TRUE(six.iconSmoothing);
  EXPECT_TRUE(MenuChecks(settings, true, 7).muteItem);
  EXPECT_TRUE(MenuChecks(settings, true, 7).iconsShown);

  // A stored value outside its range checks its nearest end.
  MemoryRegistry other;
  // 9 is above the highest position, so the menu checks 2.
  other.PutDWord(kSettingsKey, kPicturePositionName, 9);
  other.PutDWord(kSettingsKey, kMuteName, 0);
  SettingsStore store(other, environment);
  EXPECT_EQ(MenuChecks(store, true, 7).picturePosition, 2);
  EXPECT_FALSE(MenuChecks(store, true, 7).muteItem);
}

TEST(WebAddress, OnlyPlainHttpAndHttpsAddresses) {
  struct Case {
    ds_string address;
    bool accepted;
  };
  // The fixed part is 18 characters, 8 for the scheme and its slashes, 9 for the host and 1 for
  // the last slash, so the whole is exactly kWebAddressMaxChars long. One more x must be refused.
  const ds_string longest = u"https://a.example/" + ds_string(kWebAddressMaxChars - 18, u'x');
  // The scheme may be in capitals, and a percent-encoded quote passes where a raw one does not.
  // The NUL case gives its length: 20 characters and the NUL make 21, where a string built from
  // the pointer alone would end before the NUL. Beyond ASCII, an accented letter passes, but the
  // no-break space and the ideographic space are refused like a plain one.
  const std::vector<Case> cases = {
      {u"https://www.morvanta.example/pellucide/wallpapers/", true},
      {u"http://example.org", true},
      {u"HTTPS://EXAMPLE.ORG/?q=a&b=%22c%22", true},
      {u"https://example.org/caf\u00e9", true},
      {longest, true},
      {longest + u"x", false},
      {u"https://", false},
      {u"http:/example.org", false},
      {u"ftp://example.org", false},
      {u"file:///C:/Windows/notepad.exe", false},
      {u"C:\\Windows\\notepad.exe", false},
      {u"javascript:alert(1)", false},
      {u" https://example.org", false},
      {u"", false},
      {u"https://example.org/\" --new-window calc.exe", false},
      {u"https://example.org/ other", false},
      {u"https://example.org/\tother", false},
      {u"https://example.org/\nother", false},
      {ds_string(u"https://example.org/\0x", 21), false},
      {u"https://example.org/\u007f", false},
      {u"https://example.org/\u00a0x", false},
      {u"https://example.org/\u3000x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWebAddress(c.address), c.accepted)
        << std::string(c.address.begin(), c.address.end());
  }
}

}  // namespace
