// What a light carries beyond Irrlicht's light data: intensity, falloff,
// shadow, projection and volumetric settings for the light pre-pass. It rides
// on the light node as an animator of its own type; animating it does
// nothing.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/IKeSceneNodeExt.h"

struct SKeLightSettings
{
    irr::s32 falloff = 1;
    irr::f32 intensity = 1.0f;
    irr::video::SColorf shadowColor{0.0f, 0.0f, 0.0f, 1.0f};
    irr::s32 shadowMapSize = 512;
    irr::f32 shadowEpsilon = 5.0f;
    irr::f32 shadowFuzz = 0.0f;
    bool directionalBoxFixed = false;
    irr::f32 directionalDistance = 1.0f;
    irr::f32 directionalWidth = 30.0f;
    irr::f32 directionalHeight = 30.0f;
    bool volumetric = false;
    irr::f32 volumetricPower = 1.0f;
    bool volumetricColorOverride = false;
    irr::video::SColorf volumetricColor{1.0f, 1.0f, 1.0f, 1.0f};
    irr::f32 coneBase = 0.0f;
    bool intensityClampOverride = false;
    irr::f32 intensityClamp = 1.0f;
    irr::s32 volumetricQuality = 0;
};

class CKeLightSceneNodeExt final : public irr::scene::ISceneNodeAnimator
{
public:
    CKeLightSceneNodeExt() = default;

    void animateNode(irr::scene::ISceneNode*, irr::u32) override {}
    irr::scene::ISceneNodeAnimator* createClone(irr::scene::ISceneNode* node,
                                                irr::scene::ISceneManager* manager) override;
    irr::scene::ESCENE_NODE_ANIMATOR_TYPE getType() const override
    {
        return irr::scene::ESCENE_NODE_ANIMATOR_TYPE(KE_LIGHT_EXT_ANIMATOR_TYPE);
    }

    SKeLightSettings& settings() { return settings_; }
    const SKeLightSettings& settings() const { return settings_; }

    void setProjectionImage(irr::video::ITexture* texture);
    irr::video::ITexture* getProjectionImage() const { return projectionImage_.get(); }

    // The radius the light reaches, from its Irrlicht radius and the falloff
    // mode.
    irr::f32 effectiveRadius(irr::f32 radius) const;

private:
    SKeLightSettings settings_;
    KeIrrPtr<irr::video::ITexture> projectionImage_;
};

// The extension a light carries, or null; never creates one.
CKeLightSceneNodeExt* keFindLightExt(const irr::scene::ISceneNode* node);
