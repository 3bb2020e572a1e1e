#pragma once
// A 128-bit GUID and its registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".

#include <array>
#include <cstdint>

#include "common/ds_string.h"

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};

  bool IsNull() const { return *this == Guid{}; }
  friend bool operator==(const Guid&, const Guid&) = default;
  friend auto operator<=>(const Guid&, const Guid&) = default;
};

// Parses the registry form (braces required, hex digits of either case).
// Any other text, the empty text included, gives the all-zero GUID.
Guid GuidFromString(ds_string_view text);

// The registry form with upper-case hex digits, 38 characters.
ds_string GuidToString(const Guid& guid);

// A new random GUID (version 4, variant 1), never the all-zero one. It draws
// from a generator of its own, seeded from the system once, so making
// identities never disturbs the scene's one random sequence.
Guid NewGuid();
