/*
 * Copies meshes for deforming and rebuilds smooth normals once positions have moved.
 * keUpdateNormals() clears one sum per vertex, lets accumulate() add the face normals of the
 * triangles to their corners, then writes the normalised sums back.
 */
#include "deform/KeDeformMesh.h"

#include <cstring>

using namespace irr;

namespace
{
// Index is the buffer's index width, u16 or u32. `sums` must already hold one entry per vertex.
template <class Index>
void accumulate(scene::IMeshBuffer& buffer, const Index* indices, u32 count,
                std::vector<core::vector3df>& sums)
{
    const u32 stride = video::getVertexPitchFromType(buffer.getVertexType());
    const auto* bytes = static_cast<const u8*>(buffer.getVertices());
    const u32 vertices = buffer.getVertexCount();
    const auto position = [&](u32 v) -> const core::vector3df&
    { return reinterpret_cast<const video::S3DVertex*>(bytes + size_t(v) * stride)->Pos; };
    // Testing i + 2 leaves out an incomplete last triangle: with 8 indices the loop stops after
    // two triangles.
    for (u32 i = 0; i + 2 < count; i += 3)
    {
        const u32 a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // A triangle with an index past the vertices is skipped whole, which keeps the reads and
        // the sums within their arrays.
        if (a >= vertices || b >= vertices || c >= vertices)
            continue;
        const core::vector3df& pa = position(a);
        // The cross product is left unnormalised because its length is twice the triangle's area:
        // edges of 1 along x and y give (0, 0, 1), edges of 2 give (0, 0, 4), so larger faces
        // weigh more.
        const core::vector3df n = (position(b) - pa).crossProduct(position(c) - pa);
        sums[a] += n;
        sums[b] += n;
        sums[c] += n;
    }
}
} // namespace

scene::SMesh* keCopyMesh(scene::IMesh& mesh)
{
    auto* copy = new scene::SMesh();
    for (u32 b = 0; b < mesh.getMeshBufferCount(); ++b)
    {
        scene::IMeshBuffer& from = *mesh.getMeshBuffer(b);
        auto* to = new scene::CDynamicMeshBuffer(from.getVertexType(), from.getIndexType());
        to->getVertexBuffer().set_used(from.getVertexCount());
        if (from.getVertexCount() > 0)
            std::memcpy(to->getVertexBuffer().pointer(), from.getVertices(),
                        size_t(from.getVertexCount()) *
                            video::getVertexPitchFromType(from.getVertexType()));
        to->getIndexBuffer().set_used(from.getIndexCount());
        if (from.getIndexCount() > 0)
            std::memcpy(to->getIndexBuffer().pointer(), from.getIndices(),
                        size_t(from.getIndexCount()) *
                            (from.getIndexType() == video::EIT_32BIT ? 4 : 2));
        to->getMaterial() = from.getMaterial();
        to->setBoundingBox(from.getBoundingBox());
        // addMeshBuffer() takes its own reference, so the drop after it leaves the mesh as the
        // buffer's owner.
        copy->addMeshBuffer(to);
        to->drop();
    }
    copy->setBoundingBox(mesh.getBoundingBox());
    return copy;
}

void keUpdateNormals(scene::IMeshBuffer& buffer, std::vector<core::vector3df>& sums)
{
    const u32 vertices = buffer.getVertexCount();
    sums.assign(vertices, core::vector3df());
    // getIndices() is typed as 16-bit whatever the buffer holds, so 32-bit indices need the cast
    // to be stepped through correctly.
    if (buffer.getIndexType() == video::EIT_16BIT)
        accumulate(buffer, buffer.getIndices(), buffer.getIndexCount(), sums);
    else
        accumulate(buffer, reinterpret_cast<const u32*>(buffer.getIndices()),
                   buffer.getIndexCount(), sums);
    // Vertices no triangle uses (or only degenerate ones) keep their normal.
    keForEachVertex(buffer,
                    [&](u32 v, video::S3DVertex& vertex)
                    {
                        // A zero sum has no direction, and scaling by its reciprocal length would
                        // put invalid numbers into the normal.
                        const f32 length = sums[v].getLengthSQ();
                        if (length > 0)
                            vertex.Normal = sums[v] * core::reciprocal_squareroot(length);
                    });
}
