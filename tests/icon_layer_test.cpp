// The desktop icon layer's system-free logic: the item layout by the shell's
// bitness, item records, size stepping and its bound, the icon bounds, the
// alpha pass, and the sync over a pair of fake list views (placing, parking,
// duplicate texts, drag mirroring).

#include "host/icon_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

using namespace icon_layer;

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{b[at + i]} << (8 * i);
  return v;
}

uint64_t Get64(const std::vector<uint8_t>& b, size_t at) {
  return uint64_t{Get32(b, at)} | (uint64_t{Get32(b, at + 4)} << 32);
}

TEST(IconLayer, LayoutFollowsTheShellsBitness) {
  const struct {
    bool self64, selfWow, shellWow;
    ItemLayout layout;
  } cases[] = {
      {true, false, false, ItemLayout::Bits64},   // 64-bit player, 64-bit shell
      {true, false, true, ItemLayout::Bits32},    // 64-bit player, 32-bit shell
      {false, true, false, ItemLayout::Bits64},   // 32-bit player under WOW64, 64-bit shell
      {false, true, true, ItemLayout::Bits32},    // both 32-bit on a 64-bit system
      {false, false, false, ItemLayout::Bits32},  // 32-bit system
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShellItemLayout(c.self64, c.selfWow, c.shellWow), c.layout)
        << c.self64 << c.selfWow << c.shellWow;
  }
}

TEST(IconLayer, ItemRecordsPutTheTextPointerWhereEachLayoutReadsIt) {
  const uint64_t address = 0x00007FF612345678ull;
  const auto r64 = BuildItemRecord(ItemLayout::Bits64, 7, address);
  ASSERT_EQ(r64.size(), 72u);
  EXPECT_EQ(Get32(r64, 0), 3u);
  EXPECT_EQ(Get32(r64, 4), 7u);
  EXPECT_EQ(Get32(r64, 20), 0u);  // padding
  EXPECT_EQ(Get64(r64, 24), address);
  EXPECT_EQ(Get32(r64, 32), 260u);
  for (size_t i = 36; i < r64.size(); ++i) EXPECT_EQ(r64[i], 0) << i;

  const auto r32 = BuildItemRecord(ItemLayout::Bits32, 2, 0x00450000u);
  ASSERT_EQ(r32.size(), 40u);
  EXPECT_EQ(Get32(r32, 0), 3u);
  EXPECT_EQ(Get32(r32, 4), 2u);
  EXPECT_EQ(Get32(r32, 20), 0x00450000u);
  EXPECT_EQ(Get32(r32, 24), 260u);
  for (size_t i = 28; i < r32.size(); ++i) EXPECT_EQ(r32[i], 0) << i;
}

TEST(IconLayer, TextFromBufferStopsAtTheTerminatorOrTheCapacity) {
  std::vector<uint8_t> buf(520, 0);
  const char16_t word[] = u"Caf\u00e9 notes.txt";
  std::memcpy(buf.data(), word, sizeof word);
  EXPECT_EQ(TextFromBuffer(buf.data(), buf.size()), u"Caf\u00e9 notes.txt");
  // No terminator anywhere: the text is bounded by the capacity.
  std::vector<uint8_t> full(520, 'a');
  EXPECT_EQ(TextFromBuffer(full.data(), full.size()).size(), 259u);
  EXPECT_EQ(TextFromBuffer(full.data(), 7).size(), 3u);
  EXPECT_TRUE(TextFromBuffer(nullptr, 520).empty());
}

TEST(IconLayer, PackPointKeepsSixteenBitsEach) {
  EXPECT_EQ(PackPoint({21, 79}), (79u << 16) | 21u);
  EXPECT_EQ(PackPoint({-1, 2}), (2u << 16) | 0xFFFFu);
}

// Icon heights of the size steps a list view offers, smallest first.
struct SizeLadder {
  std::vector<int32_t> heights;
  size_t at;
  int32_t Measure() const { return heights[at]; }
  void Wheel(bool larger) {
    if (larger && at + 1 < heights.size()) ++at;
    if (!larger && at > 0) --at;
  }
};

