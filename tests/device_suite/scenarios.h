/*
 * Declares the scenario functions with the one signature that Scenario::run takes, so the table
 * can hold them as plain function pointers. A scenario gets what it runs on from the backend and
 * sends its findings to the report. It returns nothing, so the runner learns of a failed check
 * through Report::Check. A new scenario needs a declaration here and a row in Scenarios(); without
 * the row it compiles but does not run.
 */
#pragma once
// The scenarios of the device suite, by concern; device_suite.cpp lists them.

#include "tests/device_suite/device_suite.h"

namespace device_suite {

// Frames and drawing (scenarios_drawing.cpp).
void ClearAndReadback(Backend& backend, Report& report);
void DrawPrimitiveFromABuffer(Backend& backend, Report& report);
void DrawIndexedPrimitive(Backend& backend, Report& report);
void DrawPrimitiveFromMemory(Backend& backend, Report& report);
void RenderTargetsAndCopies(Backend& backend, Report& report);
void RenderAndStageStates(Backend& backend, Report& report);
void SamplerStates(Backend& backend, Report& report);
void Transforms(Backend& backend, Report& report);
void EffectTechniquesPassesAndParameters(Backend& backend, Report& report);
void EffectFloatArrays(Backend& backend, Report& report);

// Bump-environment mapping (scenarios_bump.cpp).
void BumpEnvironmentMapping(Backend& backend, Report& report);

// Resources (scenarios_resources.cpp).
void TexturesFromImageBytes(Backend& backend, Report& report);
void CreatedTextures(Backend& backend, Report& report);
void VertexAndIndexBuffers(Backend& backend, Report& report);
void MeshesFromXBytes(Backend& backend, Report& report);
void Fonts(Backend& backend, Report& report);
void RefusesWhatDirect3DRefuses(Backend& backend, Report& report);

// The framework (scenarios_framework.cpp).
void CallbackOrder(Backend& backend, Report& report);
void ClockAndPause(Backend& backend, Report& report);
void DefaultPoolAcrossAReset(Backend& backend, Report& report);

}  // namespace device_suite
