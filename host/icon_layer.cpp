/*
 * Keeps the player's own icon list in step with the real one and prepares its pixels for drawing.
 * IconSync::Step drives the lists: a changed item count causes a full resync, otherwise a finished
 * drag is copied to the real list. Positions are matched by item text, since the two lists may
 * number their items differently. The pixel functions share one format: four bytes a pixel, alpha
 * last, bottom row first in memory, while bounds count rows from the top.
 */
#include "host/icon_layer.h"

#include <algorithm>
#include <cstring>

namespace icon_layer {

namespace {

constexpr uint32_t kMaskTextAndImage = 0x1 | 0x2;  // LVIF_TEXT | LVIF_IMAGE

// Writes the lowest byte first, whatever the host's byte order; the caller must leave four bytes
// free from `at`.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

ItemLayout ShellItemLayout(bool selfIs64Bit, bool selfIsWow64, bool shellIsWow64) {
  if (shellIsWow64) return ItemLayout::Bits32;
  // A shell not under WOW64 is native: 64-bit on a 64-bit system, which a
  // 64-bit player or one under WOW64 is running on.
  return selfIs64Bit || selfIsWow64 ? ItemLayout::Bits64 : ItemLayout::Bits32;
}

size_t ItemRecordSize(ItemLayout layout) { return layout == ItemLayout::Bits64 ? 72 : 40; }

std::vector<uint8_t> BuildItemRecord(ItemLayout layout, int32_t item, uint64_t textAddress,
                                     int32_t capacity) {
  std::vector<uint8_t> record(ItemRecordSize(layout), 0);
  Put32(record, 0, kMaskTextAndImage);
  Put32(record, 4, static_cast<uint32_t>(item));
  if (layout == ItemLayout::Bits64) {
    // The pointer follows five 32-bit fields. At 8 bytes it is aligned to offset 24, while a
    // 4-byte one sits directly at 20; the capacity comes right after it in both layouts.
    Put64(record, 24, textAddress);
    Put32(record, 32, static_cast<uint32_t>(capacity));
  } else {
    Put32(record, 20, static_cast<uint32_t>(textAddress));
    Put32(record, 24, static_cast<uint32_t>(capacity));
  }
  return record;
}

ds_string TextFromBuffer(const uint8_t* bytes, size_t size, int32_t capacity) {
  ds_string text;
  if (!bytes || capacity <= 0) return text;
  // One place of the capacity is kept for the terminator, and an odd last byte is dropped: 9 bytes
  // with capacity 10 give at most 4 characters.
  const size_t limit = std::min(size / 2, static_cast<size_t>(capacity - 1));
  for (size_t i = 0; i < limit; ++i) {
    const auto c = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

uint32_t PackPoint(IconPoint p) {
  // The masks keep a negative x from spilling its sign bits into y: (-1, 2) packs to 0x0002FFFF.
  return (static_cast<uint32_t>(p.x) & 0xFFFF) | ((static_cast<uint32_t>(p.y) & 0xFFFF) << 16);
}

// Steps down until the height is no longer above the target, then up until it is no longer below.
// With sizes 28, 36 and 48 and target 32, starting at 48, it goes to 36, 28 and back to 36, and
// returns 3. Both loops are capped, so a list that never settles cannot hang the caller.
int StepIconSize(int32_t target, const std::function<int32_t()>& measure,
                 const std::function<void(bool larger)>& wheel) {
  if (target <= 0) return 0;
  int steps = 0;
  int32_t h = measure();
  for (int i = 0; h > target && i < kMaxSizeSteps; ++i) {
    wheel(false);
    ++steps;
    const int32_t next = measure();
    if (next == h) break;  // already at the smallest size
    h = next;
  }
  for (int i = 0; h < target && i < kMaxSizeSteps; ++i) {
    wheel(true);
    ++steps;
    const int32_t next = measure();
    if (next == h) break;  // already at the largest size
    h = next;
  }
  return steps;
}

IconBounds ComputeIconBounds(const IconRect& window, const std::vector<IconRect>& items) {
  // Starts inside out, each minimum at the far edge and each maximum at the near one, so the first
  // item counted can move them all.
  IconBounds b{window.right, window.left, window.bottom, window.top};
  for (const IconRect& r : items) {
    if (r.left > window.right || r.top > window.bottom) continue;
    b.minX = std::min(b.minX, r.left);
    b.minY = std::min(b.minY, r.top);
    // 64-bit arithmetic: a damaged rectangle must not overflow.
    const int64_t below = 2 * int64_t{r.bottom} - r.top;
    // `below` is the bottom edge plus the item's own height: top 10 and bottom 60 give 110.
    b.maxY = static_cast<int32_t>(
        std::clamp<int64_t>(std::max<int64_t>(b.maxY, below), INT32_MIN, INT32_MAX));
    b.maxX = std::max(b.maxX, r.right);
  }
  return b;
}

void ApplyIconAlpha(uint8_t* pixels, int32_t width, int32_t height, const IconBounds& bounds) {
  if (!pixels || width <= 0 || height <= 0) return;
  const int32_t firstRow = std::max(bounds.minY, 0);
  const int32_t lastRow = std::min(bounds.maxY, height - 1);
  const int32_t lastColumn = std::min(bounds.maxX, width - 1);
  for (int32_t i = firstRow; i <= lastRow; ++i) {
    // Row i from the top lies at height - 1 - i in memory: with 100 rows, row 0 is the last one
    // stored.
    uint8_t* row = pixels + static_cast<size_t>(height - 1 - i) * static_cast<size_t>(width) * 4;
    for (int32_t j = 0; j <= lastColumn; ++j) {
      uint8_t* px = row + static_cast<size_t>(j) * 4;
      // The key colour that ClearToKey wrote marks a pixel nothing was drawn on, so it stays
      // transparent. Other pixels with alpha 0 become opaque, and partial alpha is kept.
      if (px[0] == 1 && px[1] == 1 && px[2] == 1) continue;
      if (px[3] == 0) px[3] = 255;
    }
  }
}

// Right and bottom are exclusive: a single opaque pixel at column 3, row 5 gives left 3, top 5,
// right 4, bottom 6.
IconRect OpaqueBounds(const uint8_t* pixels, int32_t width, int32_t height) {
  IconRect r{width, height, 0, 0};
  if (!pixels || width <= 0 || height <= 0) return {};
  const size_t stride = static_cast<size_t>(width) * 4;
  for (int32_t i = 0; i < height; ++i) {
    const uint8_t* row = pixels + static_cast<size_t>(height - 1 - i) * stride;
    int32_t first = 0;
    while (first < width && row[static_cast<size_t>(first) * 4 + 3] == 0) ++first;
    if (first == width) continue;  // a transparent row
    // The scan back needs no lower limit, because `first` is known to be a pixel with alpha.
    int32_t last = width - 1;
    while (row[static_cast<size_t>(last) * 4 + 3] == 0) --last;
    r.left = std::min(r.left, first);
    r.right = std::max(r.right, last + 1);
    r.top = std::min(r.top, i);
    r.bottom = i + 1;
  }
  if (r.right <= r.left) return {};
  return r;
}

void ClearToKey(uint8_t* pixels, size_t pixelCount) {
  if (!pixels) return;
  for (size_t i = 0; i < pixelCount; ++i) {
    pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = 1;
    pixels[4 * i + 3] = 0;
  }
}

void IconSync::BeginDrag(std::vector<int32_t> selected) {
  dragList_.insert(dragList_.end(), selected.begin(), selected.end());
}

// Must run after items have moved or changed size, as it measures their current rectangles; Step
// therefore calls it last.
void IconSync::UpdateBounds(IconLists& lists, int32_t n) {
  std::vector<IconRect> items;
  items.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int32_t i = 0; i < n; ++i) {
    IconRect r;
    if (lists.OwnItemBounds(i, r)) items.push_back(r);
  }
  bounds_ = ComputeIconBounds(lists.OwnWindowRect(), items);
}

IconSync::Result IconSync::Step(IconLists& lists) {
  const int32_t n = lists.OwnCount();
  if (n == syncedCount_) {
    if (dragList_.empty()) return Result::None;
    // Until the drop the dragged items still sit where the last sync put them.
    ds_string text;
    IconPoint now;
    // The first dragged item stands for the whole selection: while it is still at its stored
    // position, the list is kept and the next Step looks again.
    if (lists.OwnText(dragList_.front(), text) && lists.OwnPosition(dragList_.front(), now)) {
      const auto it = positions_.find(text);
      if (it != positions_.end() && it->second.x == now.x && it->second.y == now.y) {
        return Result::None;
      }
    }
    for (const int32_t item : dragList_) {
      IconPoint p;
      if (!lists.OwnText(item, text)) continue;
      const auto it = positions_.find(text);
      if (it == positions_.end() || !lists.OwnPosition(item, p)) continue;
      it->second.x = p.x;
      it->second.y = p.y;
      // The stored index is the item's place in the real list, which is why `item` itself is not
      // passed.
      lists.MoveRealItem(it->second.index, p);
    }
    dragList_.clear();
    UpdateBounds(lists, n);
    return Result::Mirrored;
  }

  lists.PrepareResync();
  // Fills the map that the loop below searches, so it has to come first.
  lists.ReadRealItems(positions_);
  for (int32_t i = 0; i < n; ++i) {
    ds_string text;
    const auto it = lists.OwnText(i, text) ? positions_.find(text) : positions_.end();
    if (it != positions_.end()) {
      lists.SetOwnPosition(i, {it->second.x, it->second.y});
    } else {
      lists.ParkOwn(i);
    }
  }
  syncedCount_ = n;
  StepIconSize(
      lists.RealIconHeight(), [&] { return lists.OwnIconHeight(); },
      [&](bool larger) { lists.WheelOwnIconSize(larger); });
  UpdateBounds(lists, n);
  return Result::Resynced;
}

}  // namespace icon_layer
