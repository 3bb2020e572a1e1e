#pragma once
// Writes an EffectDesc whose shaders are assembled as a binary effect (the
// container D3DXCreateEffect reads, tag 0xFEFF0901).
//
// Layout: the tag, the size of the data area, the data area (names, type
// definitions, values; every offset in the file counts from its start), then
// the structure: counts, parameters with annotations, techniques with passes
// and states, the strings and the resources (shader bytecode and the names
// that states refer to parameters by).

#include <cstdint>
#include <vector>

#include "tools/fx/fx_model.h"

namespace pellucide::fx {

std::vector<uint8_t> WriteEffectBinary(const EffectDesc& effect);

}  // namespace pellucide::fx
