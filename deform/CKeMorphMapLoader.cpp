/*
 * Builds morph maps for a base mesh from either of two sources. One is a morph file that names
 * source points, whose moves are spread over the vertices made from those points; the other is a
 * numbered series of complete meshes, which are compared with the base vertex by vertex. Both
 * paths produce one target per morph, with a list of moved vertices for each buffer, and hand the
 * targets to the map's create step. A failure on the way gives a null result, never a partial map.
 */
#include "deform/CKeMorphMapLoader.h"

#include "core/KeLog.h"
#include "deform/KeDeformMesh.h"
#include "deform/KeKmorph.h"
#include "pack/KeFileSystem.h"
#include "render/CKeSceneManager.h"
#include "render/files/KeDataFiles.h"

#include <algorithm>

using namespace irr;

namespace
{
// Every buffer with vertices needs its source indices; the warning about
// unordered ones is kept for the exporter's sake, though the table lookup
// below costs the same either way.
bool checkSources(scene::IMesh& base, const KeMeshSourceIndices& sources)
{
    for (u32 b = 0; b < base.getMeshBufferCount(); ++b)
    {
        const u32 vertices = base.getMeshBuffer(b)->getVertexCount();
        // An empty buffer has nothing to look up, so it may lack source indices.
        if (vertices == 0)
            continue;
        if (b >= sources.size() || sources[b].size() != vertices)
        {
            keLog(KE_LOG_ERROR,
                  "CKeMorphMapLoader::createMorphMap: OriginalVerticesIndices not found in mesh");
            return false;
        }
        // Finds a neighbour pair that does not rise: 3, 5, 8 passes, while 3, 5, 5 and 5, 3 bring
        // the warning. Loading goes on either way.
        if (std::adjacent_find(sources[b].begin(), sources[b].end(), std::greater_equal<>()) !=
            sources[b].end())
            keLog(KE_LOG_WARN,
                  "CKeMorphMapLoader::createMorphMap: Warning, OriginalVerticesIndices are not "
                  "ordered in meshbuffer %d, slower load",
                  int(b));
    }
    return true;
}

// Gives one more than the highest source index, which is the size a table indexed by source point
// needs: indices 0, 4 and 2 give 5. Without any indices the result is 0.
uint32_t sourcePointCount(const KeMeshSourceIndices& sources)
{
    uint32_t count = 0;
    for (const auto& buffer : sources)
        for (const uint32_t s : buffer)
            count = std::max(count, s + 1);
    return count;
}

// Turns a morph stored per source point into moves per vertex. A point shared by several vertices
// moves each of them: if the source indices are 4, 7, 4 and the morph moves point 4, vertices 0
// and 2 are listed and vertex 1 is skipped.
SKeMorphTarget mapMorph(const SKeKmorphMorph& morph, const KeMeshSourceIndices& sources,
                        uint32_t meshPoints)
{
    // Point index → entry of the morph, for every point it moves.
    std::vector<int64_t> entryOf(meshPoints, -1);
    // Point indices must be below meshPoints, as they subscript the table directly. If a point
    // occurs twice, the later entry wins.
    for (size_t i = 0; i < morph.points.size(); ++i)
        entryOf[morph.points[i]] = int64_t(i);
    SKeMorphTarget target;
    target.name = morph.name;
    for (const auto& buffer : sources)
    {
        std::vector<SKeMorphVertex> moved;
        for (u32 v = 0; v < buffer.size(); ++v)
        {
            const int64_t e = entryOf[buffer[v]];
            if (e < 0)
                continue;
            // Positions and normals are packed as three floats per entry, so entry 2 starts at
            // float 6.
            const float* p = &morph.positions[size_t(e) * 3];
            const float* n = &morph.normals[size_t(e) * 3];
            moved.push_back({v, {p[0], p[1], p[2]}, {n[0], n[1], n[2]}});
        }
        // A buffer without moved vertices still adds its empty list, which keeps list b paired
        // with buffer b.
        target.buffers.push_back(std::move(moved));
    }
    return target;
}
} // namespace

KeIrrPtr<CKeMorphMeshMorphMap> CKeMorphMapLoader::createMorphMap(scene::IMesh& base,
                                                                 const KeMeshSourceIndices& sources,
                                                                 const std::string& kmorphFile)
{
    const auto bytes = keFileReadAll(kmorphFile);
    if (!bytes)
    {
        keLog(KE_LOG_ERROR, "CKeMorphMapLoader: failed to open morphmap file %s",
              kmorphFile.c_str());
        return {};
    }
    return createMorphMap(base, sources, *bytes, kmorphFile);
}

