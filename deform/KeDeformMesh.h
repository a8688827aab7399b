// Vertex access shared by the deforming meshes: positions and normals of a
// buffer of any of Irrlicht's vertex formats (each starts with S3DVertex),
// and smooth normals rebuilt from the triangles after the positions moved.
#pragma once

#include "core/KeIrrlicht.h"

#include <vector>

// Calls fn(vertex index, S3DVertex&) for every vertex of the buffer.
template <class Fn> void keForEachVertex(irr::scene::IMeshBuffer& buffer, Fn&& fn)
{
    const irr::u32 count = buffer.getVertexCount();
    const irr::u32 stride = irr::video::getVertexPitchFromType(buffer.getVertexType());
    auto* bytes = static_cast<irr::u8*>(buffer.getVertices());
    for (irr::u32 v = 0; v < count; ++v)
        fn(v, *reinterpret_cast<irr::video::S3DVertex*>(bytes + size_t(v) * stride));
}

template <class Fn> void keForEachVertexPosition(irr::scene::IMeshBuffer& buffer, Fn&& fn)
{
    keForEachVertex(buffer, [&](irr::u32 v, irr::video::S3DVertex& vertex) { fn(v, vertex.Pos); });
}

// A copy of every buffer (vertices, indices of the same width, material,
// box) that the deforming meshes can rewrite. Irrlicht's own copy narrows
// 32-bit indices to 16 bits.
irr::scene::SMesh* keCopyMesh(irr::scene::IMesh& mesh);

// Each vertex normal becomes the normalised sum of the (area-weighted)
// normals of the triangles that use it; vertices no triangle uses keep theirs.
// `scratch` is reused between calls.
void keUpdateNormals(irr::scene::IMeshBuffer& buffer, std::vector<irr::core::vector3df>& scratch);
