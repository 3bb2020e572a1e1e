#pragma once
// One drawable 3D mesh: the buffers of a document mesh, its texture, and the
// frames it is drawn with (once per frame, with that frame's world matrix).

#include <vector>

#include "gfx/geometry.h"

struct MeshObject : DS_IndexedMesh<DX_V::PNT> {
  MeshObject() { primitive = gfx::PrimitiveType::TriangleList; }

  // Drawn blended, in two passes with both cullings (a butterfly's wings).
  bool blend = false;
  // Not owned: the instance frames that carry this mesh.
  std::vector<DS_Frame*> frames;
};
