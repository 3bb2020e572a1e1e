#pragma once
// How many pixels a recorded draw covers: the overdraw of a frame measured
// without rasterising it. A software renderer's cost grows with these pixels,
// so a slide's covered area, in screens, says how many full-screen passes
// its draws amount to.

#include "gfx/recording/recording_calls.h"

namespace gfx {

// The area, in pixels of a `width` x `height` target, that the triangles of
// a recorded draw cover: each through the draw's world, view and projection
// transforms (pretransformed vertices as they are), clipped to the target,
// both windings counted. Overlaps within one draw count twice, as they cost.
// Triangles with a vertex at or behind the eye (w <= 0) or a non-finite
// coordinate are left out; points, lines, meshes, text and draws without
// their vertices cover nothing.
double CoveredPixels(const Call& draw, float width, float height);

}  // namespace gfx
