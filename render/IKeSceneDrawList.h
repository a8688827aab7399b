// The engine's registration half of a frame: it files every visible node of
// a scene into sorted lists that the renderers draw with their own effects.
// Node pointers in the lists are not grabbed; they are valid until the scene
// changes or the next collect.
#pragma once

#include "core/KeIrrlicht.h"

class IKeSceneDrawList : public virtual irr::IReferenceCounted
{
public:
    using NodeArray = irr::core::array<irr::scene::ISceneNode*>;

    ~IKeSceneDrawList() override = default;

    // Rebuilds every list from the real scene.
    virtual void collect() = 0;
    // Each query clears the caller's array first.
    virtual void getLights(NodeArray& out) = 0;
    virtual void getSolidNodes(NodeArray& out) = 0;
    virtual void getTransparentNodes(NodeArray& out) = 0;
    virtual void getTransparentEffectNodes(NodeArray& out) = 0;
    // Every visible node of the real scene that is neither a light nor a
    // camera.
    virtual void getVisibleNodes(NodeArray& out) = 0;
    // The same walk, keeping nodes whose extension casts shadows.
    virtual void getShadowCasters(NodeArray& out) = 0;
    virtual void filterShadowCasters(NodeArray& out, const NodeArray& nodes) = 0;
    // Releases the storage of every list.
    virtual void clear() = 0;
};
