// The effect compiler: source text to binary effects, read back with the
// tests' own reader of the container.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fx_binary_reader.h"
#include "tools/fx/effect_compiler.h"

namespace {

using fxtest::FxFile;
using pellucide::fx::CompileEffect;
using pellucide::fx::CompileResult;

// Parameter types and classes as the container stores them.
enum : uint32_t { kBool = 1, kInt = 2, kFloat = 3, kString = 4, kTexture = 5 };
// Other types, such as 7 for texture2D or 16 for a vertex shader, appear as plain numbers where
// they are expected.
enum : uint32_t { kScalar = 0, kVector = 1, kMatrixRows = 2, kObject = 4 };

// Values are compared by bit pattern, just as the container's words hold them, so there is no
// rounding tolerance: 0.5f must be stored as 0x3F000000.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// ASSERT macros work only in functions returning void, so this one uses EXPECT and returns
// whatever was read. After a failed compile or read the caller gets an empty or partial FxFile,
// which is why tests assert sizes before they index into it.
FxFile Compiled(const std::string& source) {
  CompileResult r = CompileEffect(source, "test.fxs");
  EXPECT_TRUE(r.ok()) << r.ErrorText();
  FxFile f;
  std::string error;
  // ReadFx is found through the namespace of its FxFile argument, without a using-declaration.
  EXPECT_TRUE(ReadFx(r.binary, &f, &error)) << error;
  return f;
}

// Smallest shaders for tests that only need one to be present. They read constants (m4x4 takes c0
// to c3) that no parameter in those tests is bound to, and this must compile without an error. The
// final newline puts the closing brace of the asm block on a line of its own.
const char* const kVs = "vs_2_0\n dcl_position v0\n m4x4 oPos, v0, c0\n";
const char* const kPs = "ps_2_0\n mov oC0, c0\n";

// The states land in technique 0, pass 0, and their order in the text is their index in the pass.
std::string Pass(const std::string& states) {
  return "technique Main { pass P0 { " + states + " } }\n";
}

// Goes from this source file up past its folder, then down to the samples. It relies on __FILE__:
// if the build passes a relative path, the tests must run from a directory where that path still
// resolves.
std::filesystem::path LibraryDir() {
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "resources" / "effects";
}

// Binary mode keeps line ends as they are in the file. A file that cannot be opened gives an empty
// string and no error, so the determinism and damage tests first assert that the text is not
// empty.
std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- the container ---------------------------------------------------------

TEST(FxContainer, StartsWithTheTagAndTheOffsetOfItsStructure) {
  // The head is decoded by hand here, without ReadFx, so a mistake shared by the compiler and the
  // reader would still show.
  CompileResult r = CompileEffect("float a = 1; technique Main { pass P0 { } }", "a.fxs");
  ASSERT_TRUE(r.ok()) << r.ErrorText();
  // 8 bytes of head and 16 bytes of counts are the least a container can have; this also makes the
  // two reads below stay in range.
  ASSERT_GE(r.binary.size(), 24u);
  uint32_t tag, offset, params, techniques;
  std::memcpy(&tag, &r.binary[0], 4);
  std::memcpy(&offset, &r.binary[4], 4);
  // The structure offset counts from byte 8. Its first 16 bytes are four words, of which the
  // parameter and technique counts are the first two. The comparison is strict because the string
  // and resource counts must still follow.
  ASSERT_LT(8 + offset + 16, r.binary.size());
  std::memcpy(&params, &r.binary[8 + offset], 4);
  std::memcpy(&techniques, &r.binary[12 + offset], 4);
  EXPECT_EQ(tag, 0xFEFF0901u);
  EXPECT_EQ(offset % 4, 0u);
  EXPECT_EQ(params, 1u);
  EXPECT_EQ(techniques, 1u);
}

// A source with nothing but a comment is no error: it must give a binary that ReadFx accepts, with
// all its counts at zero for the lists checked here.
TEST(FxContainer, AnEmptySourceIsAnEmptyEffect) {
  FxFile f = Compiled("// nothing here\n");
  EXPECT_TRUE(f.parameters.empty());
  EXPECT_TRUE(f.techniques.empty());
  EXPECT_TRUE(f.resources.empty());
}

// --- parameters ------------------------------------------------------------

struct TypeCase {
  // Must declare exactly one parameter named x, as the test looks for that name.
  const char* decl;
  // For objects rows and columns are 0 and are not compared, since the container stores no shape
  // for them.
  uint32_t type, cls, rows, columns;
  std::vector<uint32_t> words;  // numbers; for textures only the count matters
};

// GoogleTest finds this by argument lookup and prints the declaration for a failing case instead
// of the raw bytes of the struct. The PrintTo functions further down do the same for their tables.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.decl; }

class FxParameterTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(FxParameterTypes, StoresTypeShapeAndDefault) {
  const TypeCase& c = GetParam();
  FxFile f = Compiled(c.decl);
  ASSERT_EQ(f.parameters.size(), 1u);
  const fxtest::FxParameter& p = f.parameters[0];
  EXPECT_EQ(p.type.name, "x");
  EXPECT_EQ(p.type.type, c.type);
  EXPECT_EQ(p.type.cls, c.cls);
  EXPECT_EQ(p.type.elements, 0u);
  if (c.cls != kObject) {
    EXPECT_EQ(p.type.rows, c.rows);
    EXPECT_EQ(p.type.columns, c.columns);
    EXPECT_EQ(p.words, c.words);
  } else {
    // The compiler chooses object ids, so only their number is compared: 1 for a texture, 0 for a
    // sampler, whose content would be in samplerStates.
    EXPECT_EQ(p.words.size(), c.words.size());
  }
}

// The rows fix how a default becomes words. A missing default gives zeros. A single number fills a
// whole vector, so "float4 x = 2" stores 2 four times. Negative integers are kept in two's
// complement: -3 is 0xFFFFFFFD. float1 is a vector of one column while float is a scalar, although
// both hold one word. Matrix values are stored row by row, whether their braces are nested or
// flat, so the last row of the float4x4 case is 7, 8, 9, 1.
INSTANTIATE_TEST_SUITE_P(
    Fx, FxParameterTypes,
    ::testing::Values(
        TypeCase{"bool x = true;", kBool, kScalar, 1, 1, {1}},
        TypeCase{"bool3 x = {true, false, 1};", kBool, kVector, 1, 3, {1, 0, 1}},
        TypeCase{"int x = -3;", kInt, kScalar, 1, 1, {0xFFFFFFFDu}},
        TypeCase{"int2 x = {7, 0x10};", kInt, kVector, 1, 2, {7, 16}},
        TypeCase{"float x = 0.5;", kFloat, kScalar, 1, 1, {Bits(0.5f)}},
        TypeCase{"float x;", kFloat, kScalar, 1, 1, {0}},
        TypeCase{"float1 x = 5;", kFloat, kVector, 1, 1, {Bits(5)}},
        TypeCase{"float2 x = {1, -2.5e1};", kFloat, kVector, 1, 2, {Bits(1), Bits(-25)}},
        TypeCase{
            "float3 x = float3(1, 2, .5f);", kFloat, kVector, 1, 3, {Bits(1), Bits(2), Bits(0.5f)}},
        TypeCase{"float4 x = 2;", kFloat, kVector, 1, 4, {Bits(2), Bits(2), Bits(2), Bits(2)}},
        TypeCase{"vector x = {1, 2, 3, 4};",
                 kFloat,
                 kVector,
                 1,
                 4,
                 {Bits(1), Bits(2), Bits(3), Bits(4)}},
        TypeCase{"float2x3 x = {{1, 2, 3}, {4, 5, 6}};",
                 kFloat,
                 kMatrixRows,
                 2,
                 3,
                 {Bits(1), Bits(2), Bits(3), Bits(4), Bits(5), Bits(6)}},
        TypeCase{"matrix x;", kFloat, kMatrixRows, 4, 4, std::vector<uint32_t>(16, 0)},
        TypeCase{"float4x4 x = {1,0,0,0, 0,1,0,0, 0,0,1,0, 7,8,9,1};",
                 kFloat,
                 kMatrixRows,
                 4,
                 4,
                 {Bits(1), 0, 0, 0, 0, Bits(1), 0, 0, 0, 0, Bits(1), 0, Bits(7), Bits(8), Bits(9),
                  Bits(1)}},
        TypeCase{"texture x;", kTexture, kObject, 0, 0, {1}},
        TypeCase{"texture2D x;", 7, kObject, 0, 0, {1}},
        TypeCase{"textureCUBE x;", 9, kObject, 0, 0, {1}},
        TypeCase{"sampler x;", 10, kObject, 0, 0, {}},
        TypeCase{"sampler2D x;", 12, kObject, 0, 0, {}},
        TypeCase{"samplerCUBE x;", 14, kObject, 0, 0, {}}));

// Order matters because texture resources name a parameter by its index. Tint has both a semantic
// and a register: only COLOR0 may end up in the semantic, and Time, which has neither, must give
// an empty one.
TEST(FxParameters, KeepTheirOrderAndSemantics) {
  FxFile f = Compiled(
      "float4x4 WorldViewProj : WORLDVIEWPROJECTION;\n"
      "uniform float Time = 0.0;\n"
      "float4 Tint : COLOR0 : register(ps, c0) = {1, 1, 1, 1};\n");
  ASSERT_EQ(f.parameters.size(), 3u);
  EXPECT_EQ(f.parameters[0].type.name, "WorldViewProj");
  EXPECT_EQ(f.parameters[0].type.semantic, "WORLDVIEWPROJECTION");
  EXPECT_EQ(f.parameters[1].type.name, "Time");
  EXPECT_EQ(f.parameters[1].type.semantic, "");
  EXPECT_EQ(f.parameters[2].type.name, "Tint");
  EXPECT_EQ(f.parameters[2].type.semantic, "COLOR0");
}

// Annotation values follow the same rules as parameter values. The float2 shows the conversion:
// {0, 1} is written with whole numbers but stored as the bits of 0.0f and 1.0f.
TEST(FxParameters, AnnotationsCarryTheirTypesAndValues) {
  FxFile f = Compiled(
      "float4 Tint < string UIName = \"Tint\"; float UIMax = 2.5; int Steps = 4;"
      " bool Hidden = true; float2 Range = {0, 1}; > = {1, 1, 1, 1};\n");
  const fxtest::FxParameter* p = f.Parameter("Tint");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->annotations.size(), 5u);
  const auto& a = p->annotations;
  EXPECT_EQ(a[0].type.name, "UIName");
  EXPECT_EQ(a[0].type.type, kString);
  ASSERT_EQ(a[0].words.size(), 1u);
  // The word of a string is an object id; the text itself is in the file's string list and is
  // fetched with it.
  EXPECT_EQ(f.String(a[0].words[0]), "Tint");
  EXPECT_EQ(a[1].type.name, "UIMax");
  EXPECT_EQ(a[1].words, (std::vector<uint32_t>{Bits(2.5f)}));
  EXPECT_EQ(a[2].type.type, kInt);
  EXPECT_EQ(a[2].words, (std::vector<uint32_t>{4}));
  EXPECT_EQ(a[3].type.type, kBool);
  EXPECT_EQ(a[3].words, (std::vector<uint32_t>{1}));
  EXPECT_EQ(a[4].type.cls, kVector);
  EXPECT_EQ(a[4].words, (std::vector<uint32_t>{0, Bits(1)}));
}

