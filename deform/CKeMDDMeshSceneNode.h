// The node of a point-cache mesh (type "mddm").
#pragma once

#include "deform/CKeDeformSceneNode.h"
#include "deform/IKeMDDMesh.h"

class CKeMDDMeshSceneNode final : public CKeDeformSceneNode
{
public:
    CKeMDDMeshSceneNode(IKeMDDMesh* mdd, irr::scene::ISceneNode* parent,
                        irr::scene::ISceneManager* manager, irr::s32 id);

    IKeMDDMesh* getMDDMesh() const { return mdd_.get(); }
    // A clone shows the same cache (and so the same frame) as its source.
    irr::scene::ISceneNode* clone(irr::scene::ISceneNode* newParent,
                                  irr::scene::ISceneManager* newManager) override;

private:
    KeIrrPtr<IKeMDDMesh> mdd_;
};
