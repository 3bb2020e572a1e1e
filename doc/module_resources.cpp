/*
 * Keeps one process-wide pointer to the module resources, null until set, never deleted here.
 */
#include "doc/module_resources.h"

namespace {
ModuleResources* g_resources = nullptr;
}  // namespace

ModuleResources* TheModuleResources() { return g_resources; }
void SetModuleResources(ModuleResources* resources) { g_resources = resources; }
