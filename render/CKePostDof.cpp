/*
 * Runs depth of field as three chained draws: a circle-of-confusion pass on source and depth, then
 * two blur passes. Both public calls share one routine and differ in the first effect and the
 * radius scale. The routine picks its targets so that no pass reads the texture it writes.
 */
#include "render/CKePostDof.h"

#include "render/IKeRenderServices.h"

#include <numbers>

using namespace irr;

namespace
{
// Sixty degrees in radians, about 1.047; the first blur pass runs at angle 0.
constexpr float kSecondAngle = std::numbers::pi_v<float> / 3.f;
}

CKePostDof::CKePostDof(KeIrrPtr<CKePostEffect> cocArtist, KeIrrPtr<CKePostEffect> cocPhysical,
                       KeIrrPtr<CKePostEffect> blur, IKeRenderServices* services)
    : cocArtist_(std::move(cocArtist)), cocPhysical_(std::move(cocPhysical)),
      blur_(std::move(blur)), services_(services)
{
}

bool CKePostDof::renderPhysical(video::IVideoDriver* driver, video::ITexture* destination,
                                video::ITexture* source, video::ITexture* depth,
                                video::ITexture* work, video::ITexture* spare)
{
    (void)driver;
    return cocPhysical_ && render(*cocPhysical_, destination, source, depth, work, 1.f, spare);
}

bool CKePostDof::renderArtist(video::IVideoDriver* driver, video::ITexture* destination,
                              video::ITexture* source, video::ITexture* depth,
                              video::ITexture* work, float radiusScale, video::ITexture* spare)
{
    (void)driver;
    return cocArtist_ && render(*cocArtist_, destination, source, depth, work, radiusScale, spare);
}

// The depth texture goes into layer 1 of both blur passes. The radius scale comes from the member
// that render() sets, so this must not run before it.
bool CKePostDof::blurPass(video::ITexture* target, video::ITexture* input, video::ITexture* depth,
                          float angle)
{
    CKeEffect* effect = blur_->getEffect();
    effect->setFloatByName("angle", angle);
    effect->setFloatByName("radiusScale", radiusScale_);
    return blur_->render(target, {input, depth});
}

// The target is bound first because copyTexture is given only the texture to read.
bool CKePostDof::copyBack(video::ITexture* target, video::ITexture* result)
{
    return services_ && blur_->setTarget(target) && services_->copyTexture(result);
}

bool CKePostDof::render(CKePostEffect& coc, video::ITexture* destination, video::ITexture* source,
                        video::ITexture* depth, video::ITexture* work, float radiusScale,
                        video::ITexture* spare)
{
    // The work target is written while source or destination is still needed, so it may be neither
    // of them.
    if (!blur_ || !blur_->getEffect() || !coc.getEffect() || !source || !depth || !work ||
        work == source || work == destination)
        return false;
    radiusScale_ = radiusScale;
    if (destination && destination != source)
    {
        // Colour with its circle of confusion goes through the destination
        // and the work target and back: the source is only read.
        return coc.render(destination, {source, depth}) &&
               blurPass(work, destination, depth, 0.f) &&
               blurPass(destination, work, depth, kSecondAngle);
    }
    if (destination == source)
    {
        // In place: the second blur cannot read and write the source, so it
        // goes to the work target and is copied back.
        return coc.render(work, {source, depth}) && blurPass(source, work, depth, 0.f) &&
               blurPass(work, source, depth, kSecondAngle) && copyBack(source, work);
    }
    // Here the destination is the back buffer, which cannot be read as a texture, so the first
    // blur needs another target. Without a spare that is the source, whose image is then lost; the
    // first pass has already read it.
    video::ITexture* middle = spare ? spare : source;
    return coc.render(work, {source, depth}) && blurPass(middle, work, depth, 0.f) &&
           blurPass(destination, middle, depth, kSecondAngle);
}
