/*
 * Turns mesh files into scene nodes for point caches, morph meshes and point clouds. The keAdd
 * functions follow one path: load the mesh, take its frame 0, build the deforming or point mesh
 * from it, then wrap that in a node; a failure on the way returns null before a node is made.
 * keNodeMDDMesh() and keNodeMorph() go the other way, from a scene node back to what it animates.
 */
#include "deform/KeDeformNodes.h"

#include "core/KeLog.h"
#include "deform/CKeMDDMesh.h"
#include "deform/CKeMDDMeshSceneNode.h"
#include "deform/CKeMeshManipulator.h"
#include "deform/CKeMorphMapLoader.h"
#include "deform/CKeMorphMeshSceneNode.h"
#include "deform/CKePointCloudSceneNode.h"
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
    // Filled while the mesh loads and handed to setup() together with the frame, so both must come
    // from the same load.
    KeMeshSourceIndices sources;
    scene::IAnimatedMesh* source = keLoadMeshWithSources(device, meshFile, sources);
    scene::IMesh* frame = source ? source->getMesh(0) : nullptr;
    if (!frame)
        return nullptr;
    auto mdd = KeIrrPtr<CKeMDDMesh>::adopt(new CKeMDDMesh());
    scene::ISceneManager* scene = device->getSceneManager();
    if (!mdd->setup(*frame, sources, keCompanionPath(meshFile, ".kpnts"), cacheFile))
        return nullptr;
    auto node = KeIrrPtr<CKeMDDMeshSceneNode>::adopt(
        new CKeMDDMeshSceneNode(mdd.get(), parentOr(*device, parent), scene, id));
    // The local pointer lets go of its reference on return and the parent's child list keeps the
    // node alive, so the caller gets a borrowed pointer it must not drop.
    return node.get();
}

IKeMDDMesh* keNodeMDDMesh(scene::ISceneNode* node)
{
    // The type id is all that vouches for the static_cast, so no other node class may report
    // KE_NODE_MDD_MESH.
    if (!node || node->getType() != KE_NODE_MDD_MESH)
        return nullptr;
    return static_cast<CKeMDDMeshSceneNode*>(node)->getMDDMesh();
}

bool keHasMorphCompanion(IrrlichtDevice* device, const std::string& meshFile)
{
    // Without a device there is no file system to ask, and the answer is false.
    io::IFileSystem* files = device ? device->getFileSystem() : nullptr;
    return files && (files->existFile(keCompanionPath(meshFile, ".kmorph").c_str()) ||
                     files->existFile(keMorphTargetPath(meshFile, 1).c_str()));
}

scene::ISceneNode* keAddMorphMeshSceneNode(IrrlichtDevice* device, const std::string& meshFile,
                                           scene::ISceneNode* parent, s32 id)
{
    if (!device)
        return nullptr;
    KeMeshSourceIndices sources;
    scene::IAnimatedMesh* source = keLoadMeshWithSources(device, meshFile, sources);
    scene::IMesh* base = source ? source->getMesh(0) : nullptr;
    if (!base)
        return nullptr;
    CKeMorphMapLoader loader(device);
    const std::string kmorph = keCompanionPath(meshFile, ".kmorph");
    // The choice rests on the file's existence alone: a ".kmorph" file that fails to load gives
    // null, not a second try with the morph-target files.
    KeIrrPtr<CKeMorphMeshMorphMap> morphs = device->getFileSystem()->existFile(kmorph.c_str())
                                                ? loader.createMorphMap(*base, sources, kmorph)
                                                : loader.createFromTargets(*base, meshFile);
    if (!morphs)
        return nullptr;
    // The node takes its own reference to the morph mesh, which therefore survives the release of
    // `morphs` at the end of this function.
    auto node = KeIrrPtr<CKeMorphMeshSceneNode>::adopt(new CKeMorphMeshSceneNode(
        morphs.get(), parentOr(*device, parent), device->getSceneManager(), id));
    return node.get();
}

CKeMorphMeshSceneNode* keNodeMorph(scene::ISceneNode* node)
{
    if (!node || node->getType() != KE_NODE_MORPH_MESH)
        return nullptr;
    return static_cast<CKeMorphMeshSceneNode*>(node);
}

scene::ISceneNode* keAddPointCloudSceneNode(IrrlichtDevice* device, const std::string& meshFile,
                                            s32 count, u32 flags, scene::ISceneNode* parent, s32 id)
{
    // The points are made from the loaded mesh itself, so the plain load without source indices is
    // enough.
    scene::IAnimatedMesh* source = device ? keLoadMesh(device, meshFile) : nullptr;
    scene::IMesh* mesh = source ? source->getMesh(0) : nullptr;
    if (!mesh)
        return nullptr;
    const auto manipulator = KeIrrPtr<CKeMeshManipulator>::adopt(new CKeMeshManipulator());
    const KeIrrPtr<scene::SMesh> points = manipulator->createPointCloudMesh(*mesh, count, flags);
    if (!points)
        return nullptr;
    // This node has the plain mesh type, so keNodeMDDMesh() and keNodeMorph() return null for it.
    auto node = KeIrrPtr<CKePointCloudSceneNode>::adopt(new CKePointCloudSceneNode(
        points.get(), parentOr(*device, parent), device->getSceneManager(), id));
    return node.get();
}