// Covers two rules of string literals at once: \" stands for a quote, and neighbouring literals
// are joined, so the pieces become one text with one object id.
TEST(FxParameters, StringsAreObjectsWithTheirText) {
  FxFile f = Compiled("string Title = \"Wave \\\"A\\\"\" \" and B\";\n");
  const fxtest::FxParameter* p = f.Parameter("Title");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->type.type, kString);
  ASSERT_EQ(p->words.size(), 1u);
  EXPECT_EQ(f.String(p->words[0]), "Wave \"A\" and B");
}

TEST(FxParameters, EveryObjectHasItsOwnIdBelowTheObjectCount) {
  FxFile f = Compiled(
      "texture A; texture B; string S = \"s\";\n"
      "sampler X = sampler_state { Texture = <A>; };\n" +
      Pass(std::string("VertexShader = asm { ") + kVs + " }; PixelShader = asm { " + kPs + " };"));
  // One id from each kind of place that can hold one: texture and string parameters, the Texture
  // state of a sampler, and both shader states. The sampler's state names A, yet it must have an
  // id of its own, different from A's.
  std::vector<uint32_t> ids = {f.Parameter("A")->words[0],
                               f.Parameter("B")->words[0],
                               f.Parameter("S")->words[0],
                               f.Parameter("X")->samplerStates[0].words[0],
                               f.techniques[0].passes[0].states[0].words[0],
                               f.techniques[0].passes[0].states[1].words[0]};
  // Each id is compared with those before it, which covers every pair once. Six different ids
  // above 0 and below the count mean that objectCount is at least 7.
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_GT(ids[i], 0u) << i;  // object 0 is left to D3DX
    EXPECT_LT(ids[i], f.objectCount) << i;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]) << i << " " << j;
  }
}

