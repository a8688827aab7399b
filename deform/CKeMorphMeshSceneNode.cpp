/*
 * Shows a shared morph map with the weights last given to setMorphs(). That call only stores the
 * set and marks it changed; the blend runs at the next getMesh() or OnRegisterSceneNode(), so
 * several changes between two frames cost one apply().
 */
#include "deform/CKeMorphMeshSceneNode.h"

using namespace irr;

CKeMorphMeshSceneNode::CKeMorphMeshSceneNode(CKeMorphMeshMorphMap* morphs,
                                             scene::ISceneNode* parent,
                                             scene::ISceneManager* manager, s32 id)
    : CKeDeformSceneNode(KE_NODE_MORPH_MESH, morphs ? morphs->getMesh() : nullptr, parent, manager,
                         id),
      morphs_(KeIrrPtr<CKeMorphMeshMorphMap>::share(morphs))
{
}

void CKeMorphMeshSceneNode::setMorphs(u32 count, const int* indices, const float* weights)
{
    std::vector<std::pair<int, float>> set;
    // A null array gives an empty set, which brings back the base shape.
    for (u32 i = 0; i < count && indices && weights; ++i)
        set.emplace_back(indices[i], weights[i]);
    // Pairs are compared in order, so the same morphs listed in another order count as a change.
    if (set == active_)
        return;
    active_ = std::move(set);
    changed_ = true;
    ++changes_;
}

void CKeMorphMeshSceneNode::applyIfChanged()
{
    if (!changed_ || !morphs_)
        return;
    morphs_->apply(active_);
    changed_ = false;
}

scene::IMesh* CKeMorphMeshSceneNode::getMesh()
{
    applyIfChanged();
    return CKeDeformSceneNode::getMesh();
}

void CKeMorphMeshSceneNode::OnRegisterSceneNode()
{
    applyIfChanged();
    CKeDeformSceneNode::OnRegisterSceneNode();
}

scene::ISceneNode* CKeMorphMeshSceneNode::clone(scene::ISceneNode* newParent,
                                                scene::ISceneManager* newManager)
{
    newParent = newParent ? newParent : Parent;
    newManager = newManager ? newManager : SceneManager;
    auto* copy = new CKeMorphMeshSceneNode(morphs_.get(), newParent, newManager, ID);
    cloneInto(*copy, newManager);
    copy->active_ = active_;
    // The parent holds its own reference, so the one from new is dropped; without a parent it
    // passes to the caller.
    if (newParent)
        copy->drop();
    return copy;
}
