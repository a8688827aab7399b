/*
 * Sets axis, radius and weight on a blur effect and draws source into destination with it,
 * converting the radius to the source's own scale.
 */
#include "render/CKePostBlur.h"

using namespace irr;

CKePostBlur::CKePostBlur(KeIrrPtr<CKePostEffect> effect, u32 fullWidth)
    : effect_(std::move(effect)), fullWidth_(fullWidth)
{
}

bool CKePostBlur::blur(video::IVideoDriver* driver, video::ITexture* destination,
                       video::ITexture* source, bool horizontal, float radius, float weight)
{
    (void)driver;
    CKeEffect* effect = effect_ ? effect_->getEffect() : nullptr;
    if (!effect || !source)
        return false;
    // With fullWidth_ 1920 and a source 960 wide the scale is 0.5, so a radius of 8 becomes 4
    // texels; a fullWidth_ of 0 leaves radii unscaled.
    const float scale = fullWidth_ > 0 ? static_cast<float>(source->getSize().Width) /
                                             static_cast<float>(fullWidth_)
                                       : 1.f;
    const float direction[2] = {horizontal ? 1.f : 0.f, horizontal ? 0.f : 1.f};
    effect->setFloatsByName("Direction", direction, 2);
    effect->setFloatByName("Radius", radius * scale);
    effect->setFloatByName("Intensity", weight);
    return effect_->render(destination, {source});
}
