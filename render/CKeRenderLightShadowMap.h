// Renders a light's shadow map: the casters inside the light's frustum
// drawn with their material's own shadow technique, or with the engine's
// shadow-depth effect, into an R32F target cleared to white (farthest).
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "effects/CKeEffect.h"
#include "render/IKeSceneDrawList.h"

#include <set>
#include <string>

class CKeEffectManager;
class IKeVideoDriverExt;

class CKeRenderLightShadowMap final : public irr::IReferenceCounted
{
public:
    // Neither is owned.
    CKeRenderLightShadowMap(irr::IrrlichtDevice* device, IKeVideoDriverExt* driverExt);

    bool init(CKeEffectManager* effects, const std::string& shadowDepthFile);
    // Replaces the shadow-depth effect (held).
    void setEffect(CKeEffect* effect);
    // False, with nothing drawn, when no caster lies in the light's frustum
    // (or the light casts no shadow maps: point lights). Otherwise the
    // light's projection times view, and its near and far values.
    bool renderShadowMap(irr::video::ITexture* shadowTexture, irr::scene::ILightSceneNode* light,
                         const IKeSceneDrawList::NodeArray& casters,
                         irr::core::matrix4& outViewProj, irr::f32& outNear, irr::f32& outFar);

private:
    void drawCaster(irr::scene::ISceneNode* node);
    void warnWideSpot(irr::scene::ILightSceneNode* light);

    irr::IrrlichtDevice* device_;
    IKeVideoDriverExt* driverExt_;
    KeIrrPtr<CKeEffect> effect_;
    int shadowTechnique_ = -1; // the lookup index of "shadow"
    // Lights already told that their cone is too wide for a shadow view.
    std::set<const irr::scene::ISceneNode*> warned_;
};
