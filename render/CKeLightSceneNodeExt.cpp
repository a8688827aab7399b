/*
 * Carries extra light settings on a scene node by posing as one of its animators. keFindLightExt()
 * finds the extension again by its animator type; cloning copies the settings and shares the
 * projection image.
 */
#include "render/CKeLightSceneNodeExt.h"

#include <cmath>

using namespace irr;

CKeLightSceneNodeExt* keFindLightExt(const scene::ISceneNode* node)
{
    if (!node)
        return nullptr;
    // The type test is what makes the cast valid, so no other animator may use this type value.
    // The first match wins.
    for (scene::ISceneNodeAnimator* animator : node->getAnimators())
        if (animator->getType() == scene::ESCENE_NODE_ANIMATOR_TYPE(KE_LIGHT_EXT_ANIMATOR_TYPE))
            return static_cast<CKeLightSceneNodeExt*>(animator);
    return nullptr;
}

scene::ISceneNodeAnimator* CKeLightSceneNodeExt::createClone(scene::ISceneNode*,
                                                             scene::ISceneManager*)
{
    auto copy = KeIrrPtr<CKeLightSceneNodeExt>::adopt(new CKeLightSceneNodeExt());
    copy->settings_ = settings_;
    copy->projectionImage_ = projectionImage_;
    // Irrlicht's createClone hands its caller a reference it must drop.
    copy->grab();
    return copy.get();
}

void CKeLightSceneNodeExt::setProjectionImage(video::ITexture* texture)
{
    projectionImage_ = KeIrrPtr<video::ITexture>::share(texture);
}

f32 CKeLightSceneNodeExt::effectiveRadius(f32 radius) const
{
    // A radius of 10 gives 10 for falloff 1, 200 for 4 and 100 for 5. Other values ignore the
    // radius.
    switch (settings_.falloff)
    {
    case 1:
        return radius;
    case 4:
        return radius / 0.05f;
    case 5:
        return std::sqrt(radius * radius / 0.01f);
    default:
        return 10000000.0f;
    }
}
