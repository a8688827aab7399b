/*
 * Draws a mesh buffer by buffer in world space with materials the node keeps itself. Setting a
 * mesh refills that material list from the buffers, registration picks the render pass from the
 * list, and rendering pairs buffer i with material i. Derived nodes can override how one buffer is
 * drawn and share the copy step for cloning.
 */
#include "deform/CKeDeformSceneNode.h"

using namespace irr;

CKeDeformSceneNode::CKeDeformSceneNode(scene::ESCENE_NODE_TYPE type, scene::IMesh* mesh,
                                       scene::ISceneNode* parent, scene::ISceneManager* manager,
                                       s32 id)
    : IMeshSceneNode(parent, manager, id), type_(type)
{
    setMesh(mesh);
}

void CKeDeformSceneNode::setMesh(scene::IMesh* mesh)
{
    mesh_ = KeIrrPtr<scene::IMesh>::share(mesh);
    // Changes made to the earlier materials end here; a null mesh leaves the list empty.
    materials_.clear();
    if (!mesh)
        return;
    for (u32 i = 0; i < mesh->getMeshBufferCount(); ++i)
        materials_.push_back(mesh->getMeshBuffer(i)->getMaterial());
}

void CKeDeformSceneNode::OnRegisterSceneNode()
{
    if (!IsVisible || !mesh_)
        return;
    // The node is registered once and draws its buffers together, so a single transparent material
    // moves all of them to the transparent pass.
    bool transparent = false;
    video::IVideoDriver* driver = SceneManager->getVideoDriver();
    for (const video::SMaterial& material : materials_)
    {
        video::IMaterialRenderer* renderer = driver->getMaterialRenderer(material.MaterialType);
        transparent = transparent || (renderer && renderer->isTransparent());
    }
    SceneManager->registerNodeForRendering(this, transparent ? scene::ESNRP_TRANSPARENT
                                                             : scene::ESNRP_SOLID);
    ISceneNode::OnRegisterSceneNode();
}

void CKeDeformSceneNode::render()
{
    video::IVideoDriver* driver = SceneManager->getVideoDriver();
    if (!mesh_ || !driver)
        return;
    driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
    for (u32 i = 0; i < mesh_->getMeshBufferCount(); ++i)
    {
        scene::IMeshBuffer* buffer = mesh_->getMeshBuffer(i);
        if (!buffer)
            continue;
        // The fallback serves a mesh that has gained buffers since setMesh filled the list.
        driver->setMaterial(i < materials_.size() ? materials_[i] : buffer->getMaterial());
        drawBuffer(*driver, *buffer);
    }
}

void CKeDeformSceneNode::drawBuffer(video::IVideoDriver& driver, scene::IMeshBuffer& buffer)
{
    driver.drawMeshBuffer(&buffer);
}

const core::aabbox3d<f32>& CKeDeformSceneNode::getBoundingBox() const
{
    return mesh_ ? mesh_->getBoundingBox() : emptyBox_;
}

video::SMaterial& CKeDeformSceneNode::getMaterial(u32 i)
{
    if (i >= materials_.size())
        return ISceneNode::getMaterial(i);
    return materials_[i];
}

void CKeDeformSceneNode::cloneInto(CKeDeformSceneNode& copy, scene::ISceneManager* manager)
{
    copy.cloneMembers(this, manager);
    // The constructor of the copy took the mesh's own materials, so this assignment must follow it
    // to carry over changes made on this node.
    copy.materials_ = materials_;
}
