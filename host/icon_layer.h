#pragma once
// The desktop icon layer's decisions that need no system: which list-item
// layout the shell's process reads, the item records sent to it, icon-size
// stepping, the icon bounds, the alpha pass over the off-screen bitmap and
// the part of it that shows, and the per-frame sync between the second view's list and the real
// desktop's. The Windows side (host/win32/desktop_icons.cpp) supplies the list views.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "common/ds_string.h"

namespace icon_layer {

// Pixels of this colour (blue, green and red bytes all 1) stay transparent.
inline constexpr uint32_t kKeyColour = 0x010101;  // RGB(1, 1, 1)
// Where items without a known position are parked, out of sight.
inline constexpr int32_t kParked = 10000;
// Characters of an item's display text, terminator included.
inline constexpr int32_t kTextCapacity = 260;
// Wheel steps MatchIconSize may take in each direction.
inline constexpr int kMaxSizeSteps = 16;

struct IconPoint {
  int32_t x = 0, y = 0;
  bool operator==(const IconPoint&) const = default;
};

struct IconRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// An item of the real desktop list: its position and its index there.
struct PositionRecord {
  int32_t x = 0, y = 0, index = 0;
};
// Keyed by display text; two items with one text share an entry.
using PositionMap = std::map<ds_string, PositionRecord>;

// The list view's item structure as the shell's process sees it.
enum class ItemLayout { Bits32, Bits64 };

// The layout follows the shell's bitness, not the player's: a 32-bit shell
// runs under WOW64 on a 64-bit system, and a 32-bit player on a 32-bit
// system (not under WOW64 itself) can only meet a 32-bit shell.
ItemLayout ShellItemLayout(bool selfIs64Bit, bool selfIsWow64, bool shellIsWow64);

size_t ItemRecordSize(ItemLayout layout);  // 40 or 72 bytes

// An item record asking for text and image of `item`: the text goes to
// `textAddress` in the shell's process (at most `capacity` characters).
std::vector<uint8_t> BuildItemRecord(ItemLayout layout, int32_t item, uint64_t textAddress,
                                     int32_t capacity = kTextCapacity);

// The text in a UTF-16 buffer read back from the shell's process, up to its
// terminator; a buffer without one gives at most `capacity` - 1 characters.
ds_string TextFromBuffer(const uint8_t* bytes, size_t size, int32_t capacity = kTextCapacity);

// x and y as two 16-bit values, the way the set-position message takes them.
uint32_t PackPoint(IconPoint p);

// Steps the icon size with `wheel` (true: one step larger) until `measure`
// crosses `target`: down while larger, then up while smaller. A step that no
// longer changes the height ends the stepping, and so does kMaxSizeSteps in
// each direction. A target <= 0 changes nothing. Returns the steps taken.
int StepIconSize(int32_t target, const std::function<int32_t()>& measure,
                 const std::function<void(bool larger)>& wheel);

// Bounds of the items on screen, starting from the window's rectangle turned
// inside out. Items beyond the window's right or bottom are left out (parked
// ones). The bottom reaches one more item height below the lowest item, for
// its label.
struct IconBounds {
  int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
};
IconBounds ComputeIconBounds(const IconRect& window, const std::vector<IconRect>& items);

// Gives alpha 255 to every pixel of a bottom-up 32-bit bitmap (bytes blue,
// green, red, alpha) inside the bounds' rows and up to the bounds' right
// whose alpha is 0 and whose colour is not the key colour. GDI leaves alpha
// 0 where it fills or writes text, so this makes labels and fills opaque.
void ApplyIconAlpha(uint8_t* bottomUpPixels, int32_t width, int32_t height,
                    const IconBounds& bounds);

// The smallest rectangle, in top-down rows (right and bottom exclusive),
// that holds every pixel of a bottom-up 32-bit bitmap whose alpha is not 0:
// the part of the icon texture that shows. All zero when every pixel is
// transparent.
IconRect OpaqueBounds(const uint8_t* bottomUpPixels, int32_t width, int32_t height);

// Fills a 32-bit bitmap with the key colour at alpha 0 (all transparent).
void ClearToKey(uint8_t* pixels, size_t pixelCount);

// What the sync needs of the two list views: the second view's own list in
// this process, the real desktop list in the shell's.
class IconLists {
 public:
  virtual ~IconLists() = default;
  virtual int32_t OwnCount() = 0;
  virtual bool OwnText(int32_t item, ds_string& text) = 0;
  virtual bool OwnPosition(int32_t item, IconPoint& p) = 0;
  virtual void SetOwnPosition(int32_t item, IconPoint p) = 0;
  // Out of sight, with the 32-bit position message (10000 does not fit the packed form).
  virtual void ParkOwn(int32_t item) = 0;
  virtual bool OwnItemBounds(int32_t item, IconRect& r) = 0;
  virtual IconRect OwnWindowRect() = 0;
  virtual int32_t OwnIconHeight() = 0;
  virtual void WheelOwnIconSize(bool larger) = 0;
  // Before a resync: the own list moves up by its header's height.
  virtual void PrepareResync() = 0;
  // Reads every real item's text and position into `map`; false when the
  // shell's process cannot be read (the map stays as it was).
  virtual bool ReadRealItems(PositionMap& map) = 0;
  virtual int32_t RealIconHeight() = 0;
  virtual void MoveRealItem(int32_t index, IconPoint p) = 0;
};

// The state of the per-frame sync.
class IconSync {
 public:
  enum class Result { None, Mirrored, Resynced };

  // One frame: a changed item count re-reads the real positions, places the
  // own items, matches the icon size and computes the bounds (Resynced); an
  // unchanged count mirrors a finished drag back to the real list (Mirrored).
  Result Step(IconLists& lists);
  // A drag began with these own items selected.
  void BeginDrag(std::vector<int32_t> selected);

  const IconBounds& Bounds() const { return bounds_; }
  const PositionMap& Positions() const { return positions_; }
  int32_t SyncedCount() const { return syncedCount_; }
  const std::vector<int32_t>& DragList() const { return dragList_; }

 private:
  void UpdateBounds(IconLists& lists, int32_t n);

  int32_t syncedCount_ = 0;
  PositionMap positions_;
  std::vector<int32_t> dragList_;
  IconBounds bounds_;
};

}  // namespace icon_layer
