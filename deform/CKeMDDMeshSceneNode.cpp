/*
 * Ties a scene node to a point-cache mesh and clones it so that both nodes show the same mesh
 * object.
 */
#include "deform/CKeMDDMeshSceneNode.h"

using namespace irr;

CKeMDDMeshSceneNode::CKeMDDMeshSceneNode(IKeMDDMesh* mdd, scene::ISceneNode* parent,
                                         scene::ISceneManager* manager, s32 id)
    : CKeDeformSceneNode(KE_NODE_MDD_MESH, mdd ? mdd->getMesh() : nullptr, parent, manager, id),
      mdd_(KeIrrPtr<IKeMDDMesh>::share(mdd))
{
}

scene::ISceneNode* CKeMDDMeshSceneNode::clone(scene::ISceneNode* newParent,
                                              scene::ISceneManager* newManager)
{
    newParent = newParent ? newParent : Parent;
    newManager = newManager ? newManager : SceneManager;
    auto* copy = new CKeMDDMeshSceneNode(mdd_.get(), newParent, newManager, ID);
    cloneInto(*copy, newManager);
    // The parent now holds its own reference, so the creation reference is dropped; without a
    // parent the caller receives it.
    if (newParent)
        copy->drop();
    return copy;
}
