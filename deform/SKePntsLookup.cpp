/*
 * Joins two index tables, vertex to source point and source point to cache point, into one lookup
 * per mesh buffer. The check against the cache's point count is a separate call that setup does
 * not make. A failed setup keeps the tables of the buffers before the failing one.
 */
#include "deform/SKePntsLookup.h"

#include "core/KeLog.h"

bool SKePntsLookup::checkPnts(const std::vector<uint32_t>& pnts, uint32_t cachePoints)
{
    for (size_t i = 0; i < pnts.size(); ++i)
        if (pnts[i] >= cachePoints)
        {
            keLog(KE_LOG_ERROR, "CKeMDDMesh:: checkPnts : pnts[%d]=%d >= mddNumPoints=%d", int(i),
                  int(pnts[i]), int(cachePoints));
            return false;
        }
    return true;
}

bool SKePntsLookup::setup(irr::scene::IMesh& mesh, const KeMeshSourceIndices& sources,
                          const std::vector<uint32_t>& pnts)
{
    points.clear();
    for (irr::u32 b = 0; b < mesh.getMeshBufferCount(); ++b)
    {
        const irr::u32 vertices = mesh.getMeshBuffer(b)->getVertexCount();
        // The source list must match the buffer vertex for vertex, since it is indexed by vertex
        // below.
        if (b >= sources.size() || sources[b].size() != vertices)
        {
            keLog(KE_LOG_ERROR, "SKePntsLookup:setup: OriginalVerticesIndices not found in mesh");
            return false;
        }
        std::vector<uint32_t> table(vertices);
        for (irr::u32 v = 0; v < vertices; ++v)
        {
            const uint32_t source = sources[b][v];
            if (source >= pnts.size())
            {
                keLog(KE_LOG_ERROR,
                      "SKePntsLookup:setup: MB %d, vertex %d: iI(%d) >= numPnts(%d) )", int(b),
                      int(v), int(source), int(pnts.size()));
                return false;
            }
            // With sources 2, 0 and pnts 7, 8, 9 the table becomes 9, 7.
            table[v] = pnts[source];
        }
        points.push_back(std::move(table));
    }
    return true;
}
