/*
 * Holds the table that fixes which scenarios run and in what order, pairing a display name with
 * the function to call. Runners walk it through Scenarios(), and the GoogleTest one turns the
 * names into test names, so they must be unique and made of letters, digits or underscores.
 */
#include "tests/device_suite/device_suite.h"

#include "tests/device_suite/scenarios.h"

namespace device_suite {

const std::vector<Scenario>& Scenarios() {
  // Built on the first call and kept until the program ends, since CasesFor stores pointers to
  // these elements.
  static const std::vector<Scenario> kScenarios = {
      {"CallbackOrder", CallbackOrder},
      {"ClearAndReadback", ClearAndReadback},
      {"TexturesFromImageBytes", TexturesFromImageBytes},
      {"CreatedTextures", CreatedTextures},
      {"VertexAndIndexBuffers", VertexAndIndexBuffers},
      {"DrawPrimitiveFromABuffer", DrawPrimitiveFromABuffer},
      {"DrawIndexedPrimitive", DrawIndexedPrimitive},
      {"DrawPrimitiveFromMemory", DrawPrimitiveFromMemory},
      {"RenderTargetsAndCopies", RenderTargetsAndCopies},
      {"RenderAndStageStates", RenderAndStageStates},
      {"SamplerStates", SamplerStates},
      {"Transforms", Transforms},
      {"EffectTechniquesPassesAndParameters", EffectTechniquesPassesAndParameters},
      {"BumpEnvironmentMapping", BumpEnvironmentMapping},
      {"EffectFloatArrays", EffectFloatArrays},
      {"MeshesFromXBytes", MeshesFromXBytes},
      {"Fonts", Fonts},
      {"RefusesWhatDirect3DRefuses", RefusesWhatDirect3DRefuses},
      {"ClockAndPause", ClockAndPause},
      {"DefaultPoolAcrossAReset", DefaultPoolAcrossAReset},
  };
  return kScenarios;
}

}  // namespace device_suite