// --- sampler states ----------------------------------------------------------

TEST(FxSamplerStates, AreStoredInOrderWithTheirValues) {
  // The states are written in an order that differs from their operation numbers (MinFilter is
  // 0xAA, MagFilter 0xA9), so storing them sorted by number would fail.
  FxFile f = Compiled(
      "texture Scene;\n"
      "sampler S = sampler_state {\n"
      "  Texture = <Scene>; MinFilter = Linear; MagFilter = Anisotropic; MipFilter = None;\n"
      "  AddressU = Clamp; AddressV = MirrorOnce; AddressW = Border; BorderColor = 0xFF00FF00;\n"
      "  MipMapLodBias = -0.5; MaxMipLevel = 2; MaxAnisotropy = 4; SRGBTexture = true;\n"
      "};\n");
  const fxtest::FxParameter* s = f.Parameter("S");
  ASSERT_NE(s, nullptr);
  struct Want {
    uint32_t op, type;
    uint32_t value;
  };
  // One row for each state in source order. Enumerated values, colours and counts are ints, the
  // bias is a float kept by its bits, and SRGBTexture is a bool.
  const std::vector<Want> want = {
      {0xA4, kTexture, 0}, {0xAA, kInt, 2},           {0xA9, kInt, 3},
      {0xAB, kInt, 0},     {0xA5, kInt, 3},           {0xA6, kInt, 5},
      {0xA7, kInt, 4},     {0xA8, kInt, 0xFF00FF00u}, {0xAC, kFloat, Bits(-0.5f)},
      {0xAD, kInt, 2},     {0xAE, kInt, 4},           {0xAF, kBool, 1}};
  ASSERT_EQ(s->samplerStates.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const fxtest::FxState& st = s->samplerStates[i];
    EXPECT_EQ(st.operation, want[i].op) << i;
    EXPECT_EQ(st.index, 0u) << i;
    EXPECT_EQ(st.type.type, want[i].type) << i;
    ASSERT_EQ(st.words.size(), 1u) << i;
    // The first state is Texture. Its word is an object id picked by the compiler, so only the
    // presence of one word is checked.
    if (i > 0) {
      EXPECT_EQ(st.words[0], want[i].value) << i;
    }
  }
}

