/*
 * Draws the source over the destination with the held effect, or returns false when either is
 * missing.
 */
#include "render/CKePostCompose.h"

using namespace irr;

CKePostCompose::CKePostCompose(KeIrrPtr<CKePostEffect> effect) : effect_(std::move(effect)) {}

bool CKePostCompose::compose(video::IVideoDriver* driver, video::ITexture* destination,
                             video::ITexture* source, float intensity)
{
    (void)driver;
    CKeEffect* effect = effect_ ? effect_->getEffect() : nullptr;
    if (!effect || !source)
        return false;
    // The value stays on the effect between draws, so each call sets its own first.
    effect->setFloatByName("Intensity", intensity);
    return effect_->render(destination, {source});
}
