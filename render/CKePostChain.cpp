/*
 * Runs a list of post effects over an image, swapping two textures so that an effect reads what
 * the one before it drew. setEffects() fills the list; apply() runs the effects whose technique
 * annotation fits the requested stage. Callers go on from the texture apply() returns, which need
 * not be destination.
 */
#include "render/CKePostChain.h"

#include "core/KeLog.h"
#include "render/IKeRenderServices.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <utility>

using namespace irr;

namespace
{
const std::string* techniqueAnnotation(const CKeEffect& effect, const char* name)
{
    // Only the first technique is looked at; an effect without techniques counts as having no
    // annotation.
    const CKeEffectDef& definition = effect.definition();
    if (definition.techniques.empty())
        return nullptr;
    return keFindFxAnnotation(definition.techniques.front().annotations, name);
}
} // namespace

CKePostChain::CKePostChain(KeIrrPtr<CKePostEffect> drawer, IKeVideoDriverExt* driverExt)
    : drawer_(std::move(drawer)), driverExt_(driverExt)
{
}

void CKePostChain::setEffects(const std::vector<CKeEffect*>& effects)
{
    // The new list is complete before the old one is released, so an effect in both keeps a
    // reference throughout.
    std::vector<KeIrrPtr<CKeEffect>> next;
    next.reserve(effects.size());
    for (CKeEffect* effect : effects)
        if (effect)
            next.push_back(KeIrrPtr<CKeEffect>::share(effect));
    effects_ = std::move(next);
}

std::string CKePostChain::stageOf(const CKeEffect& effect)
{
    const std::string* stage = techniqueAnnotation(effect, "render");
    return stage ? *stage : std::string();
}

std::string CKePostChain::renderTargetOf(const CKeEffect& effect)
{
    const std::string* target = techniqueAnnotation(effect, "rendertarget");
    return target ? *target : std::string();
}

video::ITexture* CKePostChain::apply(video::IVideoDriver* driver, IKeRenderServices* services,
                                     video::ITexture* destination, video::ITexture* source,
                                     video::ITexture* alternate, const char* tag, bool forceCopy,
                                     bool glowAvailable)
{
    (void)driver;
    if (effects_.empty())
        return source;
    // The back buffer cannot be read back as the next shader's input.
    video::ITexture* partner = destination && destination != source ? destination : alternate;
    if (!partner || !drawer_ || !driverExt_)
    {
        keLog(KE_LOG_ERROR, "CKePostChain: cannot set second flipflop texture");
        return source;
    }
    const std::string_view stage = tag ? tag : "";
    video::ITexture* input = source;
    for (const KeIrrPtr<CKeEffect>& effect : effects_)
    {
        const std::string own = stageOf(*effect);
        // Without a tag only effects that name no stage run; with one, the stage must match it,
        // ignoring case.
        if (stage.empty() ? !own.empty() : !keFxEqualsNoCase(own, stage))
            continue;
        if (effect->getParameterIndex("GlowRTT") >= 0)
        {
            video::ITexture* glow = driverExt_->findTexture("HalfScreen[1]");
            // An effect that reads the glow is left out when there is none, and the image passes
            // on unchanged.
            if (!glowAvailable || !glow)
                continue;
            SKeFxSampler sampler;
            sampler.wrapU = sampler.wrapV = video::ETC_CLAMP_TO_EDGE;
            effect->setTextureByName("GlowRTT", glow, sampler.flags());
        }
        const std::string named = renderTargetOf(*effect);
        video::ITexture* output = named.empty() ? nullptr : driverExt_->findTexture(named.c_str());
        if (!output)
            output = partner;
        if (!drawer_->renderWith(*effect, output, {input}))
            continue;
        // An effect with its own target leaves input as it is. After the first swap source becomes
        // the spare texture, so a second effect draws over it.
        if (output == partner)
            std::swap(input, partner);
    }

    if (destination && input == destination)
        return destination;
    // The result lies in another texture here, so it is copied when destination is the back
    // buffer, is source itself, or the caller insists.
    if (!destination || destination == source || forceCopy)
    {
        if (!services || !drawer_->setTarget(destination) || !services->copyTexture(input))
            keLog(KE_LOG_ERROR, "CKePostChain: cannot copy the result into the destination");
        return destination;
    }
    drawer_->setTarget(input);
    return input;
}
