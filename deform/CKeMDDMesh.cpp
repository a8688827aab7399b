/*
 * Plays a cache of point positions on a private copy of a mesh. Setup decodes the whole cache,
 * reads the point indices, builds the table from vertices to points and shows the first frame; if
 * a step fails, the mesh is released and later frame calls do nothing. A frame value is turned
 * into two cache entries and a factor, the entries are blended into one array of points, and that
 * array is spread over the vertices. The pair and factor shown last are remembered so that an
 * unchanged frame costs no work.
 */
#include "deform/CKeMDDMesh.h"

#include "core/KeLog.h"
#include "deform/KeDeformMesh.h"
#include "deform/KeKmdd.h"
#include "deform/KeKpnts.h"
#include "pack/KeFileSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace irr;

// Frame value x lies one below its entry, because entry 0 is the rest frame. With 5 entries (4
// frames), x = 1.25 gives e = 2.25, so a = 2, b = 3 and u = 0.25. Values below 0 show entry 1, and
// so does a value that is not finite.
SKeMDDBlend keMDDBlendFor(float x, u32 entries, bool loop)
{
    SKeMDDBlend out;
    if (entries < 2 || !std::isfinite(x))
        return out;
    const float last = float(entries);
    const float e = std::max(std::min(x + 1.0f, last), 1.0f);
    const float a = std::floor(e);
    out.u = e - a;
    out.a = u32(a);
    out.b = out.a + 1;
    if (loop)
    {
        // Looping blends the last frame back into the first: with 5 entries, x = 3.5 gives a = 4
        // and b = 5, which wraps to 1, with u = 0.5.
        if (out.b > entries - 1)
            out.b = 1;
        // Reached when x is at or past the frame count, as with x = 4 and 5 entries; the loop ends
        // on the first frame and does not wrap further, so callers reduce x themselves to repeat
        // it.
        if (out.a == entries)
        {
            out.a = out.b = 1;
            out.u = 0;
        }
    }
    // Without looping, both entries stop at the last one and the final frame is held whatever u
    // is.
    out.a = std::min(out.a, entries - 1);
    out.b = std::min(out.b, entries - 1);
    return out;
}

bool CKeMDDMesh::setup(scene::IMesh& source, const KeMeshSourceIndices& sources,
                       const std::string& pntsFile, const std::string& cacheFile)
{
    const auto cache = keFileReadAll(cacheFile);
    if (!cache)
    {
        keLog(KE_LOG_ERROR, "CKeMDDMesh::setup: kmddc_uncompress_create failed filename=%s",
              cacheFile.c_str());
        return false;
    }
    const auto pnts = keFileReadAll(pntsFile);
    if (!pnts)
    {
        keLog(KE_LOG_ERROR, "CKeMDDMesh::setup: failed to open kpnts file %s", pntsFile.c_str());
        return false;
    }
    return setup(source, sources, *pnts, *cache, pntsFile, cacheFile);
}

bool CKeMDDMesh::setup(scene::IMesh& source, const KeMeshSourceIndices& sources,
                       std::span<const uint8_t> pnts, std::span<const uint8_t> cache,
                       const std::string& pntsName, const std::string& cacheName)
{
    mesh_ = KeIrrPtr<scene::SMesh>::adopt(keCopyMesh(source));
    if (!mesh_)
    {
        keLog(KE_LOG_ERROR, "CKeMDDMesh::setup: createMeshCopy failed");
        return false;
    }
    // Decoding comes first because it sets points_, which the check of the point indices needs.
    bool ok = decodeAll(cache, cacheName);
    std::vector<uint32_t> indices;
    std::string error;
    if (ok && !keReadKpnts(pnts, indices, error))
    {
        if (error == "ID_FORM not found" || error == "ID_KPNT not found")
            keLog(KE_LOG_ERROR, "CKeMDDMesh::setup: LWLoad %s %s", pntsName.c_str(), error.c_str());
        else
            keLog(KE_LOG_ERROR, "CKeMDDMesh::setup: LWLoad %s failed : %s", pntsName.c_str(),
                  error.c_str());
        ok = false;
    }
    if (ok && !SKePntsLookup::checkPnts(indices, points_))
    {
        keLog(KE_LOG_ERROR, "CKeMDDMesh::setup: SKePntsLookup::checkPnts failed for %s",
              pntsName.c_str());
        ok = false;
    }
    if (ok && !lookup_.setup(*mesh_, sources, indices))
    {
        keLog(KE_LOG_ERROR, "CKeMDDMesh::setup: PntsLookup.setup failed for %s", pntsName.c_str());
        ok = false;
    }
    // The failures above meet here, so the mesh copy, entries, times and table are given up
    // together. Without a mesh, setFrame returns at once.
    if (!ok)
    {
        mesh_.reset();
        entries_.clear();
        times_.clear();
        lookup_.points.clear();
        return false;
    }
    // blend writes into this array without resizing it, so it must have its full size before the
    // first setFrame.
    shown_.assign(size_t(points_) * 4, 0.0f);
    for (u32 b = 0; b < mesh_->getMeshBufferCount(); ++b)
        mesh_->getMeshBuffer(b)->setHardwareMappingHint(scene::EHM_STREAM, scene::EBT_VERTEX);
    setFrame(0);
    return true;
}