// Angle brackets and parentheses are two spellings of the same reference and must give the same
// resource.
TEST(FxSamplerStates, TheTextureIsNamedByAResource) {
  for (const char* form : {"<Scene>", "(Scene)"}) {
    // The extra declarations shift the numbers: pad is parameter 0, Scene 1 and S 2, and MinFilter
    // makes Texture state 1. Index and state are thus both nonzero, and a field left at its
    // default would fail.
    FxFile f = Compiled(std::string("float pad; texture Scene;\n"
                                    "sampler S = sampler_state { MinFilter = Point; Texture = ") +
                        form + "; };\n");
    // Only the reference from the sampler makes a resource; the declaration of the texture adds
    // none.
    ASSERT_EQ(f.resources.size(), 1u) << form;
    const fxtest::FxResource& r = f.resources[0];
    // With this value in place of a technique number, index counts parameters; in the resources of
    // shaders it counts passes.
    EXPECT_EQ(r.technique, 0xFFFFFFFFu);
    EXPECT_EQ(r.index, 2u);  // the parameter S
    EXPECT_EQ(r.element, 0xFFFFFFFFu);
    EXPECT_EQ(r.state, 1u);  // its second state
    EXPECT_EQ(r.usage, 1u);
    // The bytes are the texture's name with its terminating zero.
    EXPECT_EQ(r.bytes, (std::vector<uint8_t>{'S', 'c', 'e', 'n', 'e', 0}));
  }
}

// --- pass states -------------------------------------------------------------

struct StateCase {
  // Exactly one state assignment, since the test expects a single state in the pass.
  const char* text;
  uint32_t op, type, value;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.text; }

class FxPassStates : public ::testing::TestWithParam<StateCase> {};

// Even states that take named values, such as CullMode, are stored as scalars of one word, so one
// set of checks serves the whole table.
TEST_P(FxPassStates, StoreOperationTypeAndValue) {
  const StateCase& c = GetParam();
  FxFile f = Compiled(Pass(c.text));
  ASSERT_EQ(f.techniques.size(), 1u);
  ASSERT_EQ(f.techniques[0].passes.size(), 1u);
  const auto& states = f.techniques[0].passes[0].states;
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].operation, c.op);
  EXPECT_EQ(states[0].index, 0u);
  EXPECT_EQ(states[0].type.type, c.type);
  EXPECT_EQ(states[0].type.cls, kScalar);
  EXPECT_EQ(states[0].words, (std::vector<uint32_t>{c.value}));
}

// The rows cover the ways a value can be written. Names ignore case ("cullmode = ccw"), and a
// number may replace a name ("FillMode = 2"). Flags joined with | are combined: U | V is 1 + 2 =
// 3, and all four colour channels give 15. The stored type follows the state and not the spelling:
// ScissorTestEnable = 1 is a bool, while ZEnable = false is an int, because ZEnable also has the
// value UseW, 2. Numbered states follow one another, so Wrap15 is 31 + 15 = 46.
INSTANTIATE_TEST_SUITE_P(
    Fx, FxPassStates,
    ::testing::Values(
        StateCase{"ZEnable = false;", 0, kInt, 0}, StateCase{"ZEnable = UseW;", 0, kInt, 2},
        StateCase{"FillMode = 2;", 1, kInt, 2}, StateCase{"ZWriteEnable = TRUE;", 3, kBool, 1},
        StateCase{"SrcBlend = SrcAlpha;", 6, kInt, 5},
        StateCase{"DestBlend = InvSrcAlpha;", 7, kInt, 6},
        StateCase{"CullMode = None;", 8, kInt, 1}, StateCase{"cullmode = ccw;", 8, kInt, 3},
        StateCase{"ZFunc = LessEqual;", 9, kInt, 4}, StateCase{"AlphaRef = 0x80;", 10, kInt, 128},
        StateCase{"AlphaFunc = Greater;", 11, kInt, 5},
        StateCase{"AlphaBlendEnable = true;", 13, kBool, 1},
        StateCase{"FogColor = 0xFF102030;", 16, kInt, 0xFF102030u},
        StateCase{"FogStart = 0.25;", 18, kFloat, Bits(0.25f)},
        StateCase{"StencilPass = Replace;", 25, kInt, 3}, StateCase{"StencilRef = 7;", 27, kInt, 7},
        StateCase{"Wrap0 = U | V;", 31, kInt, 3}, StateCase{"Wrap15 = W;", 46, kInt, 4},
        StateCase{"Lighting = false;", 48, kBool, 0},
        StateCase{"ColorWriteEnable = Red | Green | Blue | Alpha;", 73, kInt, 15},
        StateCase{"BlendOp = RevSubtract;", 75, kInt, 3},
        StateCase{"ScissorTestEnable = 1;", 78, kBool, 1},
        StateCase{"SlopeScaleDepthBias = -1.5;", 79, kFloat, Bits(-1.5f)},
        StateCase{"TwoSidedStencilMode = true;", 88, kBool, 1},
        StateCase{"CCW_StencilFunc = Always;", 92, kInt, 8},
        StateCase{"BlendFactor = 0x80808080;", 96, kInt, 0x80808080u},
        StateCase{"DepthBias = -0.001;", 98, kFloat, Bits(-0.001f)},
        StateCase{"SeparateAlphaBlendEnable = TRUE;", 99, kBool, 1},
        StateCase{"SrcBlendAlpha = One;", 100, kInt, 2},
        StateCase{"BlendOpAlpha = Max;", 102, kInt, 5}));

