// The node of a morph mesh (type "morp"). A changed morph set is blended
// into the mesh the next time the mesh is asked for or drawn.
#pragma once

#include "deform/CKeDeformSceneNode.h"
#include "deform/CKeMorphMeshMorphMap.h"

#include <utility>
#include <vector>

class CKeMorphMeshSceneNode final : public CKeDeformSceneNode
{
public:
    CKeMorphMeshSceneNode(CKeMorphMeshMorphMap* morphs, irr::scene::ISceneNode* parent,
                          irr::scene::ISceneManager* manager, irr::s32 id);

    irr::u32 getMorphCount() const { return morphs_ ? morphs_->getMorphCount() : 0; }
    void setMorphs(irr::u32 count, const int* indices, const float* weights);
    irr::u32 getChangeCount() const { return changes_; }
    CKeMorphMeshMorphMap* getMorphMap() const { return morphs_.get(); }

    irr::scene::IMesh* getMesh() override;
    void OnRegisterSceneNode() override;
    // A clone shares the morph mesh, and so its shape.
    irr::scene::ISceneNode* clone(irr::scene::ISceneNode* newParent,
                                  irr::scene::ISceneManager* newManager) override;

private:
    void applyIfChanged();

    KeIrrPtr<CKeMorphMeshMorphMap> morphs_;
    std::vector<std::pair<int, float>> active_;
    bool changed_ = false;
    irr::u32 changes_ = 0;
};
