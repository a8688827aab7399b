// Volumetric lights: the glow of the air inside a spot light's cone or
// around a point light, added over the frame's colour for every light whose
// settings ask for it, shadowed by the map the light pass gave the light.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "effects/CKeEffect.h"
#include "render/CKeRenderLightPass.h"
#include "render/IKeSceneDrawList.h"

#include <array>
#include <string>
#include <vector>

class CKeEffectManager;

class CKeRenderLightVolumetric final : public irr::IReferenceCounted
{
public:
    static constexpr int kQualities = 4;

    explicit CKeRenderLightVolumetric(irr::IrrlichtDevice* device);

    bool init(CKeEffectManager* effects, const std::string& spotFile, const std::string& pointFile);
    // Adds every volumetric light into target (null: the one set), without
    // clearing. The number of lights drawn.
    irr::u32 render(irr::video::ITexture* target, const IKeSceneDrawList::NodeArray& lights,
                    const std::vector<SKeShadowTexBind>& pool, bool mirrored);
    bool renderOneLight(irr::scene::ILightSceneNode* light,
                        const std::vector<SKeShadowTexBind>& pool);

    // The spot variant for the shadow and projection switches and a quality
    // of 0 to 3.
    static int spotVariant(bool shadow, bool projectionImage, int quality);

private:
    bool renderPoint(irr::scene::ILightSceneNode* light);
    bool renderSpot(irr::scene::ILightSceneNode* light, irr::video::ITexture* shadowMap);
    void drawFullScreen(CKeEffect& effect);
    void setCommon(CKeEffect& effect, irr::scene::ILightSceneNode* light);

    irr::IrrlichtDevice* device_;
    std::array<KeIrrPtr<CKeEffect>, 4 * kQualities> spot_;
    std::array<KeIrrPtr<CKeEffect>, kQualities> point_;
    irr::core::matrix4 view_;
    irr::core::matrix4 viewInverse_;
    irr::f32 viewRay_[2] = {1.0f, 1.0f};
    irr::core::vector3df cameraPosition_;
    irr::f32 cameraNear_ = 1.0f;
    irr::f32 cameraFar_ = 1000.0f;
};
