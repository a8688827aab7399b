// The engine's record of a mesh node: per material the effect, technique
// and pass that draw it and the surface that describes it; the shadow
// option, the selection mask and the reflection cube maps. It rides on the
// node as an animator of its own type so it lives and dies with the node;
// animating it does nothing.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"

#include <cstdint>
#include <vector>

class IKeSurface;
class CKeEffect;
struct SKeSurfaceNodeFacts;

constexpr irr::s32 KE_NODE_EXT_ANIMATOR_TYPE = 4321;
constexpr irr::s32 KE_LIGHT_EXT_ANIMATOR_TYPE = 4322;

enum KeTangentMode : int
{
    KE_TANGENTS_AUTOMATIC = 0,
    KE_TANGENTS_NEVER = 1,
    KE_TANGENTS_ALWAYS = 2,
};

// One material's drawing settings, kept while a renderer draws with others.
struct SKeNodeExtSavedEffect
{
    CKeEffect* effect = nullptr;
    KeIrrPtr<irr::IReferenceCounted> held; // the list's reference to the effect
    int technique = 0;
    int pass = 0;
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
    // Draws the material with a pass of the effect (held while set). False,
    // with everything left as it was, when the pass does not exist.
    virtual bool setEffect(irr::u32 material, CKeEffect* effect, int technique, int pass) = 0;
    // False, with everything left as it was, when the effect has no such pass.
    virtual bool setTechniquePass(irr::u32 material, int technique, int pass) = 0;
    // Back to the node's own material type.
    virtual void clearEffect(irr::u32 material) = 0;
    virtual CKeEffect* getEffect(irr::u32 material) const = 0;
    virtual int getTechnique(irr::u32 material) const = 0;
    virtual int getPass(irr::u32 material) const = 0;

    // Renderers switch techniques for a pass of theirs and switch back.
    // The list holds a reference to each effect while it keeps it.
    virtual void saveEffects(std::vector<SKeNodeExtSavedEffect>& list) const = 0;
    virtual void restoreEffects(const std::vector<SKeNodeExtSavedEffect>& list) = 0;
    // Every material whose effect has the technique of the lookup index
    // draws with its first pass; the others keep theirs. The number switched.
    virtual irr::u32 setTechniqueForLookup(int lookupIndex) = 0;

    virtual void setCastShadow(bool cast) = 0;
    virtual bool getCastShadow() const = 0;
    virtual void setSelectionMask(uint32_t mask) = 0;
    virtual uint32_t getSelectionMask() const = 0;
    virtual void setTangentMode(KeTangentMode mode) = 0;
    virtual KeTangentMode getTangentMode() const = 0;

    // Mesh facts the effect variants depend on.
    virtual bool needTangents() const = 0;
    virtual bool hasSecondTexCoords() const = 0;
    virtual bool getBufferInfo(irr::u32 buffer, bool& tangents, bool& secondSet) const = 0;
    // Which textures of a material's surface read the second coordinate set
    // (EKeSecondSetFlag bits).
    virtual void setSecondSetFlags(irr::u32 material, uint32_t flags) = 0;
    virtual uint32_t getSecondSetFlags(irr::u32 material) const = 0;
    // What a material's surface is told about this node.
    virtual SKeSurfaceNodeFacts getSurfaceFacts(irr::u32 material) const = 0;

    // Gives the node a tangent mesh when its surfaces or effects need one,
    // then brings every material in step; false when the mesh failed.
    virtual bool prepare() = 0;

    // Reflection cube maps (not held: the cube-map table owns them) and
    // box-projected reflection.
    virtual void setCubeMap(irr::video::ITexture* cubeMap) = 0;
    virtual irr::video::ITexture* getCubeMap() const = 0;
    virtual void setCubeMap2(irr::video::ITexture* cubeMap) = 0;
    virtual irr::video::ITexture* getCubeMap2() const = 0;
    virtual void setCubeMapBlend(irr::f32 factor) = 0;
    virtual irr::f32 getCubeMapBlend() const = 0;
    virtual void setCubeMapBoxOn(bool on) = 0;
    virtual bool getCubeMapBoxOn() const = 0;
    virtual void setCubeMapBox(const irr::core::vector3df& position,
                               const irr::core::vector3df& scale) = 0;
    virtual void getCubeMapBox(irr::core::vector3df& position,
                               irr::core::vector3df& scale) const = 0;

    // The node's world matrix of the frame before.
    virtual void setPreviousWorld(const irr::core::matrix4& world) = 0;
    virtual const irr::core::matrix4& getPreviousWorld() const = 0;

    irr::scene::ESCENE_NODE_ANIMATOR_TYPE getType() const override
    {
        return irr::scene::ESCENE_NODE_ANIMATOR_TYPE(KE_NODE_EXT_ANIMATOR_TYPE);
    }
};

// The extension a node carries, or null; never creates one.
IKeSceneNodeExt* keFindNodeExt(const irr::scene::ISceneNode* node);