TEST(IconLayer, SizeSteppingMatchesTheRealHeightAndEnds) {
  const struct {
    std::vector<int32_t> heights;
    size_t start;
    int32_t target;
    int32_t endHeight;
    int steps;
  } cases[] = {
      {{16, 24, 32, 48, 64}, 4, 32, 32, 2},  // down to the match
      {{16, 24, 32, 48, 64}, 0, 48, 48, 3},  // up to the match
      {{16, 24, 32, 48, 64}, 2, 32, 32, 0},  // already equal
      {{16, 24, 32, 48, 64}, 4, 40, 48, 3},  // no exact match: down past it, one back up
      {{16, 24, 32}, 0, 200, 32, 3},  // the largest size: the step that changes nothing ends it
      {{16, 24, 32}, 2, 4, 16, 3},    // the smallest size, then up once
      {{16, 24, 32}, 1, 0, 24, 0},    // unknown real height: nothing
      {{16, 24, 32}, 1, -5, 24, 0},
  };
  for (const auto& c : cases) {
    SizeLadder ladder{c.heights, c.start};
    const int steps = StepIconSize(
        c.target, [&] { return ladder.Measure(); }, [&](bool larger) { ladder.Wheel(larger); });
    EXPECT_EQ(ladder.Measure(), c.endHeight) << c.target;
    EXPECT_EQ(steps, c.steps) << c.target;
  }
}

TEST(IconLayer, SizeSteppingIsBoundedWhenEveryStepChangesTheHeight) {
  // A view that keeps answering with new heights that never cross the target.
  int32_t h = 1000;
  int wheels = 0;
  const int steps = StepIconSize(
      10, [&] { return h; },
      [&](bool) {
        ++wheels;
        h += 1;  // gets larger whatever is asked
      });
  EXPECT_EQ(steps, kMaxSizeSteps);
  EXPECT_EQ(wheels, kMaxSizeSteps);
}

TEST(IconLayer, BoundsCoverVisibleItemsWithARowForLabels) {
  const IconRect window{0, 0, 800, 600};
  const IconBounds b = ComputeIconBounds(window, {{21, 4, 53, 36},
                                                  {96, 79, 128, 111},
                                                  {10000, 10000, 10032, 10032},  // parked
                                                  {500, 700, 532, 732}});        // below the window
  EXPECT_EQ(b.minX, 21);
  EXPECT_EQ(b.maxX, 128);
  EXPECT_EQ(b.minY, 4);
  EXPECT_EQ(b.maxY, 2 * 111 - 79);
  // No items: inside out, so the alpha pass covers nothing.
  const IconBounds none = ComputeIconBounds(window, {});
  EXPECT_EQ(none.minX, 800);
  EXPECT_EQ(none.maxX, 0);
  EXPECT_EQ(none.minY, 600);
  EXPECT_EQ(none.maxY, 0);
}

// A bottom-up 32-bit bitmap with pixel access by top-down row.
struct Bitmap {
  int32_t w, h;
  std::vector<uint8_t> px;
  Bitmap(int32_t width, int32_t height) : w(width), h(height), px(size_t(width) * height * 4) {
    ClearToKey(px.data(), size_t(w) * h);
  }
  uint8_t* At(int32_t x, int32_t row) { return &px[(size_t(h - 1 - row) * w + x) * 4]; }
  void Set(int32_t x, int32_t row, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    uint8_t* p = At(x, row);
    p[0] = b, p[1] = g, p[2] = r, p[3] = a;
  }
};

TEST(IconLayer, AlphaPassMakesGdiPixelsOpaqueInsideTheBoundsOnly) {
  Bitmap bmp(8, 6);
  bmp.Set(1, 2, 255, 255, 255, 0);  // label text: alpha 0 from GDI
  bmp.Set(2, 2, 10, 20, 30, 128);   // icon pixel with its own alpha
  bmp.Set(3, 3, 200, 0, 0, 0);      // at the bounds' corner
  bmp.Set(5, 2, 200, 0, 0, 0);      // right of the bounds
  bmp.Set(1, 0, 200, 0, 0, 0);      // above the bounds
  bmp.Set(1, 5, 200, 0, 0, 0);      // below the bounds
  bmp.Set(0, 3, 1, 1, 1, 0);        // key colour
  ApplyIconAlpha(bmp.px.data(), bmp.w, bmp.h, {0, 3, 1, 3});
  EXPECT_EQ(bmp.At(1, 2)[3], 255);
  EXPECT_EQ(bmp.At(2, 2)[3], 128);
  EXPECT_EQ(bmp.At(3, 3)[3], 255);
  EXPECT_EQ(bmp.At(5, 2)[3], 0);
  EXPECT_EQ(bmp.At(1, 0)[3], 0);
  EXPECT_EQ(bmp.At(1, 5)[3], 0);
  EXPECT_EQ(bmp.At(0, 3)[3], 0);
  EXPECT_EQ(bmp.At(0, 3)[0], 1);
}