// Second has an annotation and an empty body: it must still be kept as a pass, or the passes after
// such a one would change their index.
TEST(FxTechniques, KeepNamesPassesAndAnnotations) {
  FxFile f = Compiled(
      "technique Main < string Kind = \"plain\"; > { pass First { CullMode = None; }"
      " pass Second < int Order = 2; > { } }\n"
      "technique MainFX { pass P0 { ZEnable = false; AlphaBlendEnable = true; } }\n");
  ASSERT_EQ(f.techniques.size(), 2u);
  const fxtest::FxTechnique& main = f.techniques[0];
  EXPECT_EQ(main.name, "Main");
  ASSERT_EQ(main.annotations.size(), 1u);
  EXPECT_EQ(f.String(main.annotations[0].words[0]), "plain");
  ASSERT_EQ(main.passes.size(), 2u);
  EXPECT_EQ(main.passes[0].name, "First");
  EXPECT_EQ(main.passes[0].states.size(), 1u);
  EXPECT_EQ(main.passes[1].name, "Second");
  EXPECT_TRUE(main.passes[1].states.empty());
  ASSERT_EQ(main.passes[1].annotations.size(), 1u);
  EXPECT_EQ(main.passes[1].annotations[0].type.name, "Order");
  EXPECT_EQ(main.passes[1].annotations[0].words, (std::vector<uint32_t>{2}));
  // One name is the beginning of the other, so this lookup works only if whole names are compared.
  const fxtest::FxTechnique* fx = f.Technique("MainFX");
  ASSERT_NE(fx, nullptr);
  ASSERT_EQ(fx->passes.size(), 1u);
  EXPECT_EQ(fx->passes[0].states.size(), 2u);
}

// --- shaders -----------------------------------------------------------------

// Counts the comment blocks of shader bytecode, walking its instructions.
int CommentBlocks(const std::vector<uint32_t>& t) {
  int n = 0;
  // Word 0 is the version token, so the walk starts at 1. It stops at the end token or at the end
  // of the words, and i grows by at least 1 each time, so it terminates on damaged input too.
  for (size_t i = 1; i < t.size() && t[i] != 0x0000FFFFu;) {
    const bool comment = (t[i] & 0xFFFF) == 0xFFFE;
    n += comment;
    // Both lengths count the words after the token, but they sit in different bits: 16 to 30 for a
    // comment, 24 to 27 for an instruction. The comment 0x001CFFFE moves on by 1 + 28 = 29 words,
    // a mov (0x02000001) by 1 + 2 = 3. Taking the wrong field would land inside an operand.
    // Instruction lengths exist from shader model 2 on; the compiler refuses model 1.
    i += 1 + (comment ? (t[i] >> 16) & 0x7FFF : (t[i] >> 24) & 0xF);
  }
  return n;
}

// Ties each block of bytecode to its place by technique, pass and state number. CullMode takes
// state 0 in the first technique, so its shaders are states 1 and 2; in MainFX the pixel shader is
// state 0.
TEST(FxShaders, EachShaderIsAResourceOfItsPassState) {
  FxFile f = Compiled(
      "float4 A : register(ps, c0); float4 B : register(ps, c1);\n"
      "technique Main { pass P0 { CullMode = None;\n"
      "  VertexShader = asm { " +
      std::string(kVs) +
      " };\n"
      "  PixelShader = asm { ps_2_0\n mov oC0, c0 }; } }\n"
      "technique MainFX { pass P0 { PixelShader = asm { ps_3_0\n mov oC0, c1 }; } }\n");
  ASSERT_EQ(f.resources.size(), 3u);
  const auto& states = f.techniques[0].passes[0].states;
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[1].operation, 0x92u);
  EXPECT_EQ(states[1].type.type, 16u);  // vertex shader
  EXPECT_EQ(states[1].type.cls, kObject);
  EXPECT_EQ(states[2].operation, 0x93u);
  EXPECT_EQ(states[2].type.type, 15u);  // pixel shader
  struct Want {
    uint32_t technique, state, version;
  };
  // The upper half of a version token tells the stage, 0xFFFE for vertex and 0xFFFF for pixel
  // shaders; the lower half is the model, so 0x0300 is 3.0.
  for (const Want& w :
       {Want{0, 1, 0xFFFE0200u}, Want{0, 2, 0xFFFF0200u}, Want{1, 0, 0xFFFF0300u}}) {
    const fxtest::FxResource* r = f.PassResource(w.technique, 0, w.state);
    ASSERT_NE(r, nullptr) << w.technique << " " << w.state;
    // 0 marks bytecode; the texture name of a sampler has 1 here.
    EXPECT_EQ(r->usage, 0u);
    std::vector<uint32_t> t = fxtest::Words(r->bytes);
    // Version, comment token, table tag and end token are the least there can be, and the reads of
    // t[1] and t[2] below depend on it.
    ASSERT_GE(t.size(), 4u);
    // Words drops an incomplete last word, so the size in bytes needs its own check.
    EXPECT_EQ(r->bytes.size() % 4, 0u);
    EXPECT_EQ(t.front(), w.version);
    EXPECT_EQ(t.back(), 0x0000FFFFu);
    // The constant table follows the version token, and it is the only comment.
    EXPECT_EQ(t[1] & 0xFFFF, 0xFFFEu);
    // The letters read in byte order: the lowest byte, 0x43, is 'C' and comes first.
    EXPECT_EQ(t[2], 0x42415443u);  // "CTAB"
    EXPECT_EQ(CommentBlocks(t), 1);
  }
}

