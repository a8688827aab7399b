// The engine's mesh operations beside Irrlicht's manipulator: point clouds
// scattered over a mesh's surface.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"

#include <cstdint>

class CKeMeshManipulator final : public irr::IReferenceCounted
{
public:
    // The largest point count one cloud may ask for: each point is a vertex,
    // and a script or scene gives the count.
    static constexpr irr::s32 kMaxPoints = 1 << 24;

    // A mesh of `count` points (fewer when the per-triangle shares round
    // down, with a warning) spread over the triangles of `mesh` by area, one
    // buffer per buffer of the mesh, in its vertex format. With `flags`
    // non-zero each buffer's points are shuffled so that any first k of
    // them cover the surface evenly. The same mesh and count give the same
    // points on every run. Null (logged) for tangent vertices, a surface of
    // no area or a count outside 1 ... kMaxPoints.
    KeIrrPtr<irr::scene::SMesh> createPointCloudMesh(irr::scene::IMesh& mesh, irr::s32 count,
                                                     irr::u32 flags);

private:
    // The generator of the particle emitters: the same sequence everywhere.
    irr::u32 draw()
    {
        state_ = state_ * 214013u + 2531011u;
        return (state_ >> 16) & 0x7fff;
    }
    float uniform() { return float(draw()) / 32767.0f; }
    // Swaps each point with one at a drawn index.
    void shuffle(irr::scene::IVertexBuffer& vertices);

    irr::u32 state_ = 0;
};
