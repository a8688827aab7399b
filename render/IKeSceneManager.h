// The engine's companion to Irrlicht's scene manager: it makes the engine's
// own node kinds and the node and light extensions, and holds the scene time
// and the active probe set.
#pragma once

#include "core/KeIrrlicht.h"

class IKeSceneNodeExt;
class CKeLightSceneNodeExt;
class IKeProbes;

class IKeSceneManager : public virtual irr::IReferenceCounted
{
public:
    ~IKeSceneManager() override = default;

    // Loads a mesh file and adds a static, animated or morph mesh node; null
    // (with the reason logged) when the file gives no mesh.
    virtual irr::scene::ISceneNode*
    addMeshSceneNode(const irr::io::path& file, irr::scene::ISceneNode* parent, irr::s32 id) = 0;
    virtual irr::scene::ISceneNode* addMDDMeshSceneNode(const irr::io::path& file,
                                                        const irr::io::path& cacheFile,
                                                        irr::scene::ISceneNode* parent,
                                                        irr::s32 id) = 0;
    virtual irr::scene::ISceneNode* addPointCloudSceneNode(const irr::io::path& meshFile,
                                                           irr::s32 count, irr::u32 flags,
                                                           irr::scene::ISceneNode* parent,
                                                           irr::s32 id) = 0;
    virtual irr::scene::ISceneNode* addParticleSystemSceneNode(irr::scene::ISceneNode* parent,
                                                               irr::s32 id) = 0;
    // A copy beside the original, with a copy of its extension; null when
    // the copy cannot carry the extension.
    virtual irr::scene::ISceneNode* cloneSceneNode(irr::scene::ISceneNode* node) = 0;
    // The node's extension, created and attached when it has none. The node
    // owns it.
    virtual IKeSceneNodeExt* getNodeExt(irr::scene::ISceneNode* node) = 0;
    virtual CKeLightSceneNodeExt* getLightExt(irr::scene::ISceneNode* lightNode) = 0;
    virtual void setSceneTime(irr::s32 milliseconds) = 0;
    virtual irr::s32 getSceneTime() const = 0;
    virtual IKeProbes* createProbes(const char* name) = 0;
    // Holds the new set (none allowed) and lets the previous one go.
    virtual void setActiveProbes(IKeProbes* probes) = 0;
    virtual IKeProbes* getActiveProbes() const = 0;
    virtual bool processMeshVertices(irr::scene::IMesh* mesh) = 0;
};
