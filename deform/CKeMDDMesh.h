// The point-cache mesh: a private copy of the source mesh, every cache frame
// decoded at load (F + 1 entries, entry 0 the rest frame), and a table from
// each vertex to its cache point.
#pragma once

#include "core/KeIrrPtr.h"
#include "deform/IKeMDDMesh.h"
#include "deform/SKePntsLookup.h"

#include <span>
#include <string>
#include <vector>

class CKeMDDMesh final : public IKeMDDMesh
{
public:
    // Reads the cache and the points file through the engine's file layer;
    // false (logged) on any failure, with nothing kept.
    bool setup(irr::scene::IMesh& source, const KeMeshSourceIndices& sources,
               const std::string& pntsFile, const std::string& cacheFile);
    // The same from the files' bytes.
    bool setup(irr::scene::IMesh& source, const KeMeshSourceIndices& sources,
               std::span<const uint8_t> pnts, std::span<const uint8_t> cache,
               const std::string& pntsName, const std::string& cacheName);

    irr::scene::IMesh* getMesh() override { return mesh_.get(); }
    irr::s32 getFrameCount() const override { return irr::s32(times_.size()); }
    irr::f32 getFrameTime(irr::s32 entry) const override;
    void setFrame(irr::f32 x) override;
    void setLoop(bool loop) override { loop_ = loop; }
    bool getLoop() const override { return loop_; }

    // Normals follow the moved positions unless switched off (for a
    // renderer that derives its own; it also measures the move alone).
    void setRebuildNormals(bool rebuild) { rebuildNormals_ = rebuild; }

    // The cache point positions shown now (x, y, z, w per point).
    std::span<const float> getShownPoints() const { return shown_; }

private:
    bool decodeAll(std::span<const uint8_t> cache, const std::string& cacheName);
    void blend(irr::u32 a, irr::u32 b, float u);
    void scatter();

    KeIrrPtr<irr::scene::SMesh> mesh_;
    irr::u32 points_ = 0;
    std::vector<float> times_;
    std::vector<float> entries_; // entries × points × 4
    SKePntsLookup lookup_;
    std::vector<float> shown_;
    std::vector<irr::core::vector3df> normalScratch_;
    bool loop_ = false;
    bool rebuildNormals_ = true;
    irr::u32 shownA_ = ~0u;
    irr::u32 shownB_ = ~0u;
    float shownU_ = -1.0f;
};

// Which two entries and blend factor frame value x shows out of `entries`
// (F + 1), with or without the loop flag.
struct SKeMDDBlend
{
    irr::u32 a = 1;
    irr::u32 b = 1;
    float u = 0;
};
SKeMDDBlend keMDDBlendFor(float x, irr::u32 entries, bool loop);
