// The engine's record of a mesh node: per-material surfaces (and later
// effects), the shadow option, the selection mask and the reflection box.
// It rides on the node as an animator of its own type so it lives and dies
// with the node; animating it does nothing.
#pragma once

#include "core/KeIrrlicht.h"

#include <cstdint>

class IKeSurface;

constexpr irr::s32 KE_NODE_EXT_ANIMATOR_TYPE = 4321;
constexpr irr::s32 KE_LIGHT_EXT_ANIMATOR_TYPE = 4322;

enum KeTangentMode : int
{
    KE_TANGENTS_AUTOMATIC = 0,
    KE_TANGENTS_NEVER = 1,
    KE_TANGENTS_ALWAYS = 2,
};

class IKeSceneNodeExt : public irr::scene::ISceneNodeAnimator
{
public:
    ~IKeSceneNodeExt() override = default;

    virtual irr::scene::ISceneNode* getNode() const = 0;
    virtual irr::u32 getMaterialCount() const = 0;

    // Per-material operations ignore an index past the material count.
    virtual void setSurface(irr::u32 material, IKeSurface* surface) = 0;
    virtual IKeSurface* getSurface(irr::u32 material) const = 0;

    virtual void setCastShadow(bool cast) = 0;
    virtual bool getCastShadow() const = 0;
    virtual void setSelectionMask(uint32_t mask) = 0;
    virtual uint32_t getSelectionMask() const = 0;
    virtual void setTangentMode(KeTangentMode mode) = 0;
    virtual KeTangentMode getTangentMode() const = 0;

    // Mesh facts the effect variants depend on.
    virtual bool hasSecondTexCoords() const = 0;
    virtual bool getBufferInfo(irr::u32 buffer, bool& tangents, bool& secondSet) const = 0;

    // Box-projected reflection.
    virtual void setCubeMapBlend(irr::f32 factor) = 0;
    virtual irr::f32 getCubeMapBlend() const = 0;
    virtual void setCubeMapBoxOn(bool on) = 0;
    virtual bool getCubeMapBoxOn() const = 0;
    virtual void setCubeMapBox(const irr::core::vector3df& position,
                               const irr::core::vector3df& scale) = 0;
    virtual void getCubeMapBox(irr::core::vector3df& position,
                               irr::core::vector3df& scale) const = 0;

    irr::scene::ESCENE_NODE_ANIMATOR_TYPE getType() const override
    {
        return irr::scene::ESCENE_NODE_ANIMATOR_TYPE(KE_NODE_EXT_ANIMATOR_TYPE);
    }
};

// The extension a node carries, or null; never creates one.
IKeSceneNodeExt* keFindNodeExt(const irr::scene::ISceneNode* node);
