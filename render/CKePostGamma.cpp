/*
 * Draws source into destination with the held effect, returning false without drawing when effect
 * or source is missing.
 */
#include "render/CKePostGamma.h"

using namespace irr;

CKePostGamma::CKePostGamma(KeIrrPtr<CKePostEffect> effect) : effect_(std::move(effect)) {}

bool CKePostGamma::render(video::IVideoDriver* driver, video::ITexture* destination,
                          video::ITexture* source)
{
    (void)driver;
    return effect_ && source && effect_->render(destination, {source});
}
