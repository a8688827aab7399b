/*
 * Blends weighted morph targets into a private copy of a base mesh. create() copies the mesh and
 * keeps the rest position and normal of the copy's vertices in base_; until it has done so,
 * apply() does nothing. apply() rewrites the copy from base_ before adding displacements, so
 * weights do not pile up from call to call and the caller's mesh is left alone.
 */
#include "deform/CKeMorphMeshMorphMap.h"

#include "deform/KeDeformMesh.h"

using namespace irr;

bool CKeMorphMeshMorphMap::create(scene::IMesh& base, std::vector<SKeMorphTarget> targets)
{
    mesh_ = KeIrrPtr<scene::SMesh>::adopt(keCopyMesh(base));
    if (!mesh_)
        return false;
    base_.clear();
    for (u32 b = 0; b < mesh_->getMeshBufferCount(); ++b)
    {
        scene::IMeshBuffer& buffer = *mesh_->getMeshBuffer(b);
        std::vector<SKeBaseVertex> vertices(buffer.getVertexCount());
        keForEachVertex(buffer,
                        [&](u32 v, video::S3DVertex& vertex) {
                            vertices[v] = {vertex.Pos, vertex.Normal};
                        });
        base_.push_back(std::move(vertices));
        // A blend rewrites the vertices and leaves the indices as they are, so only the vertex
        // buffer is hinted as streaming.
        buffer.setHardwareMappingHint(scene::EHM_STREAM, scene::EBT_VERTEX);
    }
    targets_ = std::move(targets);
    return true;
}

void CKeMorphMeshMorphMap::apply(const std::vector<std::pair<int, float>>& active)
{
    if (!mesh_)
        return;
    for (u32 b = 0; b < mesh_->getMeshBufferCount(); ++b)
    {
        scene::IMeshBuffer& buffer = *mesh_->getMeshBuffer(b);
        const u32 stride = video::getVertexPitchFromType(buffer.getVertexType());
        auto* bytes = static_cast<u8*>(buffer.getVertices());
        const auto vertexAt = [&](u32 v) -> video::S3DVertex&
        { return *reinterpret_cast<video::S3DVertex*>(bytes + size_t(v) * stride); };
        for (u32 v = 0; v < base_[b].size(); ++v)
        {
            vertexAt(v).Pos = base_[b][v].position;
            vertexAt(v).Normal = base_[b][v].normal;
        }
        for (const auto& [morph, weight] : active)
        {
            if (morph <= 0 || u32(morph) > targets_.size() || weight == 0.0f)
                continue;
            const SKeMorphTarget& target = targets_[size_t(morph - 1)];
            if (b >= target.buffers.size())
                continue;
            for (const SKeMorphVertex& moved : target.buffers[b])
            {
                // The index is used as given, so a target's entries must lie below this buffer's
                // vertex count.
                video::S3DVertex& vertex = vertexAt(moved.vertex);
                vertex.Pos += moved.position * weight;
                vertex.Normal += moved.normal * weight;
            }
        }
        // The mesh box is built from the buffer boxes, so these must be renewed before the call
        // after the loop.
        buffer.recalculateBoundingBox();
        buffer.setDirty(scene::EBT_VERTEX);
    }
    mesh_->recalculateBoundingBox();
}
