#include "host/frame_pacer.h"

#include <algorithm>
#include <cstdint>

int FrameIntervalForSleepTime(int sleepTime) {
  // Even 64 bits cannot hold 5 × s × (s + 3) for every int (INT32_MIN gives
  // about 5 × 2^62), so the index is brought into the classes first; a
  // negative one would otherwise pace at 0 ms and a large one at hours.
  const int64_t s = std::clamp(sleepTime, kSleepTimeHigh, kSleepTimeLow);
  return static_cast<int>(5 * s * (s + 3) + 10);
}
