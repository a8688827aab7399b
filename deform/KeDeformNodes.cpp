#include "deform/KeDeformNodes.h"

#include "core/KeLog.h"
#include "deform/CKeMDDMesh.h"
#include "deform/CKeMDDMeshSceneNode.h"
#include "render/CKeSceneManager.h"
#include "render/files/KeDataFiles.h"

using namespace irr;

namespace
{
scene::ISceneNode* parentOr(IrrlichtDevice& device, scene::ISceneNode* parent)
{
    return parent ? parent : device.getSceneManager()->getRootSceneNode();
}
} // namespace

scene::ISceneNode* keAddMDDMeshSceneNode(IrrlichtDevice* device, const std::string& meshFile,
                                         const std::string& cacheFile, scene::ISceneNode* parent,
                                         s32 id)
{
    if (!device)
        return nullptr;
    KeMeshSourceIndices sources;
    scene::IAnimatedMesh* source = keLoadMeshWithSources(device, meshFile, sources);
    scene::IMesh* frame = source ? source->getMesh(0) : nullptr;
    if (!frame)
        return nullptr;
    auto mdd = KeIrrPtr<CKeMDDMesh>::adopt(new CKeMDDMesh());
    scene::ISceneManager* scene = device->getSceneManager();
    if (!mdd->setup(*scene->getMeshManipulator(), *frame, sources,
                    keCompanionPath(meshFile, ".kpnts"), cacheFile))
        return nullptr;
    auto node = KeIrrPtr<CKeMDDMeshSceneNode>::adopt(
        new CKeMDDMeshSceneNode(mdd.get(), parentOr(*device, parent), scene, id));
    return node.get();
}

IKeMDDMesh* keNodeMDDMesh(scene::ISceneNode* node)
{
    if (!node || node->getType() != KE_NODE_MDD_MESH)
        return nullptr;
    return static_cast<CKeMDDMeshSceneNode*>(node)->getMDDMesh();
}
