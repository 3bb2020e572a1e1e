/*
 * Turns the state names of effect source into operation numbers, value kinds and accepted value
 * names. Pass states and sampler states live in two separate tables, each built on the first
 * lookup that needs it and kept until the program ends, so the pointers handed out stay valid. A
 * caller first finds the state, then passes that entry on to translate a value name or to list the
 * names for a message. Every name comparison ignores case, and every search is a linear scan.
 */
#include "tools/fx/fx_states.h"

#include <cctype>

namespace pellucide::fx {

namespace {

using V = std::vector<EnumValue>;

// These lists are filled during static initialization and copied into the state tables on the
// first lookup. Lookups therefore belong after that phase: a table built earlier would keep empty
// value lists for good.
const V kBoolValues = {{"FALSE", 0}, {"TRUE", 1}};
// The third value is why ZEnable is listed as an Enum below, although it also takes FALSE and
// TRUE.
const V kZEnableValues = {{"FALSE", 0}, {"TRUE", 1}, {"USEW", 2}};
const V kFillValues = {{"POINT", 1}, {"WIREFRAME", 2}, {"SOLID", 3}};
const V kShadeValues = {{"FLAT", 1}, {"GOURAUD", 2}, {"PHONG", 3}};
const V kBlendValues = {{"ZERO", 1},
                        {"ONE", 2},
                        {"SRCCOLOR", 3},
                        {"INVSRCCOLOR", 4},
                        {"SRCALPHA", 5},
                        {"INVSRCALPHA", 6},
                        {"DESTALPHA", 7},
                        {"INVDESTALPHA", 8},
                        {"DESTCOLOR", 9},
                        {"INVDESTCOLOR", 10},
                        {"SRCALPHASAT", 11},
                        {"BOTHSRCALPHA", 12},
                        {"BOTHINVSRCALPHA", 13},
                        {"BLENDFACTOR", 14},
                        {"INVBLENDFACTOR", 15}};
const V kCullValues = {{"NONE", 1}, {"CW", 2}, {"CCW", 3}};
const V kCmpValues = {{"NEVER", 1},   {"LESS", 2},     {"EQUAL", 3},        {"LESSEQUAL", 4},
                      {"GREATER", 5}, {"NOTEQUAL", 6}, {"GREATEREQUAL", 7}, {"ALWAYS", 8}};
// Starts at 0, unlike the comparison, blend and cull lists, where 1 is the lowest value.
const V kFogValues = {{"NONE", 0}, {"EXP", 1}, {"EXP2", 2}, {"LINEAR", 3}};
const V kStencilOpValues = {{"KEEP", 1},    {"ZERO", 2},   {"REPLACE", 3}, {"INCRSAT", 4},
                            {"DECRSAT", 5}, {"INVERT", 6}, {"INCR", 7},    {"DECR", 8}};
const V kBlendOpValues = {{"ADD", 1}, {"SUBTRACT", 2}, {"REVSUBTRACT", 3}, {"MIN", 4}, {"MAX", 5}};
const V kMaterialSourceValues = {{"MATERIAL", 0}, {"COLOR1", 1}, {"COLOR2", 2}};
// The numbers don't follow the names: 0WEIGHTS is 256, not 0, which is DISABLE. Some names begin
// with a digit, so a value can't be taken for a number by its first character alone.
const V kVertexBlendValues = {{"DISABLE", 0},  {"1WEIGHTS", 1},   {"2WEIGHTS", 2},
                              {"3WEIGHTS", 3}, {"TWEENING", 255}, {"0WEIGHTS", 256}};
// Each name is one bit, so that names can be combined: RED|BLUE is 1 | 4 = 5.
const V kColorWriteValues = {{"RED", 1}, {"GREEN", 2}, {"BLUE", 4}, {"ALPHA", 8}};
const V kWrapValues = {{"U", 1}, {"V", 2}, {"W", 4}};
const V kAddressValues = {
    {"WRAP", 1}, {"MIRROR", 2}, {"CLAMP", 3}, {"BORDER", 4}, {"MIRRORONCE", 5}};
// Values 4 and 5 have no name here, so a position in the list can't stand in for the value.
const V kFilterValues = {{"NONE", 0},           {"POINT", 1},         {"LINEAR", 2},
                         {"ANISOTROPIC", 3},    {"PYRAMIDALQUAD", 6}, {"GAUSSIANQUAD", 7},
                         {"CONVOLUTIONMONO", 8}};

// Render states by their place in the effect state table (0 is ZEnable).
// Point sprite, multisampling, patch and debug states (places 60 to 71) are
// left out.
std::vector<StateInfo> MakePassStates() {
  using K = StateValueKind;
  // The operation number is written out in each row because the numbering has gaps and searches go
  // by name; the position of a row in the vector means nothing. A state without a row is unknown
  // to FindPassState.
  std::vector<StateInfo> s = {
      {"ZEnable", 0, K::Enum, kZEnableValues},
      {"FillMode", 1, K::Enum, kFillValues},
      {"ShadeMode", 2, K::Enum, kShadeValues},
      {"ZWriteEnable", 3, K::Bool, kBoolValues},
      {"AlphaTestEnable", 4, K::Bool, kBoolValues},
      {"LastPixel", 5, K::Bool, kBoolValues},
      {"SrcBlend", 6, K::Enum, kBlendValues},
      {"DestBlend", 7, K::Enum, kBlendValues},
      {"CullMode", 8, K::Enum, kCullValues},
      {"ZFunc", 9, K::Enum, kCmpValues},
      {"AlphaRef", 10, K::Dword, {}},
      {"AlphaFunc", 11, K::Enum, kCmpValues},
      {"DitherEnable", 12, K::Bool, kBoolValues},
      {"AlphaBlendEnable", 13, K::Bool, kBoolValues},
      {"FogEnable", 14, K::Bool, kBoolValues},
      {"SpecularEnable", 15, K::Bool, kBoolValues},
      {"FogColor", 16, K::Dword, {}},
      {"FogTableMode", 17, K::Enum, kFogValues},
      {"FogStart", 18, K::Float, {}},
      {"FogEnd", 19, K::Float, {}},
      {"FogDensity", 20, K::Float, {}},
      {"RangeFogEnable", 21, K::Bool, kBoolValues},
      {"StencilEnable", 22, K::Bool, kBoolValues},
      {"StencilFail", 23, K::Enum, kStencilOpValues},
      {"StencilZFail", 24, K::Enum, kStencilOpValues},
      {"StencilPass", 25, K::Enum, kStencilOpValues},
      {"StencilFunc", 26, K::Enum, kCmpValues},
      {"StencilRef", 27, K::Dword, {}},
      {"StencilMask", 28, K::Dword, {}},
      {"StencilWriteMask", 29, K::Dword, {}},
      {"TextureFactor", 30, K::Dword, {}},
  };
  // StateInfo keeps only the pointer to its name, so the names must outlive the table. String
  // literals do; names put together in a local string would leave dangling pointers.
  static const char* const kWrapNames[16] = {
      "Wrap0", "Wrap1", "Wrap2",  "Wrap3",  "Wrap4",  "Wrap5",  "Wrap6",  "Wrap7",
      "Wrap8", "Wrap9", "Wrap10", "Wrap11", "Wrap12", "Wrap13", "Wrap14", "Wrap15"};
  // Wrap0 gets operation 31 and Wrap15 gets 31 + 15 = 46, which leads up to Clipping at 47.
  for (uint32_t i = 0; i < 16; ++i) s.push_back({kWrapNames[i], 31 + i, K::Flags, kWrapValues});
  const std::vector<StateInfo> rest = {
      {"Clipping", 47, K::Bool, kBoolValues},
      {"Lighting", 48, K::Bool, kBoolValues},
      {"Ambient", 49, K::Dword, {}},
      {"FogVertexMode", 50, K::Enum, kFogValues},
      {"ColorVertex", 51, K::Bool, kBoolValues},
      {"LocalViewer", 52, K::Bool, kBoolValues},
      {"NormalizeNormals", 53, K::Bool, kBoolValues},
      {"DiffuseMaterialSource", 54, K::Enum, kMaterialSourceValues},
      {"SpecularMaterialSource", 55, K::Enum, kMaterialSourceValues},
      {"AmbientMaterialSource", 56, K::Enum, kMaterialSourceValues},
      {"EmissiveMaterialSource", 57, K::Enum, kMaterialSourceValues},
      {"VertexBlend", 58, K::Enum, kVertexBlendValues},
      {"ClipPlaneEnable", 59, K::Dword, {}},
      {"IndexedVertexBlendEnable", 72, K::Bool, kBoolValues},
      {"ColorWriteEnable", 73, K::Flags, kColorWriteValues},
      {"TweenFactor", 74, K::Float, {}},
      {"BlendOp", 75, K::Enum, kBlendOpValues},
      {"ScissorTestEnable", 78, K::Bool, kBoolValues},
      {"SlopeScaleDepthBias", 79, K::Float, {}},
      {"AntialiasedLineEnable", 80, K::Bool, kBoolValues},
      {"TwoSidedStencilMode", 88, K::Bool, kBoolValues},
      {"CCW_StencilFail", 89, K::Enum, kStencilOpValues},
      {"CCW_StencilZFail", 90, K::Enum, kStencilOpValues},
      {"CCW_StencilPass", 91, K::Enum, kStencilOpValues},
      {"CCW_StencilFunc", 92, K::Enum, kCmpValues},
      {"ColorWriteEnable1", 93, K::Flags, kColorWriteValues},
      {"ColorWriteEnable2", 94, K::Flags, kColorWriteValues},
      {"ColorWriteEnable3", 95, K::Flags, kColorWriteValues},
      {"BlendFactor", 96, K::Dword, {}},
      {"SRGBWriteEnable", 97, K::Bool, kBoolValues},
      {"DepthBias", 98, K::Float, {}},
      {"SeparateAlphaBlendEnable", 99, K::Bool, kBoolValues},
      {"SrcBlendAlpha", 100, K::Enum, kBlendValues},
      {"DestBlendAlpha", 101, K::Enum, kBlendValues},
      {"BlendOpAlpha", 102, K::Enum, kBlendOpValues},
      {"VertexShader", kOpVertexShader, K::VertexShader, {}},
      {"PixelShader", kOpPixelShader, K::PixelShader, {}},
  };
  s.insert(s.end(), rest.begin(), rest.end());
  return s;
}

// Operations run without a gap from kOpTexture (0xA4) to 0xAF. Texture is the one entry whose
// value is a parameter reference rather than a number or a name.
std::vector<StateInfo> MakeSamplerStates() {
  using K = StateValueKind;
  return {
      {"Texture", kOpTexture, K::Texture, {}},     {"AddressU", 0xA5, K::Enum, kAddressValues},
      {"AddressV", 0xA6, K::Enum, kAddressValues}, {"AddressW", 0xA7, K::Enum, kAddressValues},
      {"BorderColor", 0xA8, K::Dword, {}},         {"MagFilter", 0xA9, K::Enum, kFilterValues},
      {"MinFilter", 0xAA, K::Enum, kFilterValues}, {"MipFilter", 0xAB, K::Enum, kFilterValues},
      {"MipMapLodBias", 0xAC, K::Float, {}},       {"MaxMipLevel", 0xAD, K::Dword, {}},
      {"MaxAnisotropy", 0xAE, K::Dword, {}},       {"SRGBTexture", 0xAF, K::Bool, kBoolValues},
  };
}

// The result points into the table, so the table must outlive it and must not grow afterwards. If
// a name occurred twice, the first row would win.
const StateInfo* Find(const std::vector<StateInfo>& table, std::string_view name) {
  for (const StateInfo& s : table) {
    if (EqualsIgnoreCase(s.name, name)) return &s;
  }
  return nullptr;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Also keeps the loop below within b, since it is bounded by the size of a alone. Two empty
  // views compare equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter: std::tolower is undefined for negative values other than EOF, which a
    // plain char above 0x7F can become.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The static local is initialized once, even when several threads make the first call together.
// Test the returned pointer and not the operation to see whether a name was found: "zenable" is
// found and has operation 0.
const StateInfo* FindPassState(std::string_view name) {
  static const std::vector<StateInfo> table = MakePassStates();
  return Find(table, name);
}

const StateInfo* FindSamplerState(std::string_view name) {
  static const std::vector<StateInfo> table = MakeSamplerStates();
  return Find(table, name);
}

// Takes a single name. A joined text such as "RED|GREEN" matches nothing, so the caller has to
// split flags and combine the values. Numbers aren't parsed either: "2" for CullMode gives false,
// while "cw" gives 2. On false *value is left untouched, and states with an empty list, such as
// FogColor, give false for any name.
bool FindStateValue(const StateInfo& state, std::string_view name, uint32_t* value) {
  for (const EnumValue& v : state.values) {
    if (EqualsIgnoreCase(v.name, name)) {
      *value = v.value;
      return true;
    }
  }
  return false;
}

std::string StateValueNames(const StateInfo& state) {
  std::string out;
  for (const EnumValue& v : state.values) {
    // The separator goes before every name but the first, so CullMode gives "NONE, CW, CCW". A
    // state without value names gives an empty string.
    if (!out.empty()) out += ", ";
    out += v.name;
  }
  return out;
}

}  // namespace pellucide::fx