// NULL is still a state with a type and one object id, but no resource belongs to it. The pixel
// shader after it therefore keeps state number 1, and its bytecode is found there.
TEST(FxShaders, NullShaderIsAStateWithoutBytecode) {
  FxFile f = Compiled(Pass(std::string("VertexShader = NULL; PixelShader = asm { ") + kPs + " };"));
  const auto& states = f.techniques[0].passes[0].states;
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].operation, 0x92u);
  EXPECT_EQ(states[0].type.type, 16u);
  ASSERT_EQ(states[0].words.size(), 1u);
  EXPECT_EQ(f.PassResource(0, 0, 0), nullptr);
  EXPECT_NE(f.PassResource(0, 0, 1), nullptr);
}

// --- errors ------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  std::string source;
  // Counted from 1 in the whole source text, also for errors inside an asm block.
  int line;
  int column;  // 0: not checked
  // Any part of the expected message; the test searches for it and does not compare the full text.
  const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class FxErrors : public ::testing::TestWithParam<ErrorCase> {};

// Only the first error is checked, so a case may lead to further ones.
TEST_P(FxErrors, NameFileLineAndProblem) {
  const ErrorCase& c = GetParam();
  CompileResult r = CompileEffect(c.source, "effects/bad.fxs");
  ASSERT_FALSE(r.ok()) << c.name;
  // A failed compile must not hand out a partial binary.
  EXPECT_TRUE(r.binary.empty());
  ASSERT_FALSE(r.errors.empty());
  const pellucide::fx::CompileError& e = r.errors[0];
  EXPECT_EQ(e.file, "effects/bad.fxs");
  EXPECT_EQ(e.line, c.line) << e.ToString();
  if (c.column) {
    EXPECT_EQ(e.column, c.column) << e.ToString();
  }
  EXPECT_NE(e.message.find(c.message), std::string::npos) << e.ToString();
  // rfind with position 0 can match only at the very start, so this tests for a prefix such as
  // "effects/bad.fxs:3:".
  EXPECT_EQ(e.ToString().rfind("effects/bad.fxs:" + std::to_string(c.line) + ":", 0), 0u)
      << e.ToString();
}

INSTANTIATE_TEST_SUITE_P(
    Fx, FxErrors,
    ::testing::Values(
        ErrorCase{"unknown type", "float a;\nflaot b;\n", 2, 1, "unknown type 'flaot'"},
        ErrorCase{"missing semicolon", "float a = 1\nfloat b;\n", 2, 1, "expected ';'"},
        ErrorCase{"unknown state", "technique T {\n pass P {\n  Shininess = 1;\n }\n}\n", 3, 3,
                  "unknown state 'Shininess'"},
        ErrorCase{"unknown value", "technique T { pass P {\n CullMode = Sideways; } }\n", 2, 13,
                  "'Sideways' is not a value of CullMode (use NONE, CW, CCW)"},
        ErrorCase{"sampler state in a pass", "technique T { pass P {\n MinFilter = Point; } }\n", 2,
                  2, "is a sampler state"},
        ErrorCase{"sampler assigned in a pass",
                  "sampler S;\ntechnique T { pass P {\n Sampler[0] = <S>; } }\n", 3, 2,
                  "samplers reach shaders through registers"},
        ErrorCase{"texture assigned in a pass",
                  "texture X;\ntechnique T { pass P {\n Texture = <X>; } }\n", 3, 2,
                  "'Texture' is a sampler state"},
        ErrorCase{"unknown sampler state",
                  "sampler S = sampler_state {\n Texture = <T>;\n Blur = 2; };\n", 3, 2,
                  "unknown sampler state 'Blur'"},
        ErrorCase{"value count", "float4 c = {1, 2};\n", 1, 12, "needs 4 values, found 2"},
        ErrorCase{"fraction for an int", "\nint n = 1.5;\n", 2, 9, "takes whole numbers"},
        ErrorCase{"bool state value", "technique T { pass P { ZWriteEnable = 2; } }", 1, 39,
                  "takes TRUE or FALSE"},
        ErrorCase{"texture not declared",
                  "sampler S = sampler_state {\n  Texture = <Missing>; };\n", 2, 3,
                  "'Missing', which is not declared"},
        ErrorCase{"texture is not a texture",
                  "float4 Tint;\nsampler S = sampler_state { Texture = <Tint>; };\n", 2, 29,
                  "is not a texture"},
        ErrorCase{"parameter declared twice", "float a;\nfloat4 a;\n", 2, 8,
                  "parameter 'a' is declared twice"},
        ErrorCase{"technique defined twice", "technique Main { }\n\ntechnique Main { }\n", 3, 11,
                  "defined twice"},
        ErrorCase{"state set twice",
                  "technique T { pass P {\n ZEnable = false;\n zenable = true; } }", 3, 2,
                  "state 'ZEnable' is set twice"},
        ErrorCase{"HLSL compile",
                  "technique T { pass P {\n VertexShader = compile vs_2_0 main(); } }", 2, 17,
                  "write the shader in assembly"},
        ErrorCase{"block never closed", "technique T {\n pass P {\n ZEnable = false;\n", 2, 9,
                  "never closed"},
        ErrorCase{"asm block never closed",
                  "technique T { pass P {\n PixelShader = asm {\n ps_2_0\n", 2, 20, "never closed"},
        ErrorCase{"sampler on a c register", "sampler S : register(c0);\n", 1, 22,
                  "samplers are bound to s registers"},
        ErrorCase{"number on an s register", "float4 v : register(ps, s1);\n", 1, 25,
                  "numeric parameters are bound to c, i or b registers"},
        ErrorCase{"texture on a register", "texture T : register(s0);\n", 1, 13,
                  "cannot be bound to a register"},
        ErrorCase{"unknown stage", "float4 v : register(gs, c0);\n", 1, 21,
                  "unknown shader stage 'gs'"},
        ErrorCase{"array", "float4 v[4];\n", 1, 9, "arrays are not supported"},
        ErrorCase{"row_major on a vector", "\nrow_major float4 v;\n", 2, 1,
                  "row_major and column_major apply to matrices only"},
        ErrorCase{"two semantics", "float a : POSITION : COLOR;\n", 1, 22, "has two semantics"},
        ErrorCase{"texture annotation", "float a < texture t = 1; >;\n", 1, 11,
                  "annotations are numbers or strings"},
        ErrorCase{"preprocessor", "#define X 1\n", 1, 1, "preprocessor directives"},
        ErrorCase{"unterminated string", "string s = \"abc\n;", 1, 12, "unterminated string"},
        ErrorCase{"assembler error in a pixel shader",
                  "technique T {\n pass P {\n  PixelShader = asm {\n   ps_2_0\n   mov r0, c0\n"
                  "   bogus r1, r0\n   mov oC0, r0\n  };\n }\n}\n",
                  6, 0, "pixel shader: "},
        ErrorCase{"assembler error on the brace line",
                  "technique T { pass P { VertexShader = asm { vs_2_0 frobnicate }; } }\n", 1, 0,
                  "vertex shader: "},
        ErrorCase{"pixel shader for a vertex shader",
                  "technique T { pass P {\n VertexShader = asm { ps_2_0\n mov oC0, c0 }; } }\n", 2,
                  2, "VertexShader is given a pixel shader (ps_2_0)"},
        ErrorCase{"shader model 1",
                  "technique T { pass P {\n VertexShader = asm { vs_1_1\n"
                  " mov oPos, v0 }; } }\n",
                  2, 2, "shader model 1 is not supported"},
        ErrorCase{"two parameters on one register",
                  "float4 A : register(c0);\nfloat4 B : register(c0);\ntechnique T { pass P {\n"
                  " PixelShader = asm { ps_2_0\n add r0, c0, c0\n mov oC0, r0 }; } }\n",
                  4, 2, "parameters 'A' and 'B' both feed c0 of the pixel shader"},
        ErrorCase{"parameter on a defined constant",
                  "float4 A : register(ps, c1);\ntechnique T { pass P {\n"
                  " PixelShader = asm { ps_2_0\n def c1, 1, 0, 0, 1\n mov oC0, c1 }; } }\n",
                  3, 2, "defines c1 itself, but parameter 'A' (line 1) feeds it"}));

