// Host decisions that need no system: the delay switch, the host window's
// rectangle, frame pacing, string-table entries and the language table.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/frame_pacer.h"
#include "host/language.h"
#include "host/startup.h"
#include "host/string_table.h"

namespace {

TEST(HostStartup, OnlyExactlyDashDDelays) {
  const struct {
    ds_string_view line;
    bool delays;
  } cases[] = {{u"-d", true},   {u"-d ", false},    {u"-D", false}, {u" -d", false},
               {u"-dd", false}, {u"\"-d\"", false}, {u"", false},   {u"-d\t", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsDelaySwitch(c.line), c.delays) << ToUtf8(c.line);
  }
}

TEST(HostStartup, HostWindowCoversThePrimaryMonitorElseTheView) {
  const ScreenRect view{0, 0, 3000, 1200};
  const MonitorRecord left{1, {-1280, 0, 0, 1024}};
  const MonitorRecord primary{2, {0, 0, 1920, 1080}};
  const MonitorRecord secondAtOrigin{3, {0, 0, 800, 600}};
  const MonitorRecord below{4, {0, 1080, 1920, 2160}};
  const struct {
    const char* what;
    std::vector<MonitorRecord> monitors;
    ScreenRect expected;
  } cases[] = {
      {"primary after another", {left, primary}, primary.rect},
      {"first one at the origin wins", {primary, secondAtOrigin}, primary.rect},
      {"no monitor at the origin", {left, below}, view},
      {"no monitors", {}, view},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HostScreenRect(c.monitors, view), c.expected);
  }
  EXPECT_EQ(primary.rect.Width(), 1920);
  EXPECT_EQ(primary.rect.Height(), 1080);
}

TEST(HostFramePacer, ArmingWaitsTwoIntervals) {
  FramePacer p;
  p.Arm(10.0, 30);
  EXPECT_DOUBLE_EQ(p.NextFrameTime(), 10.06);
  EXPECT_FALSE(p.Due(10.05, 30));
  EXPECT_FALSE(p.Due(p.NextFrameTime(), 30));  // strictly later only
  EXPECT_TRUE(p.Due(10.0601, 30));
  EXPECT_DOUBLE_EQ(p.NextFrameTime(), 10.0601 + 0.03);
}

TEST(HostFramePacer, EachDueFrameMovesOneIntervalFromNow) {
  FramePacer p;
  EXPECT_TRUE(p.Due(0.001, 10));  // the first check after start runs a frame
  EXPECT_DOUBLE_EQ(p.NextFrameTime(), 0.011);
  EXPECT_FALSE(p.Due(0.011, 10));
  // A late check schedules from its own time, not from the missed one; the
  // interval is the one given now (a changed setting applies at once).
  EXPECT_TRUE(p.Due(0.5, 60));
  EXPECT_DOUBLE_EQ(p.NextFrameTime(), 0.56);
  // A timer message re-arms two intervals ahead, holding the loop back.
  p.Arm(0.52, 60);
  EXPECT_FALSE(p.Due(0.57, 60));
  EXPECT_TRUE(p.Due(0.6401, 60));
}

TEST(HostFramePacer, IntervalFormula) {
  const int expected[][2] = {{0, 10}, {1, 30}, {2, 60}};
  for (const auto& e : expected) EXPECT_EQ(FrameIntervalForSleepTime(e[0]), e[1]) << e[0];
}

TEST(HostFramePacer, AnIndexOutsideTheClassesPacesAsTheNearestOne) {
  // Below High the formula would give 0 ms (-1 to -3) or climb again (-4
  // gives 30); far out it overflows even in 64 bits.
  const struct {
    int sleepTime;
    int intervalMs;
  } cases[] = {
      {INT32_MIN, 10}, {-20721, 10}, {-4, 10},    {-3, 10},        {-1, 10},
      {3, 60},         {5, 60},      {20721, 60}, {INT32_MAX, 60},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrameIntervalForSleepTime(c.sleepTime), c.intervalMs) << c.sleepTime;
  }
}

