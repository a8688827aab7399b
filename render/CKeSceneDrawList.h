// The draw list as a scene manager of its own: collect() moves the real
// root's children under the list's root for one registration, so the nodes'
// register calls land here, then gives them back and sorts the lists.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/CKeInertSceneManager.h"
#include "render/IKeSceneDrawList.h"

#include <vector>

class CKeSceneDrawList final : public IKeSceneDrawList, public CKeInertSceneManager
{
public:
    explicit CKeSceneDrawList(irr::IrrlichtDevice* device);
    ~CKeSceneDrawList() override;

    void collect() override;
    void getLights(NodeArray& out) override;
    void getSolidNodes(NodeArray& out) override;
    void getTransparentNodes(NodeArray& out) override;
    void getTransparentEffectNodes(NodeArray& out) override;
    void getVisibleNodes(NodeArray& out) override;
    void getShadowCasters(NodeArray& out) override;
    void filterShadowCasters(NodeArray& out, const NodeArray& nodes) override;
    void clear() override;

    // What scene nodes ask of their manager while they register.
    irr::u32 registerNodeForRendering(irr::scene::ISceneNode* node,
                                      irr::scene::E_SCENE_NODE_RENDER_PASS pass) override;
    bool isCulled(const irr::scene::ISceneNode* node) const override;
    irr::scene::ICameraSceneNode* getActiveCamera() const override { return nullptr; }
    irr::video::IVideoDriver* getVideoDriver() override { return driver_; }

    // The other lists, for the renderers that need them and for tests.
    void getCameras(NodeArray& out) const;
    void getShadows(NodeArray& out) const;
    void getSkyBoxes(NodeArray& out) const;
    const irr::core::vector3df& getCameraPosition() const { return cameraPosition_; }

    struct SolidEntry
    {
        irr::scene::ISceneNode* node;
        const void* textureKey;
    };
    struct DistanceEntry
    {
        irr::scene::ISceneNode* node;
        irr::f32 distance;
    };

private:
    void resetDriverState();
    void animateTopLevelNodes();
    void takeCameraPosition();
    void emptyLists();
    void sortLists();
    bool hasTransparentMaterial(irr::scene::ISceneNode* node) const;
    void addSolid(irr::scene::ISceneNode* node);
    void addByDistance(std::vector<DistanceEntry>& list, irr::scene::ISceneNode* node);
    irr::f32 squaredDistance(const irr::scene::ISceneNode* node) const;

    irr::IrrlichtDevice* device_;
    irr::video::IVideoDriver* driver_;
    KeIrrPtr<irr::scene::ISceneNode> root_;
    std::vector<KeIrrPtr<irr::scene::ISceneNode>> topLevel_;
    irr::core::vector3df cameraPosition_;

    std::vector<irr::scene::ISceneNode*> cameras_;
    std::vector<irr::scene::ISceneNode*> lights_;
    std::vector<irr::scene::ISceneNode*> shadows_;
    std::vector<irr::scene::ISceneNode*> skyBoxes_;
    std::vector<SolidEntry> solid_;
    std::vector<DistanceEntry> transparent_;
    std::vector<DistanceEntry> transparentEffects_;
};
