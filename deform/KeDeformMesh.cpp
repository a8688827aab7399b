#include "deform/KeDeformMesh.h"

#include <vector>

using namespace irr;

namespace
{
template <class Index>
void accumulate(scene::IMeshBuffer& buffer, const Index* indices, u32 count,
                std::vector<core::vector3df>& sums, std::vector<u8>& used)
{
    const u32 stride = video::getVertexPitchFromType(buffer.getVertexType());
    const auto* bytes = static_cast<const u8*>(buffer.getVertices());
    const u32 vertices = buffer.getVertexCount();
    const auto position = [&](u32 v)
    { return reinterpret_cast<const video::S3DVertex*>(bytes + size_t(v) * stride)->Pos; };
    for (u32 i = 0; i + 2 < count; i += 3)
    {
        const u32 a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= vertices || b >= vertices || c >= vertices)
            continue;
        const core::vector3df n =
            (position(b) - position(a)).crossProduct(position(c) - position(a));
        sums[a] += n;
        sums[b] += n;
        sums[c] += n;
        used[a] = used[b] = used[c] = 1;
    }
}
} // namespace

void keUpdateNormals(scene::IMeshBuffer& buffer)
{
    const u32 vertices = buffer.getVertexCount();
    std::vector<core::vector3df> sums(vertices);
    std::vector<u8> used(vertices, 0);
    if (buffer.getIndexType() == video::EIT_16BIT)
        accumulate(buffer, buffer.getIndices(), buffer.getIndexCount(), sums, used);
    else
        accumulate(buffer, reinterpret_cast<const u32*>(buffer.getIndices()),
                   buffer.getIndexCount(), sums, used);
    keForEachVertex(buffer,
                    [&](u32 v, video::S3DVertex& vertex)
                    {
                        if (used[v] && sums[v].getLengthSQ() > 0)
                            vertex.Normal = sums[v].normalize();
                    });
}
