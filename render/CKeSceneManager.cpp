/*
 * Creates and extends scene nodes on one Irrlicht device. Meshes become animated or static nodes
 * depending on their content, while the unsupported kinds log a reason and return null or false.
 * Node and light extensions are animators attached to the node itself, so they are found through
 * the node, created on first request and owned by it from then on. Two path helpers derive the
 * names of files that lie beside a mesh, which the mesh loader uses to detect morph targets.
 */
#include "render/CKeSceneManager.h"

#include "core/KeLog.h"
#include "render/CKeLightSceneNodeExt.h"
#include "render/CKeSceneNodeExt.h"
#include "render/files/KeDataFiles.h"

using namespace irr;

namespace
{
size_t extensionDot(const std::string& path)
{
    // A dot counts only after the last separator of either style. "a.b/c.obj" has its slash at 3
    // and gives the dot at 5; "a.b/c" and "a.b/.c" give npos.
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    // A leading dot names a hidden file, not an extension.
    if (dot == (slash == std::string::npos ? 0 : slash + 1))
        return std::string::npos;
    return dot;
}

void logNotInBuild(const char* operation, const char* what)
{
    // Gives a text such as "CKeSceneManager::createProbes (probe sets)".
    const std::string text = std::string("CKeSceneManager::") + operation + " (" + what + ")";
    keNotAvailable(text.c_str());
}
} // namespace

std::string keCompanionPath(const std::string& path, const std::string& extension)
{
    const size_t dot = extensionDot(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

std::string keMorphTargetPath(const std::string& path, int index)
{
    const size_t dot = extensionDot(path);
    const std::string morph = ".morph" + std::to_string(index);
    // Without an extension the part goes at the end: "head" with index 2 gives "head.morph2".
    if (dot == std::string::npos)
        return path + morph;
    return path.substr(0, dot) + morph + path.substr(dot);
}

CKeSceneManager::CKeSceneManager(IrrlichtDevice* device, IKeManager* manager)
    : device_(device), manager_(manager)
{
}

bool CKeSceneManager::hasMorphCompanion(const std::string& file) const
{
    // For "head.obj" this looks for "head.kmorph" and then "head.morph1.obj". Numbering starts at
    // 1, so a series that lacks its first file is not noticed.
    io::IFileSystem* files = device_->getFileSystem();
    return files->existFile(keCompanionPath(file, ".kmorph").c_str()) ||
           files->existFile(keMorphTargetPath(file, 1).c_str());
}

scene::ISceneNode* CKeSceneManager::addMeshSceneNode(const io::path& file,
                                                     scene::ISceneNode* parent, s32 id)
{
    // Until morph meshes are built, such an object still shows its base
    // shape rather than vanishing from the scene.
    if (hasMorphCompanion(file.c_str()))
        keLog(KE_LOG_WARN,
              "Mesh '%s' has morph targets; morph meshes are not available in this "
              "build, its static shape is shown",
              file.c_str());
    scene::ISceneManager* scene = device_->getSceneManager();
    scene::IAnimatedMesh* mesh = keLoadMesh(device_, file.c_str());
    if (!mesh)
        return nullptr;
    // A skinned mesh gets an animated node whatever its frame count. Other meshes need more than
    // one frame for that; the rest are static and use frame 0.
    if (mesh->getMeshType() == scene::EAMT_SKINNED || mesh->getFrameCount() > 1)
        return scene->addAnimatedMeshSceneNode(mesh, parent, id);
    return scene->addMeshSceneNode(mesh->getMesh(0), parent, id);
}

scene::ISceneNode* CKeSceneManager::addMDDMeshSceneNode(const io::path&, const io::path&,
                                                        scene::ISceneNode*, s32)
{
    logNotInBuild("addMDDMeshSceneNode", "point caches");
    return nullptr;
}

scene::ISceneNode* CKeSceneManager::addPointCloudSceneNode(const io::path&, s32, u32,
                                                           scene::ISceneNode*, s32)
{
    logNotInBuild("addPointCloudSceneNode", "point clouds");
    return nullptr;
}

scene::ISceneNode* CKeSceneManager::addParticleSystemSceneNode(scene::ISceneNode*, s32)
{
    logNotInBuild("addParticleSystemSceneNode", "particle systems");
    return nullptr;
}

scene::ISceneNode* CKeSceneManager::cloneSceneNode(scene::ISceneNode* node)
{
    if (!node)
        return nullptr;
    // Irrlicht clones the node's animators with it, the extension among them.
    scene::ISceneNode* copy = node->clone();
    if (!copy)
        return nullptr;
    // A copy that lost the extension counts as a failure. Irrlicht has already hung it under the
    // original's parent, so it must be removed or it would stay in the scene.
    if (keFindNodeExt(node) && !keFindNodeExt(copy))
    {
        copy->remove();
        return nullptr;
    }
    return copy;
}

IKeSceneNodeExt* CKeSceneManager::getNodeExt(scene::ISceneNode* node)
{
    if (!node)
        return nullptr;
    if (IKeSceneNodeExt* ext = keFindNodeExt(node))
        return ext;
    // The node takes its own reference in addAnimator, so the extension outlives this local
    // pointer. The caller gets a borrowed pointer that is valid while the node keeps the animator.
    auto ext = KeIrrPtr<CKeSceneNodeExt>::adopt(new CKeSceneNodeExt(node));
    node->addAnimator(ext.get());
    return ext.get();
}

CKeLightSceneNodeExt* CKeSceneManager::getLightExt(scene::ISceneNode* lightNode)
{
    if (!lightNode)
        return nullptr;
    // The node's type is not checked here, so the caller must pass a light.
    if (CKeLightSceneNodeExt* ext = keFindLightExt(lightNode))
        return ext;
    auto ext = KeIrrPtr<CKeLightSceneNodeExt>::adopt(new CKeLightSceneNodeExt());
    lightNode->addAnimator(ext.get());
    return ext.get();
}

IKeProbes* CKeSceneManager::createProbes(const char*)
{
    logNotInBuild("createProbes", "probe sets");
    return nullptr;
}

void CKeSceneManager::setActiveProbes(IKeProbes* probes)
{
    // The shared reference keeps the set alive while it is active; setting another one lets it go.
    activeProbes_ = KeIrrPtr<IKeProbes>::share(probes);
}

bool CKeSceneManager::processMeshVertices(scene::IMesh*)
{
    logNotInBuild("processMeshVertices", "point clouds");
    return false;
}
