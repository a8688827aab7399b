/*
 * Turns the surface of a mesh into a cloud of single vertices. The first pass lists the usable
 * triangles of each buffer and sums their areas; the second gives each triangle its share of the
 * points, places them at random spots on it and builds a matching output buffer. Both placing and
 * shuffling draw from one generator, which is reset at the start of each call, so the order of the
 * draws decides the result.
 */
#include "deform/CKeMeshManipulator.h"

#include "core/KeLog.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

using namespace irr;

namespace
{
struct SKeTriangle
{
    u32 a, b, c;
    double area;
};

std::vector<SKeTriangle> trianglesOf(scene::IMeshBuffer& buffer)
{
    std::vector<SKeTriangle> out;
    const u32 vertices = buffer.getVertexCount();
    const u32 stride = video::getVertexPitchFromType(buffer.getVertexType());
    const auto* bytes = static_cast<const u8*>(buffer.getVertices());
    // The vertex formats used here begin with the members of S3DVertex, so the position can be
    // read through it while the stride steps by the real vertex size.
    const auto position = [&](u32 v)
    { return reinterpret_cast<const video::S3DVertex*>(bytes + size_t(v) * stride)->Pos; };
    const bool wide = buffer.getIndexType() == video::EIT_32BIT;
    const auto index = [&](u32 i)
    {
        return wide ? reinterpret_cast<const u32*>(buffer.getIndices())[i]
                    : u32(buffer.getIndices()[i]);
    };
    for (u32 i = 0; i + 2 < buffer.getIndexCount(); i += 3)
    {
        const u32 a = index(i), b = index(i + 1), c = index(i + 2);
        // Triangles with an index out of range are left out, which lets the scattering step use
        // the stored corners without checking them again.
        if (a >= vertices || b >= vertices || c >= vertices)
            continue;
        // The cross product is as long as twice the triangle's area: legs of 3 and 4 at a right
        // angle give 12, so the area is 6.
        const core::vector3df cross =
            (position(b) - position(a)).crossProduct(position(c) - position(a));
        out.push_back({a, b, c, double(cross.getLength()) / 2.0});
    }
    return out;
}

video::SColor blendColour(video::SColor a, video::SColor b, video::SColor c, float wa, float wb,
                          float wc)
{
    const auto channel = [&](u32 x, u32 y, u32 z)
    { return u32(std::lround(std::min(255.0f, float(x) * wa + float(y) * wb + float(z) * wc))); };
    return video::SColor(channel(a.getAlpha(), b.getAlpha(), c.getAlpha()),
                         channel(a.getRed(), b.getRed(), c.getRed()),
                         channel(a.getGreen(), b.getGreen(), c.getGreen()),
                         channel(a.getBlue(), b.getBlue(), c.getBlue()));
}

template <class Vertex>
Vertex pointOn(const Vertex& a, const Vertex& b, const Vertex& c, float wa, float wb, float wc)
{
    Vertex out = a;
    out.Pos = a.Pos * wa + b.Pos * wb + c.Pos * wc;
    out.Normal = a.Normal * wa + b.Normal * wb + c.Normal * wc;
    // A blend of unit normals is usually shorter than one and is scaled back. Normals that cancel
    // out stay zero, as they have no direction.
    if (out.Normal.getLengthSQ() > 0)
        out.Normal.normalize();
    out.Color = blendColour(a.Color, b.Color, c.Color, wa, wb, wc);
    out.TCoords = a.TCoords * wa + b.TCoords * wb + c.TCoords * wc;
    if constexpr (std::is_same_v<Vertex, video::S3DVertex2TCoords>)
        out.TCoords2 = a.TCoords2 * wa + b.TCoords2 * wb + c.TCoords2 * wc;
    return out;
}
} // namespace

void CKeMeshManipulator::shuffle(scene::IVertexBuffer& vertices)
{
    const u32 count = vertices.size();
    if (count < 2)
        return;
    const u32 stride = video::getVertexPitchFromType(vertices.getType());
    auto* bytes = reinterpret_cast<u8*>(vertices.pointer());
    std::vector<u8> swap(stride);
    for (u32 i = 0; i < count; ++i)
    {
        // Maps a draw of 0 ... 32767 onto 0 ... count - 1: with 5 vertices, 16384 gives 2 and
        // 32767 gives 4. The product needs 64 bits, since large counts would overflow 32.
        const u32 j = u32(u64(draw()) * (count - 1) / 32767);
        if (j == i)
            continue;
        std::memcpy(swap.data(), bytes + size_t(i) * stride, stride);
        std::memcpy(bytes + size_t(i) * stride, bytes + size_t(j) * stride, stride);
        std::memcpy(bytes + size_t(j) * stride, swap.data(), stride);
    }
}

