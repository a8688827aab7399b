#include "render/CKeSceneNodeExt.h"

using namespace irr;

IKeSceneNodeExt* keFindNodeExt(const scene::ISceneNode* node)
{
    if (!node)
        return nullptr;
    for (scene::ISceneNodeAnimator* animator : node->getAnimators())
        if (animator->getType() == scene::ESCENE_NODE_ANIMATOR_TYPE(KE_NODE_EXT_ANIMATOR_TYPE))
            return static_cast<IKeSceneNodeExt*>(animator);
    return nullptr;
}

scene::IMesh* keNodeMesh(scene::ISceneNode* node)
{
    if (!node)
        return nullptr;
    switch (u32(node->getType()))
    {
    case scene::ESNT_MESH:
    // The engine's point-cache and morph nodes are mesh nodes of their own
    // types.
    case MAKE_IRR_ID('m', 'd', 'd', 'm'):
    case MAKE_IRR_ID('m', 'o', 'r', 'p'):
        return static_cast<scene::IMeshSceneNode*>(node)->getMesh();
    case scene::ESNT_ANIMATED_MESH:
    {
        auto* animated = static_cast<scene::IAnimatedMeshSceneNode*>(node);
        scene::IAnimatedMesh* mesh = animated->getMesh();
        return mesh ? mesh->getMesh(s32(animated->getFrameNr())) : nullptr;
    }
    default:
        return nullptr;
    }
}

CKeSceneNodeExt::CKeSceneNodeExt(scene::ISceneNode* node) : node_(node)
{
    const u32 count = node ? node->getMaterialCount() : 0;
    materials_.resize(count);
    for (u32 i = 0; i < count; ++i)
    {
        materials_[i].node = node;
        materials_[i].materialIndex = i;
    }
}

scene::ISceneNodeAnimator* CKeSceneNodeExt::createClone(scene::ISceneNode* node,
                                                        scene::ISceneManager*)
{
    auto copy = KeIrrPtr<CKeSceneNodeExt>::adopt(new CKeSceneNodeExt(node));
    const u32 shared = std::min(copy->getMaterialCount(), getMaterialCount());
    for (u32 i = 0; i < shared; ++i)
        copy->materials_[i].surface = materials_[i].surface;
    copy->tangentMode_ = tangentMode_;
    copy->castShadow_ = castShadow_;
    copy->selectionMask_ = selectionMask_;
    copy->cubeMapBlend_ = cubeMapBlend_;
    copy->cubeMapBoxOn_ = cubeMapBoxOn_;
    copy->cubeMapBoxPosition_ = cubeMapBoxPosition_;
    copy->cubeMapBoxScale_ = cubeMapBoxScale_;
    // Irrlicht's createClone hands its caller a reference it must drop.
    copy->grab();
    return copy.get();
}

void CKeSceneNodeExt::setSurface(u32 material, IKeSurface* surface)
{
    if (material < materials_.size())
        materials_[material].surface = KeIrrPtr<IKeSurface>::share(surface);
}

IKeSurface* CKeSceneNodeExt::getSurface(u32 material) const
{
    return material < materials_.size() ? materials_[material].surface.get() : nullptr;
}

const SKeNodeExtMaterial* CKeSceneNodeExt::getMaterialRecord(u32 material) const
{
    return material < materials_.size() ? &materials_[material] : nullptr;
}

scene::IMesh* CKeSceneNodeExt::mesh() const
{
    return keNodeMesh(node_);
}

bool CKeSceneNodeExt::getBufferInfo(u32 buffer, bool& tangents, bool& secondSet) const
{
    tangents = false;
    secondSet = false;
    scene::IMesh* nodeMesh = mesh();
    if (!nodeMesh || buffer >= nodeMesh->getMeshBufferCount())
        return false;
    const video::E_VERTEX_TYPE type = nodeMesh->getMeshBuffer(buffer)->getVertexType();
    tangents = type == video::EVT_TANGENTS;
    secondSet = type == video::EVT_2TCOORDS;
    return true;
}

bool CKeSceneNodeExt::hasSecondTexCoords() const
{
    scene::IMesh* nodeMesh = mesh();
    if (!nodeMesh)
        return false;
    for (u32 i = 0; i < nodeMesh->getMeshBufferCount(); ++i)
        if (nodeMesh->getMeshBuffer(i)->getVertexType() == video::EVT_2TCOORDS)
            return true;
    return false;
}

void CKeSceneNodeExt::setCubeMapBox(const core::vector3df& position, const core::vector3df& scale)
{
    cubeMapBoxPosition_ = position;
    cubeMapBoxScale_ = scale;
}

void CKeSceneNodeExt::getCubeMapBox(core::vector3df& position, core::vector3df& scale) const
{
    position = cubeMapBoxPosition_;
    scale = cubeMapBoxScale_;
}