KeIrrPtr<CKeMorphMeshMorphMap> CKeMorphMapLoader::createMorphMap(scene::IMesh& base,
                                                                 const KeMeshSourceIndices& sources,
                                                                 std::span<const uint8_t> kmorph,
                                                                 const std::string& name)
{
    // Must pass before the indices are used: it makes sure that each buffer with vertices has
    // exactly one source index per vertex.
    if (!checkSources(base, sources))
    {
        keLog(KE_LOG_ERROR, "CKeMorphMapLoader: failed to read morphmap file %s", name.c_str());
        return {};
    }
    // The same count goes to the file reader and to mapMorph, where it sizes the lookup table.
    const uint32_t meshPoints = sourcePointCount(sources);
    SKeKmorphFile file;
    std::string error;
    if (!keReadKmorph(kmorph, meshPoints, file, error))
    {
        keLog(KE_LOG_ERROR, "%s: %s", name.c_str(), error.c_str());
        keLog(KE_LOG_ERROR, "CKeMorphMapLoader: failed to read next morph");
        keLog(KE_LOG_ERROR, "CKeMorphMapLoader: failed to read morphmap file %s", name.c_str());
        return {};
    }
    keLog(KE_LOG_DEBUG, "CKeLWKMorphReader::open: morph_count = %d, max_points = %d",
          int(file.morphs.size()), int(file.maxPoints));
    std::vector<SKeMorphTarget> targets;
    for (size_t i = 0; i < file.morphs.size(); ++i)
    {
        const SKeKmorphMorph& morph = file.morphs[i];
        keLog(KE_LOG_DEBUG, "CKeLWKMorph::readNext: Morph %d: Name='%s' NumPoints=%d", int(i),
              morph.name.c_str(), int(morph.points.size()));
        targets.push_back(mapMorph(morph, sources, meshPoints));
    }
    auto map = KeIrrPtr<CKeMorphMeshMorphMap>::adopt(new CKeMorphMeshMorphMap());
    if (!map->create(base, std::move(targets)))
    {
        keLog(KE_LOG_ERROR, "CKeMorphMapLoader: failed to read morphmap file %s", name.c_str());
        return {};
    }
    return map;
}

KeIrrPtr<CKeMorphMeshMorphMap> CKeMorphMapLoader::createFromTargets(scene::IMesh& base,
                                                                    const std::string& meshFile)
{
    io::IFileSystem* files = device_->getFileSystem();
    std::vector<SKeMorphTarget> targets;
    // Targets are numbered from 1 without gaps, and the first missing number ends the search: with
    // 1, 2 and 4 present, 4 is not loaded. If there is no target 1, create receives an empty list.
    for (int n = 1;; ++n)
    {
        const std::string path = keMorphTargetPath(meshFile, n);
        if (!files->existFile(path.c_str()))
            break;
        scene::IAnimatedMesh* loaded = keLoadMesh(device_, path);
        scene::IMesh* mesh = loaded ? loaded->getMesh(0) : nullptr;
        // Vertices are paired by buffer and number alone, so both counts must agree. This also
        // keeps the reads from the target mesh below within its vertices.
        bool matches = mesh && mesh->getMeshBufferCount() == base.getMeshBufferCount();
        for (u32 b = 0; matches && b < base.getMeshBufferCount(); ++b)
            matches =
                mesh->getMeshBuffer(b)->getVertexCount() == base.getMeshBuffer(b)->getVertexCount();
        if (!matches)
        {
            if (mesh)
                keLog(KE_LOG_ERROR,
                      "Morph mesh '%s' does not have the buffers and vertices of '%s'",
                      path.c_str(), meshFile.c_str());
            // One unusable target gives up the whole map, including targets already read.
            keLog(KE_LOG_ERROR, "Failed to load morph mesh '%s'", path.c_str());
            return {};
        }
        SKeMorphTarget target;
        target.name = path;
        for (u32 b = 0; b < base.getMeshBufferCount(); ++b)
        {
            std::vector<SKeMorphVertex> moved;
            scene::IMeshBuffer& from = *base.getMeshBuffer(b);
            scene::IMeshBuffer& to = *mesh->getMeshBuffer(b);
            // The target may use another vertex format than the base, so its own stride is needed
            // to find vertex v.
            const u32 toStride = video::getVertexPitchFromType(to.getVertexType());
            const auto* toBytes = static_cast<const u8*>(to.getVertices());
            keForEachVertex(from,
                            [&](u32 v, video::S3DVertex& vertex)
                            {
                                const auto& other = *reinterpret_cast<const video::S3DVertex*>(
                                    toBytes + size_t(v) * toStride);
                                // Targets hold differences from the base, not positions: x = 2.5
                                // against 2.0 is stored as 0.5.
                                const core::vector3df dp = other.Pos - vertex.Pos;
                                const core::vector3df dn = other.Normal - vertex.Normal;
                                // A vertex that matches the base in both is left out to keep the
                                // list short; a change of the normal alone is enough to keep it.
                                if (dp != core::vector3df() || dn != core::vector3df())
                                    moved.push_back({v, dp, dn});
                            });
            target.buffers.push_back(std::move(moved));
        }
        targets.push_back(std::move(target));
    }
    auto map = KeIrrPtr<CKeMorphMeshMorphMap>::adopt(new CKeMorphMeshMorphMap());
    if (!map->create(base, std::move(targets)))
        return {};
    return map;
}
