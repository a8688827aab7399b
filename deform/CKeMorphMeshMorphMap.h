// A morph mesh: a base mesh, a copy of it that shows the blend, and per
// morph target the vertices it moves with their position and normal
// displacements. Targets come from a ".kmorph" map or from morph-target
// mesh files; both end in the same per-vertex lists.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"

#include <string>
#include <utility>
#include <vector>

struct SKeMorphVertex
{
    irr::u32 vertex = 0;
    irr::core::vector3df position;
    irr::core::vector3df normal;
};

struct SKeMorphTarget
{
    std::string name;
    std::vector<std::vector<SKeMorphVertex>> buffers; // per mesh buffer
};

class CKeMorphMeshMorphMap final : public irr::IReferenceCounted
{
public:
    // Keeps a copy of the base mesh's buffers to blend into; false when it
    // cannot be copied.
    bool create(irr::scene::IMesh& base, std::vector<SKeMorphTarget> targets);

    irr::scene::IMesh* getMesh() const { return mesh_.get(); }
    irr::u32 getMorphCount() const { return irr::u32(targets_.size()); }
    const SKeMorphTarget& getMorph(irr::u32 i) const { return targets_[i]; }

    // Resets the shown mesh to the base and adds each (morph number from 1,
    // weight) pair; pairs with morph 0, a number past the count or weight 0
    // are skipped. Normals are not renormalised.
    void apply(const std::vector<std::pair<int, float>>& active);

private:
    struct SKeBaseVertex
    {
        irr::core::vector3df position;
        irr::core::vector3df normal;
    };

    KeIrrPtr<irr::scene::SMesh> mesh_;
    std::vector<std::vector<SKeBaseVertex>> base_;
    std::vector<SKeMorphTarget> targets_;
};
