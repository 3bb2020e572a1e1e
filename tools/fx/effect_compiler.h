#pragma once
// The effect compiler: effect text (parameters, techniques, passes, render and
// sampler states, shaders in Direct3D 9 assembly) to the binary effect
// container that D3DX 9's D3DXCreateEffect reads (the fx_2_0 form, tag
// 0xFEFF0901). tools/fx/README.md describes the source syntax.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellucide::fx {

// The tag that starts every compiled effect.
inline constexpr uint32_t kEffectTag = 0xFEFF0901u;

// One problem found in an effect source. Lines and columns count from 1; 0
// means unknown (the message then applies to the whole construct).
struct CompileError {
  std::string file;
  int line = 0;
  int column = 0;
  std::string message;

  // "file:line:column: error: message", leaving out what is unknown.
  std::string ToString() const;
};

struct CompileResult {
  std::vector<uint8_t> binary;  // the compiled effect; empty when errors is not
  std::vector<CompileError> errors;

  bool ok() const { return errors.empty(); }
  // Every error on its own line.
  std::string ErrorText() const;
};

// Compiles one effect source. fileName only labels the errors. The output
// depends on nothing but the source (and the shader assembler in use), so the
// same source always gives the same bytes.
CompileResult CompileEffect(std::string_view source, std::string_view fileName);

}  // namespace pellucide::fx
