// The node of a point cloud: a mesh node (type "mesh") whose buffers hold
// points, drawn as points.
#pragma once

#include "deform/CKeDeformSceneNode.h"

class CKePointCloudSceneNode final : public CKeDeformSceneNode
{
public:
    CKePointCloudSceneNode(irr::scene::IMesh* points, irr::scene::ISceneNode* parent,
                           irr::scene::ISceneManager* manager, irr::s32 id);

    irr::scene::ISceneNode* clone(irr::scene::ISceneNode* newParent,
                                  irr::scene::ISceneManager* newManager) override;

protected:
    void drawBuffer(irr::video::IVideoDriver& driver, irr::scene::IMeshBuffer& buffer) override;
};
