/*
 * Draws an effect over a whole render target as one screen quad. A call binds the target through
 * the driver extension, works out its size and hands both on to one shared drawing routine. That
 * routine builds the material from the effect, puts the caller's textures into its layers and
 * draws. Calls return false when the effect, driver or extension they need is missing.
 */
#include "render/CKePostEffect.h"

#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "render/gl/IKeVideoDriverExt.h"

using namespace irr;

CKePostEffect::CKePostEffect(video::IVideoDriver* driver, IKeVideoDriverExt* driverExt)
    : driver_(driver), driverExt_(driverExt)
{
}

bool CKePostEffect::load(CKeEffectManager& manager, const std::string& path,
                         const SKeShaderDefine* macros)
{
    // The result replaces the held effect even when it is null, so after a failed load render()
    // and draw() return false.
    effect_ = manager.createEffect(path, macros);
    if (!effect_)
    {
        keLog(KE_LOG_ERROR, "CKePostEffect failed to load %s", path.c_str());
        return false;
    }
    return true;
}

core::dimension2du CKePostEffect::targetSize(video::ITexture* target) const
{
    if (target)
        return target->getSize();
    return driver_ ? driver_->getScreenSize() : core::dimension2du(0, 0);
}

bool CKePostEffect::setTarget(video::ITexture* target, const video::SColor* clear)
{
    if (!driverExt_)
        return false;
    // The pointer itself decides whether to clear; the zero colour only fills the argument when
    // there is none.
    return driverExt_->setRenderTarget(target, clear != nullptr, false,
                                       clear ? *clear : video::SColor(0));
}

bool CKePostEffect::render(video::ITexture* target,
                           std::initializer_list<video::ITexture*> textures,
                           const video::SColor* clear)
{
    if (!effect_ || !setTarget(target, clear))
        return false;
    return drawEffect(*effect_, targetSize(target), textures);
}

bool CKePostEffect::draw(core::dimension2du size, std::initializer_list<video::ITexture*> textures)
{
    return effect_ && drawEffect(*effect_, size, textures);
}

bool CKePostEffect::renderWith(CKeEffect& effect, video::ITexture* target,
                               std::initializer_list<video::ITexture*> textures)
{
    return setTarget(target) && drawEffect(effect, targetSize(target), textures);
}

bool CKePostEffect::drawEffect(CKeEffect& effect, core::dimension2du size,
                               std::initializer_list<video::ITexture*> textures)
{
    // The loop below writes one material layer per texture without a check of its own, so a list
    // that is too long is refused here.
    if (!driver_ || textures.size() > video::MATERIAL_MAX_TEXTURES)
        return false;
    video::SMaterial material;
    if (!effect.getPassMaterial(0, 0, material, true))
        return false;
    material.Lighting = false;
    // With both kinds of culling off, the quad is drawn whichever way its corners wind.
    material.BackfaceCulling = false;
    material.FrontfaceCulling = false;
    u32 layer = 0;
    for (video::ITexture* texture : textures)
        material.TextureLayer[layer++].Texture = texture;
    // The one quad serves targets of different sizes, so it is resized for every draw.
    quad_.setSize(size);
    SKePassUse use;
    use.effect = &effect;
    // A named local, so that the scope lasts until after the draw; it ends before the use record
    // declared above it.
    KePassUseScope scope(material, use);
    driver_->setMaterial(material);
    effect.bindExtraLayers(use);
    quad_.draw(driver_);
    return true;
}