KeIrrPtr<scene::SMesh> CKeMeshManipulator::createPointCloudMesh(scene::IMesh& mesh, s32 count,
                                                                u32 flags)
{
    // Restarting the generator is what makes equal calls return equal points.
    state_ = 0;
    if (count <= 0 || count > kMaxPoints)
    {
        keLog(KE_LOG_ERROR,
              "CKeMeshManipulator::createPointCloudMesh : error, %d points asked, 1 ... %d made",
              count, kMaxPoints);
        return {};
    }
    // The total over all buffers must be known before any triangle's share can be computed, hence
    // the two passes.
    std::vector<std::vector<SKeTriangle>> triangles;
    double total = 0;
    for (u32 b = 0; b < mesh.getMeshBufferCount(); ++b)
    {
        scene::IMeshBuffer& buffer = *mesh.getMeshBuffer(b);
        if (buffer.getVertexType() == video::EVT_TANGENTS)
        {
            keLog(KE_LOG_ERROR, "CKeMeshManipulator::createPointCloudMesh : error, "
                                "video::EVT_TANGENTS is not supported\n");
            return {};
        }
        triangles.push_back(trianglesOf(buffer));
        for (const SKeTriangle& t : triangles.back())
            total += t.area;
    }
    // Written as a negation so that a total that is not a number is refused as well.
    if (!(total > 0))
    {
        keLog(KE_LOG_ERROR,
              "CKeMeshManipulator::createPointCloudMesh : error, the mesh has no surface area");
        return {};
    }

    auto out = KeIrrPtr<scene::SMesh>::adopt(new scene::SMesh());
    s32 made = 0;
    for (u32 b = 0; b < mesh.getMeshBufferCount(); ++b)
    {
        scene::IMeshBuffer& source = *mesh.getMeshBuffer(b);
        std::vector<u32> shares;
        u64 points = 0;
        for (const SKeTriangle& t : triangles[b])
        {
            // Shares are rounded down. For 10 points on areas 1 and 2 they are 3 and 6, so 9
            // points are made and the warning below reports it.
            shares.push_back(u32(double(count) * t.area / total));
            points += shares.back();
        }
        // Up to 65535 points, the indices fit in 16 bits.
        const video::E_INDEX_TYPE indexType = points > 65535 ? video::EIT_32BIT : video::EIT_16BIT;
        auto cloud = KeIrrPtr<scene::CDynamicMeshBuffer>::adopt(
            new scene::CDynamicMeshBuffer(source.getVertexType(), indexType));
        scene::IVertexBuffer& vertices = cloud->getVertexBuffer();
        vertices.reallocate(u32(points));
        // The corner pointer's type carries the vertex format, so the same code steps through and
        // blends either one.
        const auto scatter = [&](const auto* corners)
        {
            for (size_t t = 0; t < triangles[b].size(); ++t)
                for (u32 p = 0; p < shares[t]; ++p)
                {
                    // The square root spreads the points evenly by area; without it they would
                    // crowd towards corner a. The weights sum to 1: draws of 0.25 and 0.5 give s =
                    // 0.5 and weights 0.5, 0.25 and 0.25.
                    const float s = std::sqrt(uniform());
                    const float v = uniform();
                    const SKeTriangle& tri = triangles[b][t];
                    vertices.push_back(pointOn(corners[tri.a], corners[tri.b], corners[tri.c],
                                               1.0f - s, s * (1.0f - v), s * v));
                }
        };
        if (source.getVertexType() == video::EVT_2TCOORDS)
            scatter(static_cast<const video::S3DVertex2TCoords*>(source.getVertices()));
        else
            scatter(static_cast<const video::S3DVertex*>(source.getVertices()));
        // Points were added triangle by triangle, so unshuffled, the first ones would cover just
        // the first triangles. Shuffling uses up draws, so it also changes the points of the
        // buffers that follow.
        if (flags != 0)
            shuffle(vertices);
        for (u32 i = 0; i < vertices.size(); ++i)
            cloud->getIndexBuffer().push_back(i);
        cloud->getMaterial() = source.getMaterial();
        cloud->recalculateBoundingBox();
        // The mesh takes its own reference, so the buffer outlives the local pointer.
        out->addMeshBuffer(cloud.get());
        made += s32(points);
    }
    if (made != count)
        keLog(KE_LOG_WARN,
              "CKeMeshManipulator::createPointCloudMesh : Warning, total=%d different from "
              "expected numVertices=%d",
              made, count);
    out->recalculateBoundingBox();
    return out;
}