TEST(FxErrors, EveryBadShaderIsReported) {
  CompileResult r = CompileEffect(
      "technique T {\n"
      " pass P0 { PixelShader = asm { ps_2_0\n bogus r0 }; }\n"
      " pass P1 { PixelShader = asm { ps_2_0\n mov oC0, c0 }; }\n"
      " pass P2 { VertexShader = asm { vs_2_0\n\n nonsense }; }\n"
      "}\n",
      "two.fxs");
  ASSERT_FALSE(r.ok());
  // One message for each bad line, however many the assembler gives.
  std::vector<int> lines;
  for (const auto& e : r.errors) lines.push_back(e.line);
  // The whole list is compared, so a second message for the same line or one for the good shader
  // in P1 fails, and so does a wrong order.
  EXPECT_EQ(lines, (std::vector<int>{3, 8})) << r.ErrorText();
  EXPECT_NE(r.ErrorText().find("two.fxs:3: error: pixel shader: "), std::string::npos)
      << r.ErrorText();
  EXPECT_NE(r.ErrorText().find("two.fxs:8: error: vertex shader: "), std::string::npos)
      << r.ErrorText();
}

// A position of 0 means unknown and is left out of the text: without a column only the line is
// shown, and without a line just the file name.
TEST(FxErrors, MessageFormats) {
  using pellucide::fx::CompileError;
  EXPECT_EQ((CompileError{"a.fxs", 3, 7, "bad"}).ToString(), "a.fxs:3:7: error: bad");
  EXPECT_EQ((CompileError{"a.fxs", 3, 0, "bad"}).ToString(), "a.fxs:3: error: bad");
  EXPECT_EQ((CompileError{"a.fxs", 0, 0, "bad"}).ToString(), "a.fxs: error: bad");
}

// --- determinism -------------------------------------------------------------

TEST(FxDeterminism, TheSameSourceGivesTheSameBytes) {
  for (const char* name : {"tinted_quad.fxs", "textured_quad.fxs", "sm3_quad.fxs"}) {
    const std::string text = ReadText(LibraryDir() / name);
    ASSERT_FALSE(text.empty()) << name;
    CompileResult a = CompileEffect(text, name);
    // The file name differs on purpose of the check: it may appear in messages but must not get
    // into the binary. If this compile failed, its empty binary would not equal the first one.
    CompileResult b = CompileEffect(text, "elsewhere/other.fxs");
    ASSERT_TRUE(a.ok()) << a.ErrorText();
    EXPECT_EQ(a.binary, b.binary) << name;
  }
}

