/*
 * Fills the light target for one view: render() clears it, hands the active camera to the light
 * buffer, then adds the lights one after another. For a shadow-casting light, renderOneLight()
 * borrows a map from the caller's pool, renders the casters into it and uses it at once for that
 * light's draw. Because of this interleaving, a small pool can serve many lights.
 */
#include "render/CKeRenderLightPass.h"

#include "render/CKeLightSceneNodeExt.h"
#include "render/IKeManager.h"

using namespace irr;

bool keIsVolumetricLight(const scene::ISceneNode* light)
{
    const CKeLightSceneNodeExt* ext = keFindLightExt(light);
    return ext && ext->settings().volumetric;
}

CKeRenderLightPass::CKeRenderLightPass(IrrlichtDevice* device) : device_(device) {}

bool CKeRenderLightPass::init(CKeRenderLightBuffer* lightBuffer,
                              CKeRenderLightShadowMap* shadowMapRenderer)
{
    lightBuffer_ = KeIrrPtr<CKeRenderLightBuffer>::share(lightBuffer);
    shadowMap_ = KeIrrPtr<CKeRenderLightShadowMap>::share(shadowMapRenderer);
    return lightBuffer_ && shadowMap_;
}

// Only the assignments go; the textures stay. render() doesn't do this itself, so lights remain
// assigned between calls.
void CKeRenderLightPass::clearAssignments(std::vector<SKeShadowTexBind>& pool)
{
    for (SKeShadowTexBind& entry : pool)
        entry.light = nullptr;
}

// Prefers an exact width, then the widest smaller map, then the smallest there is: from 256, 512
// and 1024, a wish for 700 gets 512 and one for 128 gets 256. Maps held by volumetric lights are
// passed over so that their contents survive; an empty result means no map was usable.
std::optional<size_t> CKeRenderLightPass::chooseShadowMap(const std::vector<SKeShadowTexBind>& pool,
                                                          s32 wantedSize)
{
    std::optional<size_t> fitting;
    std::optional<size_t> smallest;
    for (size_t i = 0; i < pool.size(); ++i)
    {
        const SKeShadowTexBind& entry = pool[i];
        if (!entry.texture || (entry.light && keIsVolumetricLight(entry.light)))
            continue;
        const s32 width = s32(entry.texture->getSize().Width);
        if (width == wantedSize)
            return i;
        if (width < wantedSize &&
            (!fitting || width >= s32(pool[*fitting].texture->getSize().Width)))
            fitting = i;
        if (!smallest || width < s32(pool[*smallest].texture->getSize().Width))
            smallest = i;
    }
    return fitting ? fitting : smallest;
}

bool CKeRenderLightPass::render(video::ITexture* lightTarget,
                                const IKeSceneDrawList::NodeArray& lights,
                                const IKeSceneDrawList::NodeArray& casters,
                                std::vector<SKeShadowTexBind>& pool, bool mirrored)
{
    if (!lightBuffer_)
        return false;
    video::IVideoDriver* driver = device_->getVideoDriver();
    // Clears colour but not depth, since the light draws may test against the geometry's depth.
    driver->setRenderTarget(lightTarget, true, false, video::SColor(0));
    lightBuffer_->beginFrame(device_->getSceneManager()->getActiveCamera(), mirrored);
    for (u32 i = 0; i < lights.size(); ++i)
        if (lights[i] && lights[i]->getType() == scene::ESNT_LIGHT)
            renderOneLight(lightTarget, static_cast<scene::ILightSceneNode*>(lights[i]), casters,
                           pool);
    return true;
}

bool CKeRenderLightPass::renderOneLight(video::ITexture* target, scene::ILightSceneNode* light,
                                        const IKeSceneDrawList::NodeArray& casters,
                                        std::vector<SKeShadowTexBind>& pool)
{
    const video::SLight& data = light->getLightData();
    // A light without any positive colour adds nothing, so it costs neither a shadow map nor a
    // draw.
    if (data.DiffuseColor.r <= 0 && data.DiffuseColor.g <= 0 && data.DiffuseColor.b <= 0)
        return false;
    video::ITexture* shadowMap = nullptr;
    core::matrix4 shadowViewProj;
    f32 shadowNear = 0.01f;
    f32 shadowFar = 5000.0f;
    const bool castsShadow = data.CastShadows && data.Type != video::ELT_POINT;
    if (castsShadow)
    {
        const CKeLightSceneNodeExt* ext = keFindLightExt(light);
        const s32 wanted = ext ? ext->settings().shadowMapSize : 512;
        if (const std::optional<size_t> entry = chooseShadowMap(pool, wanted))
        {
            if (shadowMap_->renderShadowMap(pool[*entry].texture, light, casters, shadowViewProj,
                                            shadowNear, shadowFar))
            {
                // Assigned only on success; after a failure the light is still drawn, just
                // unshadowed.
                pool[*entry].light = light;
                shadowMap = pool[*entry].texture;
            }
        }
    }
    return lightBuffer_->renderLight(target, light, shadowMap, shadowViewProj, shadowNear,
                                     shadowFar);
}
