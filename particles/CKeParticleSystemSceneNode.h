// The scene node that owns one emitter: each frame it hands the emitter its
// world transform and the camera position, advances it, and draws its
// particles as camera-facing sprites, all of them with one upload and a few
// instanced draw calls. The sprite corners are spread by the vertex shader;
// the CPU only copies each particle's 36-byte record.
//
// How sprites look is the node's HyperVoxels surface (colour, size,
// rotation, gradients, blending, clip image), held by the node's extension
// at material 0. With an effect set there (the engine's "Particle.dae" or a
// script's) the sprites are drawn by that effect, which reads the surface
// through its binds; without one, by a built-in sprite shader that reads
// the same surface.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "effects/CKeSurfaceLightwaveHV.h"
#include "particles/CKeFxEmitter.h"

#include <span>
#include <vector>

class CKeEffect;
class IKeSceneNodeExt;
class IKeVideoDriverExt;

// Keys a gradient takes from its caller; a closing key follows them.
constexpr size_t KE_GRADIENT_MAX_KEYS = 8;
// The first eight keys and a closing key 100 past the last with its value.
std::vector<SKeGradientKey> keGradientWithClosingKey(std::span<const SKeGradientKey> keys);

// Particles one draw shows at most (the oldest first).
constexpr uint32_t KE_PARTICLE_DRAW_LIMIT = 65536;
// Name of the default sprite image; made in code when no file has it.
constexpr const char* KE_DEFAULT_PARTICLE_IMAGE = "KeDefaultParticle.png";
// The engine's sprite effect, built for each emitter's surface.
constexpr const char* KE_PARTICLE_EFFECT_FILE = "Particle.dae";

class CKeParticleSystemSceneNode : public irr::scene::ISceneNode
{
public:
    // `driverExt` draws the sprites (null, or the null driver's: nothing is
    // drawn, the emitter still runs).
    CKeParticleSystemSceneNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager,
                               irr::s32 id, KeIrrPtr<CKeFxEmitter> emitter,
                               IKeVideoDriverExt* driverExt);

    void OnRegisterSceneNode() override;
    void OnAnimate(irr::u32 timeMs) override;
    void render() override;
    void setVisible(bool visible) override;
    const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override { return box_; }
    irr::u32 getMaterialCount() const override { return 1; }
    irr::video::SMaterial& getMaterial(irr::u32 i) override;
    irr::scene::ESCENE_NODE_TYPE getType() const override
    {
        return irr::scene::ESNT_PARTICLE_SYSTEM;
    }

    CKeFxEmitter* getEmitter() const { return emitter_.get(); }
    CKeSurfaceLightwaveHV* getSurface() const { return surface_.get(); }
    // The extension that holds the surface and the effect (an animator of
    // the node, made with it); null once someone removed it.
    IKeSceneNodeExt* getNodeExt() const;
    // Additive sprites (light adds up) or alpha-blended ones.
    void setAdditive(bool additive);
    bool isAdditive() const { return surface_->getBlendMode() == int(EKeSpriteBlend::Add); }
    // The surface's blend mode (EKeSpriteBlend; other values blend as alpha).
    void setBlendMode(int mode);
    void setSpriteColor(const irr::video::SColorf& color);
    irr::video::SColorf getSpriteColor() const;
    void setSpriteSize(float size) { surface_->setSize(size); }
    float getSpriteSize() const { return surface_->getParticleShading().size; }
    // Radians, turning the sprite in the view plane.
    void setSpriteRotation(float radians) { surface_->setRotation(radians); }
    float getSpriteRotation() const { return surface_->getParticleShading().rotation; }
    // The sprite image (the surface's clip image).
    void setImage(irr::video::ITexture* texture);
    void setColorGradient(std::span<const SKeGradientKey> keys);
    void setSizeGradient(std::span<const SKeGradientKey> keys);
    const std::vector<SKeGradientKey>& getColorGradient() const { return colorKeys_; }
    const std::vector<SKeGradientKey>& getSizeGradient() const { return sizeKeys_; }
    // Shows the mesh's points instead of simulating: every frame the
    // emitter holds one particle per vertex, where the node puts it. Null
    // goes back to simulating.
    void setStaticMesh(irr::scene::IMesh* mesh);
    bool isStatic() const { return staticMesh_.get() != nullptr; }
    // Draw calls of the last render (0 when nothing was drawn).
    int getLastDrawCalls() const { return lastDrawCalls_; }

private:
    // The built-in sprite program for the surface's blend mode, unless an
    // effect draws the sprites.
    void useBuiltInMaterial();
    // The effect the extension draws the sprites with, null for none.
    CKeEffect* spriteEffect() const;
    // Hands the effect the emitter's clock for this draw.
    void prepareEffect(CKeEffect& effect);

    KeIrrPtr<CKeFxEmitter> emitter_;
    KeIrrPtr<irr::scene::IMesh> staticMesh_;
    IKeVideoDriverExt* driverExt_;
    KeIrrPtr<CKeSurfaceLightwaveHV> surface_;
    irr::video::SMaterial material_;
    irr::core::aabbox3d<irr::f32> box_;
    std::vector<float> records_;
    std::vector<SKeGradientKey> colorKeys_, sizeKeys_;
    float nowSeconds_ = 0.f;
    int lastDrawCalls_ = 0;
};

// The material types of the sprite shader (alpha-blended and additive) on
// this driver, made on first use; -1 when the driver has no shaders.
irr::s32 keParticleMaterialType(irr::video::IVideoDriver* driver, bool additive);
// The default sprite image: a soft round spot, white, alpha falling off to
// the rim. The driver's texture of that name, made on first use.
irr::video::ITexture* keDefaultParticleTexture(irr::video::IVideoDriver* driver);
// The pixels of that image (side x side, ARGB), for the file and for tests.
std::vector<uint32_t> keDefaultParticlePixels(int side);
