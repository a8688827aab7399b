// Per mesh buffer and vertex, the cache point that moves the vertex: the
// vertex's source point looked up in the points file.
#pragma once

#include "core/KeIrrlicht.h"
#include "render/files/CKeMeshLoaderOBJ.h"

#include <cstdint>
#include <vector>

struct SKePntsLookup
{
    std::vector<std::vector<uint32_t>> points;

    // Every index of the points file below the cache's point count; logs the
    // first that is not.
    static bool checkPnts(const std::vector<uint32_t>& pnts, uint32_t cachePoints);
    // Builds the table for the mesh from its source indices and the points
    // file; false (logged) when a buffer has none or one is out of range.
    bool setup(irr::scene::IMesh& mesh, const KeMeshSourceIndices& sources,
               const std::vector<uint32_t>& pnts);
};
