#pragma once
// Reads effect source text into an EffectDesc. Shaders stay as assembly
// text; the compiler assembles them afterwards.

#include <string>
#include <string_view>

#include "tools/fx/fx_model.h"

namespace pellucide::fx {

struct ParseError {
  SourcePos pos;
  std::string message;
};

// True on success; otherwise fills *error with the first problem found.
bool ParseEffect(std::string_view source, EffectDesc* effect, ParseError* error);

}  // namespace pellucide::fx
