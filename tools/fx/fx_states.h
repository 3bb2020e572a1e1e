#pragma once
// The states an effect pass or sampler_state block can set: their names, the
// operation numbers of the effect state table and the values they take.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellucide::fx {

enum class StateValueKind {
  Bool,          // TRUE / FALSE (or 0 / 1)
  Enum,          // one name of the state's value list, or a number
  Flags,         // names of the value list joined with |, or a number
  Dword,         // a number (colours as 0xAARRGGBB)
  Float,         // a number, stored as a float
  Texture,       // <TextureParameter>
  VertexShader,  // asm { vs_... } or NULL
  PixelShader,   // asm { ps_... } or NULL
};

struct EnumValue {
  const char* name;
  uint32_t value;
};

struct StateInfo {
  const char* name;
  uint32_t operation;  // index into the effect framework's state table
  StateValueKind kind;
  std::vector<EnumValue> values;  // Enum and Flags; Bool-like enums too
};

// Case-insensitive lookups; null when the name is not a known state.
const StateInfo* FindPassState(std::string_view name);
const StateInfo* FindSamplerState(std::string_view name);

// Looks a value name up in the state's list (case-insensitive).
bool FindStateValue(const StateInfo& state, std::string_view name, uint32_t* value);

// "A, B, C": the accepted value names, for messages.
std::string StateValueNames(const StateInfo& state);

// Operation numbers the writer and the tests need.
inline constexpr uint32_t kOpVertexShader = 0x92;
inline constexpr uint32_t kOpPixelShader = 0x93;
inline constexpr uint32_t kOpTexture = 0xA4;

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace pellucide::fx