bool CKeMDDMesh::decodeAll(std::span<const uint8_t> cache, const std::string& cacheName)
{
    KeKmddDecoder decoder;
    std::string error;
    if (!decoder.open(cache, error))
    {
        keLog(KE_LOG_ERROR, "CKeMDDMesh::setup: kmddc_uncompress_create failed filename=%s",
              cacheName.c_str());
        keLog(KE_LOG_ERROR, "%s: %s", cacheName.c_str(), error.c_str());
        return false;
    }
    const SKeKmddHeader& header = decoder.header();
    points_ = header.points;
    // One entry more than the frames, for the rest frame. The fill of 1 stays in the fourth float
    // of each point, since the loop below writes just x, y and z.
    const size_t entryCount = size_t(header.frames) + 1;
    // The header check bounds entries × points × 16 bytes.
    entries_.assign(entryCount * points_ * 4, 1.0f);
    times_.assign(entryCount, 0.0f);
    // Frame -1 is the rest frame and lands in entry 0; frame f lands in entry f + 1. The time of
    // entry 0 stays 0.
    for (int f = -1; f < int(header.frames); ++f)
    {
        if (!decoder.seekFrame(f, error))
        {
            keLog(KE_LOG_ERROR, "CKeMDDMesh::setup: kmddc_uncompress_frame failed frame=%d", f);
            keLog(KE_LOG_ERROR, "%s: %s", cacheName.c_str(), error.c_str());
            return false;
        }
        float* entry = &entries_[size_t(f + 1) * points_ * 4];
        for (int c = 0; c < 3; ++c)
        {
            const auto values = decoder.channel(c);
            for (u32 i = 0; i < points_; ++i)
                entry[4 * size_t(i) + size_t(c)] = values[i];
        }
        if (f >= 0)
            times_[size_t(f + 1)] = header.times[size_t(f)];
    }
    return true;
}

f32 CKeMDDMesh::getFrameTime(s32 entry) const
{
    return entry >= 0 && size_t(entry) < times_.size() ? times_[size_t(entry)] : 0.0f;
}

void CKeMDDMesh::setFrame(f32 x)
{
    if (!mesh_ || times_.size() < 2)
        return;
    const SKeMDDBlend blendAt = keMDDBlendFor(x, u32(times_.size()), loop_);
    // The starting values of the shown fields match no real blend, so the first call after
    // construction does the work.
    if (blendAt.a == shownA_ && blendAt.b == shownB_ && blendAt.u == shownU_)
        return;
    blend(blendAt.a, blendAt.b, blendAt.u);
    scatter();
    shownA_ = blendAt.a;
    shownB_ = blendAt.b;
    shownU_ = blendAt.u;
}

void CKeMDDMesh::blend(u32 a, u32 b, float u)
{
    const size_t count = size_t(points_) * 4;
    const float* pa = &entries_[a * count];
    const float* pb = &entries_[b * count];
    float* out = shown_.data();
    // Whole frames are copied as they are, without reading entry b.
    if (u == 0.0f)
    {
        std::memcpy(out, pa, count * sizeof(float));
        return;
    }
    for (size_t i = 0; i < count; ++i)
        out[i] = pa[i] + (pb[i] - pa[i]) * u;
}

void CKeMDDMesh::scatter()
{
    core::aabbox3df meshBox;
    for (u32 b = 0; b < mesh_->getMeshBufferCount(); ++b)
    {
        scene::IMeshBuffer& buffer = *mesh_->getMeshBuffer(b);
        // Several vertices may name the same cache point, and they then move together. The table
        // must hold an index for each vertex of the buffer.
        const uint32_t* table = lookup_.points[b].data();
        const float* shown = shown_.data();
        core::aabbox3df box;
        bool first = true;
        keForEachVertexPosition(buffer,
                                [&](u32 v, core::vector3df& position)
                                {
                                    const float* p = shown + 4 * size_t(table[v]);
                                    position.set(p[0], p[1], p[2]);
                                    // The first position replaces the box's starting extent, which
                                    // would otherwise be merged into the result.
                                    if (first)
                                        box.reset(position);
                                    else
                                        box.addInternalPoint(position);
                                    first = false;
                                });
        // Normals are rebuilt from the positions just written, so this has to follow the loop.
        if (rebuildNormals_)
            keUpdateNormals(buffer, normalScratch_);
        buffer.setBoundingBox(box);
        // Tells the driver that its hardware copy of the vertices is out of date; without it the
        // old frame could stay on screen.
        buffer.setDirty(scene::EBT_VERTEX);
        if (b == 0)
            meshBox = box;
        else
            meshBox.addInternalBox(box);
    }
    mesh_->setBoundingBox(meshBox);
}