TEST(IconLayer, AlphaPassStaysInsideTheBitmapForAnyBounds) {
  Bitmap bmp(4, 4);
  bmp.Set(3, 3, 9, 9, 9, 0);
  bmp.Set(0, 0, 9, 9, 9, 0);
  ApplyIconAlpha(bmp.px.data(), bmp.w, bmp.h, {-50, 1 << 30, -1000, 1 << 30});
  EXPECT_EQ(bmp.At(3, 3)[3], 255);
  EXPECT_EQ(bmp.At(0, 0)[3], 255);
  ApplyIconAlpha(nullptr, 4, 4, {0, 3, 0, 3});
  ApplyIconAlpha(bmp.px.data(), 0, 4, {0, 3, 0, 3});
}

TEST(IconLayer, OpaqueBoundsHoldEveryPixelWithAlphaInTopDownRows) {
  struct Pixel {
    int32_t x, row;
    uint8_t alpha;
  };
  struct Case {
    const char* name;
    std::vector<Pixel> pixels;
    IconRect want;
  };
  const Case cases[] = {
      {"all transparent", {}, {0, 0, 0, 0}},
      {"one pixel", {{3, 1, 255}}, {3, 1, 4, 2}},
      {"faint alpha counts", {{0, 4, 1}}, {0, 4, 1, 5}},
      {"spread over rows and columns", {{2, 0, 255}, {6, 3, 40}, {1, 2, 255}}, {1, 0, 7, 4}},
      {"the bitmap's corners", {{0, 0, 9}, {7, 5, 9}}, {0, 0, 8, 6}},
      // Colour without alpha (the key colour, or GDI's before the alpha pass) does not show.
      {"colour at alpha 0", {{4, 4, 0}}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap bmp(8, 6);
    for (const Pixel& p : c.pixels) bmp.Set(p.x, p.row, 200, 100, 50, p.alpha);
    const IconRect r = OpaqueBounds(bmp.px.data(), bmp.w, bmp.h);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
  const IconRect none = OpaqueBounds(nullptr, 8, 6);
  EXPECT_EQ(none.right - none.left, 0);
  Bitmap bmp(2, 2);
  const IconRect empty = OpaqueBounds(bmp.px.data(), 0, 2);
  EXPECT_EQ(empty.bottom - empty.top, 0);
}

// Two list views in memory: the own list (items with text and position) and
// the real desktop's, read as a map.
class FakeLists : public IconLists {
 public:
  struct Item {
    ds_string text;
    IconPoint p;
    bool textReadable = true;
  };
  std::vector<Item> own;
  std::vector<Item> real;
  bool realReadable = true;
  std::vector<std::pair<int32_t, IconPoint>> realMoves;
  int reads = 0, prepares = 0;

  int32_t OwnCount() override { return static_cast<int32_t>(own.size()); }
  bool OwnText(int32_t i, ds_string& t) override {
    if (!own[size_t(i)].textReadable) return false;
    t = own[size_t(i)].text;
    return true;
  }
  bool OwnPosition(int32_t i, IconPoint& p) override {
    p = own[size_t(i)].p;
    return true;
  }
  void SetOwnPosition(int32_t i, IconPoint p) override { own[size_t(i)].p = p; }
  void ParkOwn(int32_t i) override { own[size_t(i)].p = {kParked, kParked}; }
  bool OwnItemBounds(int32_t i, IconRect& r) override {
    const IconPoint p = own[size_t(i)].p;
    r = {p.x, p.y, p.x + 32, p.y + 32};
    return true;
  }
  IconRect OwnWindowRect() override { return {0, 0, 800, 600}; }
  int32_t OwnIconHeight() override { return 32; }
  void WheelOwnIconSize(bool) override {}
  void PrepareResync() override { ++prepares; }
  bool ReadRealItems(PositionMap& map) override {
    ++reads;
    if (!realReadable) return false;
    for (size_t i = 0; i < real.size(); ++i) {
      PositionRecord& r = map[real[i].text];
      r = {real[i].p.x, real[i].p.y, static_cast<int32_t>(i)};
    }
    return !real.empty();
  }
  int32_t RealIconHeight() override { return 32; }
  void MoveRealItem(int32_t index, IconPoint p) override {
    realMoves.emplace_back(index, p);
    real[size_t(index)].p = p;
  }
};

TEST(IconLayer, ResyncPlacesKnownItemsAndParksTheRest) {
  FakeLists lists;
  lists.real = {{u"a.txt", {21, 4}}, {u"b.txt", {96, 79}}, {u"dup", {21, 154}}, {u"dup", {171, 4}}};
  lists.own = {{u"b.txt", {0, 0}},
               {u"only-here.txt", {0, 0}},
               {u"dup", {0, 0}},
               {u"a.txt", {0, 0}, false}};  // its text cannot be read
  IconSync sync;
  EXPECT_EQ(sync.Step(lists), IconSync::Result::Resynced);
  EXPECT_EQ(lists.own[0].p, (IconPoint{96, 79}));
  EXPECT_EQ(lists.own[1].p, (IconPoint{kParked, kParked}));
  EXPECT_EQ(lists.own[2].p, (IconPoint{171, 4}));  // the later of two equal texts
  EXPECT_EQ(lists.own[3].p, (IconPoint{kParked, kParked}));
  EXPECT_EQ(sync.Positions().at(u"dup").index, 3);
  EXPECT_EQ(sync.SyncedCount(), 4);
  // Parked items stay out of the bounds.
  EXPECT_EQ(sync.Bounds().minX, 96);
  EXPECT_EQ(sync.Bounds().maxX, 171 + 32);
  EXPECT_EQ(sync.Bounds().maxY, 79 + 64);

  // The same count again: no second read (renames wait for a count change).
  lists.real[1].p = {300, 300};
  EXPECT_EQ(sync.Step(lists), IconSync::Result::None);
  EXPECT_EQ(lists.reads, 1);
  EXPECT_EQ(lists.own[0].p, (IconPoint{96, 79}));
}

TEST(IconLayer, AnUnreadableShellKeepsTheMapAndParksEverything) {
  FakeLists lists;
  lists.realReadable = false;
  lists.own = {{u"a.txt", {5, 5}}};
  IconSync sync;
  EXPECT_EQ(sync.Step(lists), IconSync::Result::Resynced);
  EXPECT_TRUE(sync.Positions().empty());
  EXPECT_EQ(lists.own[0].p, (IconPoint{kParked, kParked}));
}

TEST(IconLayer, AFinishedDragIsMirroredToTheRealList) {
  FakeLists lists;
  lists.real = {{u"a.txt", {21, 4}}, {u"b.txt", {96, 79}}, {u"c.txt", {21, 79}}};
  lists.own = {{u"c.txt", {}}, {u"a.txt", {}}, {u"b.txt", {}}, {u"new.txt", {}}};
  IconSync sync;
  sync.Step(lists);
  lists.own.pop_back();  // back to three: the count the real list has
  sync.Step(lists);
  ASSERT_EQ(sync.SyncedCount(), 3);

  // Dragging begins: nothing has moved yet, so nothing is mirrored.
  sync.BeginDrag({1, 2});
  EXPECT_EQ(sync.Step(lists), IconSync::Result::None);
  EXPECT_EQ(sync.DragList().size(), 2u);
  EXPECT_TRUE(lists.realMoves.empty());

  // The drop moved both.
  lists.own[1].p = {400, 300};
  lists.own[2].p = {475, 300};
  EXPECT_EQ(sync.Step(lists), IconSync::Result::Mirrored);
  ASSERT_EQ(lists.realMoves.size(), 2u);
  EXPECT_EQ(lists.realMoves[0], (std::pair<int32_t, IconPoint>{0, {400, 300}}));
  EXPECT_EQ(lists.realMoves[1], (std::pair<int32_t, IconPoint>{1, {475, 300}}));
  EXPECT_TRUE(sync.DragList().empty());
  EXPECT_EQ(sync.Positions().at(u"a.txt").x, 400);
  EXPECT_EQ(sync.Bounds().maxX, 475 + 32);
  EXPECT_EQ(lists.reads, 2);  // mirroring reads nothing from the shell
}

TEST(IconLayer, DraggedItemsWithoutAnEntryAreLeftOut) {
  FakeLists lists;
  lists.real = {{u"a.txt", {21, 4}}};
  lists.own = {{u"stray.txt", {}}, {u"a.txt", {}}};
  IconSync sync;
  sync.Step(lists);
  sync.BeginDrag({0, 1});
  lists.own[0].p = {200, 200};
  lists.own[1].p = {300, 300};
  EXPECT_EQ(sync.Step(lists), IconSync::Result::Mirrored);
  ASSERT_EQ(lists.realMoves.size(), 1u);
  EXPECT_EQ(lists.realMoves[0].first, 0);
  EXPECT_EQ(lists.realMoves[0].second, (IconPoint{300, 300}));
}

}  // namespace
