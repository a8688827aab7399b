// The scene-manager extension over one device. Node kinds whose engine code
// is not part of this build (point caches, point clouds, particles, morph
// meshes, cube maps, probe sets) are refused with a logged reason.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/IKeProbes.h"
#include "render/IKeSceneManager.h"

#include <string>

class IKeManager;

class CKeSceneManager final : public IKeSceneManager
{
public:
    CKeSceneManager(irr::IrrlichtDevice* device, IKeManager* manager);

    irr::scene::ISceneNode* addMeshSceneNode(const irr::io::path& file,
                                             irr::scene::ISceneNode* parent, irr::s32 id) override;
    irr::scene::ISceneNode* addMDDMeshSceneNode(const irr::io::path& file,
                                                const irr::io::path& cacheFile,
                                                irr::scene::ISceneNode* parent,
                                                irr::s32 id) override;
    irr::scene::ISceneNode* addPointCloudSceneNode(const irr::io::path& meshFile, irr::s32 count,
                                                   irr::u32 flags, irr::scene::ISceneNode* parent,
                                                   irr::s32 id) override;
    irr::scene::ISceneNode* addParticleSystemSceneNode(irr::scene::ISceneNode* parent,
                                                       irr::s32 id) override;
    irr::scene::ISceneNode* cloneSceneNode(irr::scene::ISceneNode* node) override;
    IKeSceneNodeExt* getNodeExt(irr::scene::ISceneNode* node) override;
    CKeLightSceneNodeExt* getLightExt(irr::scene::ISceneNode* lightNode) override;
    void setSceneTime(irr::s32 milliseconds) override { sceneTime_ = milliseconds; }
    irr::s32 getSceneTime() const override { return sceneTime_; }
    IKeProbes* createProbes(const char* name) override;
    void setActiveProbes(IKeProbes* probes) override;
    IKeProbes* getActiveProbes() const override { return activeProbes_.get(); }
    bool processMeshVertices(irr::scene::IMesh* mesh) override;

    IKeManager* getManager() const { return manager_; }

private:
    bool hasMorphCompanion(const std::string& file) const;

    irr::IrrlichtDevice* device_;
    IKeManager* manager_;
    irr::s32 sceneTime_ = 0;
    KeIrrPtr<IKeProbes> activeProbes_;
};

// The path of a file that travels with another: its extension (after the
// last dot of the file name, never of a folder) replaced by `extension`,
// which starts with its dot. A name without extension gets it appended.
std::string keCompanionPath(const std::string& path, const std::string& extension);
// "base.ext" becomes "base.morph<n>.ext".
std::string keMorphTargetPath(const std::string& path, int index);
