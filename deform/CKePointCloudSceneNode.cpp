/*
 * Draws the buffers of a mesh as points instead of triangles. The node reports the plain mesh
 * type, and drawBuffer() is the one drawing step it replaces in its base class.
 */
#include "deform/CKePointCloudSceneNode.h"

using namespace irr;

CKePointCloudSceneNode::CKePointCloudSceneNode(scene::IMesh* points, scene::ISceneNode* parent,
                                               scene::ISceneManager* manager, s32 id)
    : CKeDeformSceneNode(scene::ESNT_MESH, points, parent, manager, id)
{
}

void CKePointCloudSceneNode::drawBuffer(video::IVideoDriver& driver, scene::IMeshBuffer& buffer)
{
    if (buffer.getVertexCount() == 0)
        return;
    // The index count is passed as the primitive count, since a point takes one index where a
    // triangle takes three.
    driver.drawVertexPrimitiveList(
        buffer.getVertices(), buffer.getVertexCount(), buffer.getIndices(), buffer.getIndexCount(),
        buffer.getVertexType(), scene::EPT_POINTS, buffer.getIndexType());
}

scene::ISceneNode* CKePointCloudSceneNode::clone(scene::ISceneNode* newParent,
                                                 scene::ISceneManager* newManager)
{
    newParent = newParent ? newParent : Parent;
    newManager = newManager ? newManager : SceneManager;
    auto* copy = new CKePointCloudSceneNode(getMesh(), newParent, newManager, ID);
    cloneInto(*copy, newManager);
    // The parent's reference keeps the clone alive once this one is dropped.
    if (newParent)
        copy->drop();
    return copy;
}