// A block as the resource compiler writes it: 16 counted strings.
std::vector<uint8_t> Block(const std::vector<ds_string>& entries) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < 16; ++i) {
    const ds_string s = i < entries.size() ? entries[i] : ds_string();
    out.push_back(static_cast<uint8_t>(s.size() & 0xFF));
    out.push_back(static_cast<uint8_t>(s.size() >> 8));
    for (char16_t c : s) {
      out.push_back(static_cast<uint8_t>(c & 0xFF));
      out.push_back(static_cast<uint8_t>(c >> 8));
    }
  }
  return out;
}

TEST(HostStringTable, IdsMapToBlocksOfSixteen) {
  EXPECT_EQ(StringTableBlock(3), 1u);
  EXPECT_EQ(StringTableEntryIndex(3), 3u);
  EXPECT_EQ(StringTableBlock(300), 19u);
  EXPECT_EQ(StringTableEntryIndex(300), 12u);
  EXPECT_EQ(StringTableBlock(319), 20u);
  EXPECT_EQ(StringTableEntryIndex(319), 15u);
  EXPECT_EQ(StringTableBlock(320), 21u);
  EXPECT_EQ(StringTableEntryIndex(320), 0u);
}

TEST(HostStringTable, ReadsEntriesOfABlock) {
  const auto block = Block({u"", u"", u"", u"https://example.org/", u"", u"Gef\u00fcllt"});
  EXPECT_EQ(StringTableEntry(block, 3), u"https://example.org/");
  EXPECT_EQ(StringTableEntry(block, 5), u"Gef\u00fcllt");
  EXPECT_EQ(StringTableEntry(block, 0), u"");
  EXPECT_EQ(StringTableEntry(block, 15), u"");
  EXPECT_EQ(StringTableEntry(block, 16), u"");
}

TEST(HostStringTable, LongEntriesAreCutTo259Characters) {
  const ds_string longText(400, u'a');
  const auto block = Block({longText, u"next"});
  EXPECT_EQ(StringTableEntry(block, 0), ds_string(259, u'a'));
  EXPECT_EQ(StringTableEntry(block, 0, 10), ds_string(10, u'a'));
  EXPECT_EQ(StringTableEntry(block, 1), u"next");
}

TEST(HostStringTable, DamagedBlocksGiveEmptyTexts) {
  const auto whole = Block({u"one", u"two", u"three"});
  // Cut at every length: nothing reads outside, and a cut entry is empty.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    const std::span<const uint8_t> part(whole.data(), cut);
    for (unsigned e = 0; e < 16; ++e) {
      const ds_string got = StringTableEntry(part, e);
      EXPECT_TRUE(got.empty() || got == StringTableEntry(whole, e)) << cut << " " << e;
    }
  }
  EXPECT_EQ(StringTableEntry(std::span<const uint8_t>(whole.data(), 15), 1), u"");
  EXPECT_EQ(StringTableEntry(std::span<const uint8_t>(whole.data(), 16), 1), u"two");
  // A length far beyond the block.
  const std::vector<uint8_t> lying = {0xFF, 0xFF, 'a', 0};
  EXPECT_EQ(StringTableEntry(lying, 0), u"");
  EXPECT_EQ(StringTableEntry(lying, 1), u"");
}

TEST(HostLanguage, IndexGivesResourceLanguageWithEnglishFallback) {
  const int cases[][2] = {{0, 1033},  {1, 1031}, {2, 1036}, {3, 1034},
                          {-1, 1033}, {4, 1033}, {99, 1033}};
  for (const auto& c : cases) EXPECT_EQ(UiLanguageId(c[0]), c[1]) << c[0];
  EXPECT_EQ(ToUtf8(kUiLanguages[2].label),
            "Fran\xc3\xa7"
            "ais");
  EXPECT_EQ(ToUtf8(kUiLanguages[3].label), "Espa\xc3\xb1ol");
}

}  // namespace
