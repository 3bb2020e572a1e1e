/*
 * Keeps one global device pointer, null until set and not owned here.
 */
#include "gfx/device.h"

namespace gfx {
namespace {
GraphicsDevice* g_device = nullptr;
}  // namespace

GraphicsDevice* Device() { return g_device; }
void SetDevice(GraphicsDevice* device) { g_device = device; }

}  // namespace gfx
