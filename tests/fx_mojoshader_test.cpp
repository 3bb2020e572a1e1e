// Compiled effects read by MojoShader's effect reader and shader parser, an
// implementation independent of the compiler: parameters, annotations,
// techniques, states, shader constant tables, and what Begin and BeginPass
// hand to a renderer.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

// Has to stand before the MojoShader headers, which declare the effect functions only when it is
// defined.
#define MOJOSHADER_EFFECT_SUPPORT 1
#include <mojoshader.h>
#include <mojoshader_effects.h>

#include "tests/fx_binary_reader.h"
#include "tools/fx/effect_compiler.h"

namespace {

// --- a renderer that only records ---------------------------------------------

float g_vsf[256 * 4], g_psf[256 * 4];
// Integer registers have four components each and boolean ones a single byte, so register n starts
// at 4n in the integer arrays and at n in the boolean ones. These globals outlive a test; one that
// reads register values clears the arrays first.
int g_vsi[16 * 4], g_psi[16 * 4];
unsigned char g_vsb[16], g_psb[16];
void* g_boundVs = nullptr;
void* g_boundPs = nullptr;
// An all-zero record that GetParseData gives out for a pass without a shader, so that its counts
// read as zero and no null pointer has to be followed.
const MOJOSHADER_parseData g_noShader = {};

// A "shader" of this renderer is just its parse result. MojoShader keeps the pointer as an opaque
// handle and gives it back through DeleteShader, which frees it; the const is cast away because
// handles are plain void pointers.
void* MOJOSHADERCALL CompileShader(const char* mainfn, const unsigned char* tokens,
                                   const unsigned int size, const MOJOSHADER_swizzle* swiz,
                                   const unsigned int swizcount, const MOJOSHADER_samplerMap* smap,
                                   const unsigned int smapcount) {
  return const_cast<MOJOSHADER_parseData*>(MOJOSHADER_parse(MOJOSHADER_PROFILE_BYTECODE, mainfn,
                                                            tokens, size, swiz, swizcount, smap,
                                                            smapcount, nullptr, nullptr, nullptr));
}
// References are not counted, so DeleteShader frees at its first call. This holds as long as each
// shader has a single owner, and no test here clones an effect.
void MOJOSHADERCALL AddRef(void*) {}
void MOJOSHADERCALL DeleteShader(void* shader) {
  if (shader) MOJOSHADER_freeParseData(static_cast<MOJOSHADER_parseData*>(shader));
}
MOJOSHADER_parseData* MOJOSHADERCALL GetParseData(void* shader) {
  return shader ? static_cast<MOJOSHADER_parseData*>(shader)
                : const_cast<MOJOSHADER_parseData*>(&g_noShader);
}
// Records the pair without setting up anything. Either may be null, as in a pass that has a pixel
// shader only, and the values stay until the next bind.
void MOJOSHADERCALL BindShaders(void* vs, void* ps) {
  g_boundVs = vs;
  g_boundPs = ps;
}
void MOJOSHADERCALL GetBoundShaders(void** vs, void** ps) {
  *vs = g_boundVs;
  *ps = g_boundPs;
}
// Lends MojoShader the arrays above as register memory. It writes the parameter values straight
// into them, so the tests can read registers without a device.
void MOJOSHADERCALL MapUniforms(float** vsf, int** vsi, unsigned char** vsb, float** psf, int** psi,
                                unsigned char** psb) {
  *vsf = g_vsf;
  *vsi = g_vsi;
  *vsb = g_vsb;
  *psf = g_psf;
  *psi = g_psi;
  *psb = g_psb;
}
// Nothing to send on: what was written already lies in the global arrays.
void MOJOSHADERCALL UnmapUniforms() {}
const char* MOJOSHADERCALL GetError() { return ""; }

// The members go by position, so the order must follow MojoShader's struct. The callbacks take no
// pointer to a user's data, which is why the renderer's state is global.
const MOJOSHADER_effectShaderContext kContext = {
    CompileShader, AddRef,        DeleteShader, GetParseData, BindShaders, GetBoundShaders,
    MapUniforms,   UnmapUniforms, GetError,     nullptr,      nullptr,     nullptr};

// --- helpers ----------------------------------------------------------------

std::vector<uint8_t> Compile(const std::string& source) {
  pellucide::fx::CompileResult r = pellucide::fx::CompileEffect(source, "test.fxs");
  // An EXPECT, because an ASSERT cannot be used in a function that returns a value. After a failed
  // compilation the test goes on with whatever binary there is, so the callers check the effect's
  // error count themselves.
  EXPECT_TRUE(r.ok()) << r.ErrorText();
  return r.binary;
}

// Finds the sample from this source file's own path, two levels up and then down into
// resources/effects, so that path must still be valid when the test runs. A file that cannot be
// opened gives an empty string, not an error here.
std::string Sample(const char* name) {
  std::ifstream in(
      std::filesystem::path(__FILE__).parent_path().parent_path() / "resources" / "effects" / name,
      std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An effect read by MojoShader, deleted at the end of the scope.
class Effect {
 public:
  // Callers pass a temporary binary that is gone once the constructor returns, so the effect has
  // to stand without it. Reading may fail without throwing: check error_count before using the
  // parameters or techniques.
  explicit Effect(const std::vector<uint8_t>& binary)
      : fx_(MOJOSHADER_compileEffect(binary.data(), static_cast<unsigned>(binary.size()), nullptr,
                                     0, nullptr, 0, &kContext)) {}
  ~Effect() { MOJOSHADER_deleteEffect(fx_); }
  // Not copyable, since two owners of one effect would both delete it.
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;
  MOJOSHADER_effect* operator->() const { return fx_; }
  MOJOSHADER_effect* get() const { return fx_; }

  // Gives the first parameter of that name, or null. The pointer leads into the effect and must
  // not be used after it is destroyed.
  const MOJOSHADER_effectParam* Param(const char* name) const {
    for (int i = 0; i < fx_->param_count; ++i) {
      if (std::strcmp(fx_->params[i].value.name, name) == 0) return &fx_->params[i];
    }
    return nullptr;
  }
  const MOJOSHADER_effectTechnique* Technique(const char* name) const {
    for (int i = 0; i < fx_->technique_count; ++i) {
      if (std::strcmp(fx_->techniques[i].name, name) == 0) return &fx_->techniques[i];
    }
    return nullptr;
  }
  // The text of a string value (annotation or parameter).
  std::string Text(const MOJOSHADER_effectValue& v) const {
    const MOJOSHADER_effectObject& o = fx_->objects[v.valuesI[0]];
    return o.type == MOJOSHADER_SYMTYPE_STRING && o.string.string ? o.string.string : "<none>";
  }
  std::string Errors() const {
    std::string s;
    for (int i = 0; i < fx_->error_count; ++i) s += std::string(fx_->errors[i].error) + "\n";
    return s;
  }

 private:
  MOJOSHADER_effect* fx_;
};

const MOJOSHADER_effectAnnotation* Annotation(const MOJOSHADER_effectParam& p, const char* name) {
  for (unsigned i = 0; i < p.annotation_count; ++i) {
    if (std::strcmp(p.annotations[i].name, name) == 0) return &p.annotations[i];
  }
  return nullptr;
}

// "name set index count class" for each constant of a shader's table.
std::vector<std::string> ConstantTable(const std::vector<uint8_t>& bytecode) {
  // Parses the bytecode alone, apart from the effect that held it, so the names and registers come
  // from the shader's own constant table and not from the effect's parameters.
  const MOJOSHADER_parseData* pd = MOJOSHADER_parse(
      MOJOSHADER_PROFILE_BYTECODE, "main", bytecode.data(), static_cast<unsigned>(bytecode.size()),
      nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr);
  std::vector<std::string> out;
  if (pd->error_count > 0) {
    // The error becomes a row of the table, so a mismatch shows its text in the test's output.
    out.push_back(std::string("error: ") + pd->errors[0].error);
  } else {
    // Indexed directly by MojoShader's enum values, so the order of both lists must match those
    // enums. A float matrix of four columns at c0 comes out as "M c0 4 columns".
    static const char* const kSets[] = {"b", "i", "c", "s"};
    static const char* const kClasses[] = {"scalar",  "vector", "rows",
                                           "columns", "object", "struct"};
    for (int i = 0; i < pd->symbol_count; ++i) {
      const MOJOSHADER_symbol& s = pd->symbols[i];
      out.push_back(std::string(s.name) + " " + kSets[s.register_set] +
                    std::to_string(s.register_index) + " " + std::to_string(s.register_count) +
                    " " + kClasses[s.info.parameter_class]);
    }
  }
  // The rows are copies of the text, so the parse result can go before they are returned.
  MOJOSHADER_freeParseData(pd);
  return out;
}

// The constant tables of the shaders of the first pass of the first
// technique, vertex shader first.
std::vector<std::string> PassConstants(const std::string& source, bool pixel) {
  std::vector<uint8_t> binary = Compile(source);
  fxtest::FxFile f;
  std::string error;
  // Failures on the way come back as a single row of text too, which equals no expected table and
  // names the stage that went wrong.
  if (!fxtest::ReadFx(binary, &f, &error)) return {"unreadable: " + error};
  const auto& states = f.techniques.at(0).passes.at(0).states;
  for (uint32_t s = 0; s < states.size(); ++s) {
    // The two operation codes pick out the state that assigns the pixel or the vertex shader. The
    // position of that state in the pass, `s`, is also the key by which its bytecode is found.
    if (states[s].operation != (pixel ? 0x93u : 0x92u)) continue;
    const fxtest::FxResource* r = f.PassResource(0, 0, s);
    if (!r) return {"no bytecode"};
    return ConstantTable(r->bytes);
  }
  return {"no shader"};
}

using Table = std::vector<std::string>;

// --- the samples, as MojoShader reads them -----------------------------------

TEST(FxMojoShader, ReadsParametersAndAnnotationsOfTheTintedQuad) {
  Effect fx(Compile(Sample("tinted_quad.fxs")));
  // An ASSERT, as it comes before the lookups that rely on a whole effect.
  ASSERT_EQ(fx->error_count, 0) << fx.Errors();
  ASSERT_EQ(fx->param_count, 3);
  const MOJOSHADER_effectParam* wvp = fx.Param("WorldViewProj");
  ASSERT_NE(wvp, nullptr);
  EXPECT_STREQ(wvp->value.semantic, "WORLDVIEWPROJECTION");
  EXPECT_EQ(wvp->value.type.parameter_type, MOJOSHADER_SYMTYPE_FLOAT);
  EXPECT_EQ(wvp->value.type.parameter_class, MOJOSHADER_SYMCLASS_MATRIX_ROWS);
  EXPECT_EQ(wvp->value.type.rows, 4u);
  EXPECT_EQ(wvp->value.type.columns, 4u);

  const MOJOSHADER_effectParam* tint = fx.Param("Tint");
  ASSERT_NE(tint, nullptr);
  EXPECT_EQ(tint->value.type.parameter_class, MOJOSHADER_SYMCLASS_VECTOR);
  EXPECT_EQ(tint->value.type.columns, 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tint->value.valuesF[i], 1.0f);
  // With the count fixed at two, finding UIName and UIMax by name leaves no room for a further
  // annotation.
  ASSERT_EQ(tint->annotation_count, 2u);
  const MOJOSHADER_effectAnnotation* ui = Annotation(*tint, "UIName");
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(ui->type.parameter_type, MOJOSHADER_SYMTYPE_STRING);
  EXPECT_EQ(fx.Text(*ui), "Tint");
  const MOJOSHADER_effectAnnotation* max = Annotation(*tint, "UIMax");
  ASSERT_NE(max, nullptr);
  EXPECT_EQ(max->valuesF[0], 1.0f);

  const MOJOSHADER_effectParam* bright = fx.Param("Brightness");
  ASSERT_NE(bright, nullptr);
  EXPECT_EQ(bright->value.type.parameter_class, MOJOSHADER_SYMCLASS_SCALAR);
  EXPECT_EQ(bright->value.valuesF[0], 1.0f);
}

TEST(FxMojoShader, ReadsTechniquesPassesAndStates) {
  Effect fx(Compile(Sample("tinted_quad.fxs")));
  ASSERT_EQ(fx->error_count, 0) << fx.Errors();
  ASSERT_EQ(fx->technique_count, 2);
  const MOJOSHADER_effectTechnique* main = fx.Technique("Main");
  const MOJOSHADER_effectTechnique* mainFx = fx.Technique("MainFX");
  ASSERT_NE(main, nullptr);
  ASSERT_NE(mainFx, nullptr);
  ASSERT_EQ(main->annotation_count, 1u);
  EXPECT_EQ(fx.Text(main->annotations[0]), "paint");
  ASSERT_EQ(mainFx->pass_count, 1u);
  const MOJOSHADER_effectPass& pass = mainFx->passes[0];
  EXPECT_STREQ(pass.name, "P0");
  struct Want {
    MOJOSHADER_renderStateType type;
    int value;  // -1: a shader
  };
  // In the order the pass holds its states, with the five render states before the two shaders.
  // Render states carry their value directly.
  const Want want[] = {{MOJOSHADER_RS_ZENABLE, MOJOSHADER_ZB_FALSE},
                       {MOJOSHADER_RS_CULLMODE, MOJOSHADER_CULL_NONE},
                       {MOJOSHADER_RS_ALPHABLENDENABLE, 1},
                       {MOJOSHADER_RS_SRCBLEND, MOJOSHADER_BLEND_SRCALPHA},
                       {MOJOSHADER_RS_DESTBLEND, MOJOSHADER_BLEND_INVSRCALPHA},
                       {MOJOSHADER_RS_VERTEXSHADER, -1},
                       {MOJOSHADER_RS_PIXELSHADER, -1}};
  ASSERT_EQ(pass.state_count, std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(pass.states[i].type, want[i].type) << i;
    if (want[i].value >= 0) {
      EXPECT_EQ(pass.states[i].value.valuesI[0], want[i].value) << i;
    } else {
      // For a shader state the value is an index into the object table. The object must be of the
      // right stage and hold what CompileShader returned, so bytecode that never got there fails
      // here.
      const MOJOSHADER_effectObject& o = fx->objects[pass.states[i].value.valuesI[0]];
      EXPECT_EQ(o.type, want[i].type == MOJOSHADER_RS_VERTEXSHADER ? MOJOSHADER_SYMTYPE_VERTEXSHADER
                                                                   : MOJOSHADER_SYMTYPE_PIXELSHADER)
          << i;
      EXPECT_NE(o.shader.shader, nullptr) << i;
    }
  }
}

TEST(FxMojoShader, BeginPassHandsOverStatesAndParameterRegisters) {
  Effect fx(Compile(Sample("tinted_quad.fxs")));
  ASSERT_EQ(fx->error_count, 0) << fx.Errors();
  const float tint[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  const float bright = 0.75f;
  MOJOSHADER_effectSetRawValueName(fx.get(), "Tint", tint, 0, sizeof tint);
  MOJOSHADER_effectSetRawValueName(fx.get(), "Brightness", &bright, 0, sizeof bright);
  // Chosen before Begin, which starts whichever technique is current.
  MOJOSHADER_effectSetTechnique(fx.get(), fx.Technique("Main"));
  // Clears what an earlier test may have left, so that the values below can only come from this
  // pass.
  std::memset(g_psf, 0, sizeof g_psf);
  MOJOSHADER_effectStateChanges changes = {};
  unsigned passes = 0;
  // `changes` is handed over here but filled by BeginPass, so it has to live until the effect has
  // ended.
  MOJOSHADER_effectBegin(fx.get(), &passes, 0, &changes);
  ASSERT_EQ(passes, 1u);
  MOJOSHADER_effectBeginPass(fx.get(), 0);
  // The five are render states only; the shaders are not counted among them and arrive through
  // BindShaders.
  EXPECT_EQ(changes.render_state_change_count, 5u);
  EXPECT_NE(g_boundVs, nullptr);
  EXPECT_NE(g_boundPs, nullptr);
  // Tint feeds c0 and Brightness c1 of the pixel shader.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g_psf[i], tint[i]) << i;
  // Register c1 starts at index 4, right after the four components of c0.
  EXPECT_EQ(g_psf[4], bright);
  EXPECT_EQ(changes.sampler_state_change_count, 0u);
  MOJOSHADER_effectEndPass(fx.get());
  MOJOSHADER_effectEnd(fx.get());
}

TEST(FxMojoShader, SamplersReachTheirRegistersWithTheirStates) {
  Effect fx(Compile(Sample("textured_quad.fxs")));
  ASSERT_EQ(fx->error_count, 0) << fx.Errors();
  MOJOSHADER_effectStateChanges changes = {};
  unsigned passes = 0;
  // No technique is chosen in this test, so Begin runs the one that is current after reading.
  MOJOSHADER_effectBegin(fx.get(), &passes, 0, &changes);
  MOJOSHADER_effectBeginPass(fx.get(), 0);
  ASSERT_EQ(changes.sampler_state_change_count, 2u);
  struct Want {
    const char* sampler;
    unsigned reg;
    const char* texture;
    int minFilter, addressU;
  };
  const Want want[] = {
      {"BackgroundSampler", 0, "Background", MOJOSHADER_TEXTUREFILTER_LINEAR,
       MOJOSHADER_TADDRESS_CLAMP},
      {"MaskSampler", 1, "Mask", MOJOSHADER_TEXTUREFILTER_POINT, MOJOSHADER_TADDRESS_MIRROR}};
  for (const Want& w : want) {
    const MOJOSHADER_samplerStateRegister* s = nullptr;
    // Looked up by name, so the order in which the samplers are reported does not matter; the
    // register is checked on its own below.
    for (unsigned i = 0; i < changes.sampler_state_change_count; ++i) {
      if (std::strcmp(changes.sampler_state_changes[i].sampler_name, w.sampler) == 0)
        s = &changes.sampler_state_changes[i];
    }
    ASSERT_NE(s, nullptr) << w.sampler;
    EXPECT_EQ(s->sampler_register, w.reg) << w.sampler;
    // Starting values that no expected entry has, so a state that is not reported fails instead of
    // matching by chance.
    std::string texture = "<none>";
    int minFilter = -1, addressU = -1;
    for (unsigned k = 0; k < s->sampler_state_count; ++k) {
      const MOJOSHADER_effectSamplerState& st = s->sampler_states[k];
      if (st.type == MOJOSHADER_SAMP_TEXTURE) {
        // The texture state holds the index of an object whose mapping names the texture
        // parameter. That name ties the sampler to its texture, here BackgroundSampler to
        // Background.
        const char* name = fx->objects[st.value.valuesI[0]].mapping.name;
        texture = name ? name : "<null>";
      }
      if (st.type == MOJOSHADER_SAMP_MINFILTER) minFilter = st.value.valuesI[0];
      if (st.type == MOJOSHADER_SAMP_ADDRESSU) addressU = st.value.valuesI[0];
    }
    EXPECT_EQ(texture, w.texture) << w.sampler;
    EXPECT_EQ(minFilter, w.minFilter) << w.sampler;
    EXPECT_EQ(addressU, w.addressU) << w.sampler;
  }
  MOJOSHADER_effectEndPass(fx.get());
  MOJOSHADER_effectEnd(fx.get());
}

TEST(FxMojoShader, IntAndBoolParametersFeedTheirRegisters) {
  Effect fx(Compile(Sample("sm3_quad.fxs")));
  ASSERT_EQ(fx->error_count, 0) << fx.Errors();
  const int steps = 5;
  // A bool parameter is set as a four-byte integer, while its register in g_psb is a single byte.
  // The check below on g_psb[0] covers that conversion.
  const int useGreen = 1;
  MOJOSHADER_effectSetRawValueName(fx.get(), "Steps", &steps, 0, sizeof steps);
  MOJOSHADER_effectSetRawValueName(fx.get(), "UseGreen", &useGreen, 0, sizeof useGreen);
  std::memset(g_psi, 0, sizeof g_psi);
  std::memset(g_psb, 0, sizeof g_psb);
  MOJOSHADER_effectStateChanges changes = {};
  unsigned passes = 0;
  MOJOSHADER_effectSetTechnique(fx.get(), fx.Technique("Main"));
  MOJOSHADER_effectBegin(fx.get(), &passes, 0, &changes);
  MOJOSHADER_effectBeginPass(fx.get(), 0);
  // Steps is a scalar, so it lands in the first component of i0; the other three are not checked.
  EXPECT_EQ(g_psi[0], steps);
  EXPECT_EQ(g_psb[0], 1);
  MOJOSHADER_effectEndPass(fx.get());
  MOJOSHADER_effectEnd(fx.get());

  // MainFX has a pixel shader only.
  MOJOSHADER_effectSetTechnique(fx.get(), fx.Technique("MainFX"));
  MOJOSHADER_effectBegin(fx.get(), &passes, 0, &changes);
  MOJOSHADER_effectBeginPass(fx.get(), 0);
  // The bound shaders stay as the last pass left them, so BeginPass has to hand over a null vertex
  // shader for this pass, not just leave it out.
  EXPECT_EQ(g_boundVs, nullptr);
  EXPECT_NE(g_boundPs, nullptr);
  MOJOSHADER_effectEndPass(fx.get());
  MOJOSHADER_effectEnd(fx.get());
}

// --- constant tables -----------------------------------------------------------

struct TableCase {
  // Names the case in the failure message as well as in GoogleTest's listing, through PrintTo
  // below.
  const char* name;
  std::string source;
  bool pixel;
  // Compared row by row, so the order counts as well as the content. An empty table means a shader
  // that reads no parameter.
  Table want;
};

// GoogleTest finds this by its name and argument type and prints the case's name; otherwise it
// would print the struct's raw bytes.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class FxConstantTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(FxConstantTables, ListTheParametersTheShaderUses) {
  const TableCase& c = GetParam();
  EXPECT_EQ(PassConstants(c.source, c.pixel), c.want) << c.name;
}

// Puts the body into a single pass with the version and the position input already declared. The
// body must bring its own line breaks, and parameters are declared in front of the returned text,
// outside the technique.
std::string Vs(const std::string& body) {
  return "technique T { pass P { VertexShader = asm { vs_2_0\n dcl_position v0\n" + body +
         " }; } }\n";
}
// Declares no inputs, so a body that samples a texture brings its own dcl lines. The version can
// be raised for a body that loops or branches on registers, as the case with i0 and b3 does with
// ps_3_0.
std::string Ps(const std::string& body, const char* version = "ps_2_0") {
  return std::string("technique T { pass P { PixelShader = asm { ") + version + "\n" + body +
         " }; } }\n";
}

// A 3x4 matrix takes four registers by column, c0 to c3, or three by row, c4 to c6. With relative
// addressing the register is not known beforehand, so A and B are both listed, but not C, which
// belongs to the pixel stage. Among the samplers B holds s0, so A gets s1 and C s2; D is absent
// because the shader reads no further sampler. A constant set by def is the shader's own and never
// appears.
INSTANTIATE_TEST_SUITE_P(
    Fx, FxConstantTables,
    ::testing::Values(
        TableCase{"a column-major matrix fills one register per column",
                  "float4x4 M : register(c0);\nfloat4 Unused : register(c8);\n" +
                      Vs(" m4x4 oPos, v0, c0\n"),
                  false,
                  {"M c0 4 columns"}},
        TableCase{"a row-major matrix fills one register per row",
                  "row_major float4x4 M : register(c4);\n" + Vs(" m4x4 oPos, v0, c4\n"),
                  false,
                  {"M c4 4 rows"}},
        TableCase{"a 3x4 matrix: four columns, or three rows",
                  "float3x4 A : register(c0);\nrow_major float3x4 B : register(c4);\n" +
                      Vs(" mov r0, c3\n add r0, r0, c6\n mov oPos, r0\n"),
                  false,
                  {"A c0 4 columns", "B c4 3 rows"}},
        TableCase{"a shader reading part of a matrix still gets all of it",
                  "float4x4 M : register(c0);\n" + Vs(" mov oPos, c2\n"),
                  false,
                  {"M c0 4 columns"}},
        TableCase{"scalars and vectors",
                  "float F : register(c2);\nfloat4 V : register(c3);\n" +
                      Vs(" mul r0, c3, c2.x\n mov oPos, r0\n"),
                  false,
                  {"F c2 1 scalar", "V c3 1 vector"}},
        TableCase{
            "stage-bound parameters stay in their stage (vertex)",
            "float4 A : register(vs, c0);\nfloat4 B : register(ps, c0);\n" + Vs(" mov oPos, c0\n"),
            false,
            {"A c0 1 vector"}},
        TableCase{
            "stage-bound parameters stay in their stage (pixel)",
            "float4 A : register(vs, c0);\nfloat4 B : register(ps, c0);\n" + Ps(" mov oC0, c0\n"),
            true,
            {"B c0 1 vector"}},
        TableCase{"one parameter with a register per stage",
                  "float4 A : register(vs, c5) : register(ps, c1);\n" + Ps(" mov oC0, c1\n"),
                  true,
                  {"A c1 1 vector"}},
        TableCase{
            "relative addressing reaches every constant of the stage",
            "float4 A : register(c0);\nfloat4 B : register(c10);\nfloat4 C : register(ps, c1);\n"
            "technique T { pass P { VertexShader = asm { vs_2_0\n dcl_position v0\n"
            " mova a0.x, v0.x\n mov oPos, c[a0.x]\n }; } }\n",
            false,
            {"A c0 1 vector", "B c10 1 vector"}},
        TableCase{"ints and bools take i and b registers",
                  "int N : register(i0);\nbool On : register(b3);\n" +
                      Ps(" def c0, 0, 0, 0, 0\n mov r0, c0\n rep i0\n add r0, r0, c0\n endrep\n"
                         " if b3\n mov r0, c0\n endif\n mov oC0, r0\n",
                         "ps_3_0"),
                  true,
                  {"N i0 1 scalar", "On b3 1 scalar"}},
        TableCase{"samplers without a register take the free ones in order",
                  "sampler A;\nsampler B : register(s0);\nsampler C;\nsampler D;\n" +
                      Ps(" dcl t0.xy\n dcl_2d s0\n dcl_2d s1\n dcl_2d s2\n texld r0, t0, s0\n"
                         " texld r1, t0, s1\n texld r2, t0, s2\n add r0, r0, r1\n"
                         " add r0, r0, r2\n mov oC0, r0\n"),
                  true,
                  {"A s1 1 object", "B s0 1 object", "C s2 1 object"}},
        TableCase{"a shader that reads no parameter has an empty table",
                  "float4 A : register(c0);\n" + Ps(" def c1, 1, 1, 1, 1\n mov oC0, c1\n"),
                  true,
                  {}}));

}  // namespace
