// Adds lights into the light buffer. Each light is one draw of a variant of
// the light-pass effect (kind x shadow level) over the pixels it can reach:
// a point light as a sphere, a spot light as a cone, when the camera is
// outside them (their near faces, where nothing hides them), otherwise (and
// for directional lights always) a quad over the whole target. When the
// bound depth buffer holds the frame's geometry, the camera's inside of a
// volume draws its far faces where something lies in front of them, and
// the whole-target quad only where the geometry pass drew. The geometry
// targets tell the effect where the lit surfaces are.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "effects/CKeEffect.h"

#include <array>
#include <optional>
#include <string>

class CKeEffectManager;
class IKeVideoDriverExt;

// The lights drawn since beginFrame, by how they were drawn.
struct SKeLightBufferCounts
{
    irr::u32 fullScreen = 0;
    irr::u32 spheres = 0;
    irr::u32 cones = 0;
    irr::u32 shadowed = 0;
    // Volumes drawn by their far faces, the camera being inside them.
    irr::u32 fromInside = 0;
    irr::u32 projected = 0; // spot lights coloured by their projected image
};

class CKeRenderLightBuffer final : public irr::IReferenceCounted
{
public:
    static constexpr int kVariantCount = 24;
    static constexpr int kShadowLevels = 8;

    // Neither is owned; the extension sets border colours and culling.
    CKeRenderLightBuffer(irr::IrrlichtDevice* device, IKeVideoDriverExt* driverExt);

    // Builds the meshes and every variant of the light-pass file.
    bool init(CKeEffectManager* effects, const std::string& lightPassFile);
    // Takes the camera's view for the frame's lights.
    void beginFrame(irr::scene::ICameraSceneNode* camera, bool mirrored);
    // Adds one light into target (null: the target already set), without
    // clearing. A shadow map (may be null) shadows spot and directional
    // lights with its view-projection and far value.
    bool renderLight(irr::video::ITexture* target, irr::scene::ILightSceneNode* light,
                     irr::video::ITexture* shadowMap, const irr::core::matrix4& shadowViewProj,
                     irr::f32 shadowNear, irr::f32 shadowFar);
    // Draws every light volume a second time in wireframe.
    void setDebug(bool debug) { debug_ = debug; }
    // Whether the depth buffer bound with the light target is the one the
    // geometry pass drew (cleared to the far plane first): lights then skip
    // the pixels they cannot reach by depth alone.
    void setDepthBounded(bool bounded) { depthBounded_ = bounded; }
    // The global shadow epsilon (units of 0.00001) replacing the lights' own.
    void setShadowEpsilonOverride(std::optional<irr::f32> epsilon) { epsilonOverride_ = epsilon; }

    const SKeLightBufferCounts& counts() const { return counts_; }
    const irr::core::matrix4& viewMatrix() const { return view_; }
    CKeEffect* variant(int index) const;

    // The variant for a light kind (0 directional, 1 point, 2 spot) and a
    // shadow level (0 none, 1-7 softer and softer); -1 for a kind without it.
    static int variantIndex(int kind, int shadowLevel);
    // The shadow level a shadowed light's fuzz asks for (1-7).
    static int shadowLevel(irr::f32 fuzz);

private:
    // Unbinds the shadow map and projected image after a light's draw; true.
    bool finishLight(CKeEffect& effect, bool shadowed, bool projected);
    void drawFullScreen(CKeEffect& effect);
    void drawSphereVolume(CKeEffect& effect, const irr::core::vector3df& centre, irr::f32 radius,
                          bool inside);
    void drawConeVolume(CKeEffect& effect, const irr::core::vector3df& apex,
                        const irr::core::vector3df& direction, irr::f32 length,
                        irr::f32 baseRadius, bool inside);
    void drawVolume(CKeEffect& effect, irr::scene::IMeshBuffer& mesh,
                    const irr::core::matrix4& world, bool inside);
    // The cone volume's world transformation, and its apex and base corners.
    static irr::core::matrix4 conePlacement(const irr::core::vector3df& apex,
                                            const irr::core::vector3df& direction,
                                            irr::f32 length, irr::f32 baseRadius);
    static std::array<irr::core::vector3df, 5> coneCorners(const irr::core::vector3df& apex,
                                                           const irr::core::vector3df& direction,
                                                           irr::f32 length, irr::f32 baseRadius);
    // Whether every point lies between the camera's near and far planes
    // (their hull then too, and the camera outside it).
    bool betweenClipPlanes(const std::array<irr::core::vector3df, 5>& points) const;
    // Whether a volume within `radius` of `centre` lies wholly before the
    // camera's far plane, so its far faces are never clipped away.
    bool beforeFarPlane(const irr::core::vector3df& centre, irr::f32 radius) const;
    void setLightParameters(CKeEffect& effect, irr::scene::ILightSceneNode* light);
    void setShadowParameters(CKeEffect& effect, irr::scene::ILightSceneNode* light,
                             irr::video::ITexture* shadowMap,
                             const irr::core::matrix4& shadowViewProj, irr::f32 shadowFar);
    // A spot light's projected image, through its shadow view-projection
    // (null: the light's shadow view); false when it has none.
    bool setProjectionImage(CKeEffect& effect, irr::scene::ILightSceneNode* light,
                            const irr::core::matrix4* shadowViewProj);

    irr::IrrlichtDevice* device_;
    IKeVideoDriverExt* driverExt_;
    KeIrrPtr<irr::scene::IMeshBuffer> sphere_;
    KeIrrPtr<irr::scene::IMeshBuffer> cone_;
    std::array<KeIrrPtr<CKeEffect>, kVariantCount> variants_;
    irr::core::matrix4 view_;
    irr::core::matrix4 viewInverse_;
    irr::core::matrix4 viewRotation_;
    irr::core::vector3df cameraPosition_;
    irr::f32 cameraNear_ = 1.0f;
    irr::f32 cameraFar_ = 3000.0f;
    irr::f32 viewRay_[2] = {1.0f, 1.0f};
    bool mirrored_ = false;
    bool debug_ = false;
    bool depthBounded_ = false;
    std::optional<irr::f32> epsilonOverride_;
    SKeLightBufferCounts counts_;
};