// Both sources hold the same tokens. The second adds spaces, line breaks and each kind of comment,
// including the ; comment that assembly allows, so neither line numbers nor comment text may reach
// the bytes or the constant table.
TEST(FxDeterminism, LayoutAndCommentsDoNotChangeTheBytes) {
  const std::string plain =
      "float4 Tint : register(ps, c0) = {1, 0.5, 0, 1};\n"
      "technique Main { pass P0 { CullMode = None; PixelShader = asm { ps_2_0\n"
      "mov oC0, c0 }; } }\n";
  const std::string spaced =
      "// A tint.\n\n"
      "float4   Tint\n  : register( ps , c0 )\n  = { 1, 0.5, 0, 1 } ;\n"
      "/* the technique */\n"
      "technique Main\n{\n  pass P0\n  {\n    CullMode = None;  // no culling\n"
      "    PixelShader = asm {\n      ps_2_0\n      // paint\n      mov oC0, c0   ; Tint\n"
      "    };\n  }\n}\n";
  CompileResult a = CompileEffect(plain, "a.fxs");
  CompileResult b = CompileEffect(spaced, "b.fxs");
  ASSERT_TRUE(a.ok()) << a.ErrorText();
  ASSERT_TRUE(b.ok()) << b.ErrorText();
  EXPECT_EQ(a.binary, b.binary);
}

// --- damaged sources -----------------------------------------------------------

// Every prefix of a sample, and the sample with single bytes replaced, either
// compile or give errors with positions inside the text; none may crash.
TEST(FxRobustness, DamagedSourcesGiveErrorsNotCrashes) {
  const std::string text = ReadText(LibraryDir() / "textured_quad.fxs");
  ASSERT_FALSE(text.empty());
  int lines = 1;
  // One more than the newlines, the highest line an error may name. It also holds for the damaged
  // texts: a prefix has no more lines than the whole, and no replacement is a newline.
  for (char c : text) lines += c == '\n';
  // Either outcome is accepted, but each has its duty: a source that still compiles must give a
  // binary the reader accepts, and one that fails must give no binary and only errors with a
  // message and a line inside the text.
  auto check = [&](const std::string& source, const std::string& what) {
    CompileResult r = CompileEffect(source, "damaged.fxs");
    if (r.ok()) {
      FxFile f;
      std::string error;
      EXPECT_TRUE(ReadFx(r.binary, &f, &error)) << what << ": " << error;
      return;
    }
    EXPECT_TRUE(r.binary.empty()) << what;
    for (const auto& e : r.errors) {
      EXPECT_GE(e.line, 1) << what << ": " << e.ToString();
      EXPECT_LE(e.line, lines) << what << ": " << e.ToString();
      EXPECT_FALSE(e.message.empty()) << what;
    }
  };
  // Lengths 0, 3, 6 and so on, beginning with the empty source. The cuts fall inside words,
  // strings, blocks and assembly alike.
  for (size_t n = 0; n < text.size(); n += 3)
    check(text.substr(0, n), "prefix " + std::to_string(n));
  // Characters that open, close or separate something in the language, and a zero byte, which a
  // std::string can carry in its middle.
  const char replacements[] = {'{', '}', ';', '<', '>', '"', '/', '*', '=', '-', '0', 'x', '\0'};
  // The fixed seed makes each run damage the same bytes, so a failure can be repeated. The
  // unsigned product wraps, which is well defined.
  uint32_t seed = 12345;
  for (int k = 0; k < 400; ++k) {
    seed = seed * 1103515245u + 12345u;
    // A fresh copy each time, so the text differs from the sample in one byte at most; the
    // replacement may happen to equal the old character.
    std::string damaged = text;
    // The lowest bits of such a generator repeat after few steps, so both picks shift them away
    // first. The text is known not to be empty here, which the remainder needs.
    const size_t at = (seed >> 8) % damaged.size();
    damaged[at] = replacements[(seed >> 4) % sizeof replacements];
    check(damaged, "byte " + std::to_string(at));
  }
}

// --- the sample effects --------------------------------------------------------

TEST(FxSamples, CompileWithTheirTechniquesAndParameters) {
  struct Sample {
    const char* file;
    std::vector<std::string> techniques;
    std::vector<std::string> parameters;
  };
  const Sample samples[] = {
      {"tinted_quad.fxs", {"Main", "MainFX"}, {"WorldViewProj", "Tint", "Brightness"}},
      {"textured_quad.fxs",
       {"Main"},
       {"WorldViewProj", "Background", "Mask", "BackgroundSampler", "MaskSampler"}},
      {"sm3_quad.fxs", {"Main", "MainFX"}, {"Transform", "Step", "Steps", "UseGreen", "Tint"}},
  };
  // Names are gathered in file order and compared as whole lists, so a missing, extra or moved
  // entry fails. Samplers and textures count as parameters too. A sample file that cannot be read
  // shows up here as lists that do not match.
  for (const Sample& s : samples) {
    FxFile f = Compiled(ReadText(LibraryDir() / s.file));
    std::vector<std::string> techniques, parameters;
    for (const auto& t : f.techniques) techniques.push_back(t.name);
    for (const auto& p : f.parameters) parameters.push_back(p.type.name);
    EXPECT_EQ(techniques, s.techniques) << s.file;
    EXPECT_EQ(parameters, s.parameters) << s.file;
  }
}

}  // namespace
