/*
 * Draws the glow of point and spot lights as full-screen passes that add onto the colour already
 * in the target. init builds one effect for each quality and, for spots, for each mix of shadow
 * map and projection image. render first caches the active camera's matrices, ray scale and range
 * in members, then sends each volumetric light through renderOneLight to the point or spot path.
 * Both paths fill the shared parameters with setCommon and finish in drawFullScreen. Since the
 * cached camera values feed those parameters, render has to run before renderOneLight is called on
 * its own.
 */
#include "render/CKeRenderLightVolumetric.h"

#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "render/CKeLightSceneNodeExt.h"
#include "render/CKeScreenQuad.h"
#include "render/KeLightView.h"

#include <algorithm>
#include <cmath>

using namespace irr;

namespace
{

// Every value takes a float4 register: scalars go in x.
void setScalar(CKeEffect& effect, const char* name, f32 value)
{
    const float padded[4] = {value, 0, 0, 0};
    effect.setFloatsByName(name, padded, 4);
}
constexpr const char* kQualityMacros[] = {"QUALITY_1", "QUALITY_2", "QUALITY_3", "QUALITY_4"};
// The intensity limit sent when a light sets none, large enough to leave ordinary intensities
// untouched.
constexpr f32 kUnclamped = 1000000.0f;

int qualityOf(const CKeLightSceneNodeExt* ext)
{
    // The clamp keeps the result a valid index into the effect arrays whatever the settings hold;
    // a light without an extension gets the lowest quality.
    return ext ? std::clamp(ext->settings().volumetricQuality, 0, 3) : 0;
}
} // namespace

CKeRenderLightVolumetric::CKeRenderLightVolumetric(IrrlichtDevice* device) : device_(device) {}

int CKeRenderLightVolumetric::spotVariant(bool shadow, bool projectionImage, int quality)
{
    // Shadow weighs 2 and image 1, and each pair owns a block of kQualities slots. Shadow without
    // image at quality 2 gives (2 + 0) * 4 + 2 = 10; the largest result is 15, the last slot of
    // spot_. init and renderSpot both index through here, so the layout can change in this one
    // place.
    return ((shadow ? 2 : 0) + (projectionImage ? 1 : 0)) * kQualities +
           std::clamp(quality, 0, kQualities - 1);
}

bool CKeRenderLightVolumetric::init(CKeEffectManager* effects, const std::string& spotFile,
                                    const std::string& pointFile)
{
    if (!effects)
        return false;
    for (int quality = 0; quality < kQualities; ++quality)
    {
        // The second element is left zeroed, so the list ends in an empty define.
        const SKeShaderDefine pointMacros[2] = {{kQualityMacros[quality], nullptr}};
        point_[size_t(quality)] =
            effects->createEffect(pointFile, pointMacros, video::EMT_ONETEXTURE_BLEND);
        if (!point_[size_t(quality)])
        {
            keLog(KE_LOG_ERROR, "CKeRenderLightVolumetric failed to load %s (standard)",
                  pointFile.c_str());
            return false;
        }
        // Bit 1 of the counter means shadow and bit 0 means image, so 0 is the plain variant and 3
        // has both.
        for (int switches = 0; switches < 4; ++switches)
        {
            const bool shadow = (switches & 2) != 0;
            const bool image = (switches & 1) != 0;
            // At most three entries are filled, which leaves at least one zeroed element at the
            // end.
            SKeShaderDefine macros[4] = {{kQualityMacros[quality], nullptr}};
            int count = 1;
            if (shadow)
                macros[count++] = {"USE_SHADOW", nullptr};
            if (image)
                macros[count++] = {"USE_PROJIMAGE", nullptr};
            const int index = spotVariant(shadow, image, quality);
            spot_[size_t(index)] =
                effects->createEffect(spotFile, macros, video::EMT_ONETEXTURE_BLEND);
            if (!spot_[size_t(index)])
            {
                keLog(KE_LOG_ERROR,
                      switches == 0 ? "CKeRenderLightVolumetric failed to load %s (standard)"
                                    : "CKeRenderLightVolumetric failed to load %s (shadow and "
                                      "proj img)",
                      spotFile.c_str());
                return false;
            }
        }
    }
    return true;
}

u32 CKeRenderLightVolumetric::render(video::ITexture* target,
                                     const IKeSceneDrawList::NodeArray& lights,
                                     const std::vector<SKeShadowTexBind>& pool, bool mirrored)
{
    (void)mirrored; // full-screen draws have no faces to cull
    video::IVideoDriver* driver = device_->getVideoDriver();
    if (target)
        driver->setRenderTarget(target, false, false, video::SColor(0));
    // Without a camera nothing is drawn, though a given target has been set by now.
    scene::ICameraSceneNode* camera = device_->getSceneManager()->getActiveCamera();
    if (!camera)
        return 0;
    view_ = camera->getViewMatrix();
    view_.getInverse(viewInverse_);
    const core::matrix4& projection = camera->getProjectionMatrix();
    // The reciprocals of the projection's x and y scales are the half width and half height of the
    // view at depth 1. A y scale of 2 gives 0.5, so a pixel at the top edge looks along (x, 0.5,
    // 1). The zero test avoids a division by zero.
    viewRay_[0] = projection[0] != 0 ? 1.0f / projection[0] : 1.0f;
    viewRay_[1] = projection[5] != 0 ? 1.0f / projection[5] : 1.0f;
    cameraPosition_ = camera->getAbsolutePosition();
    cameraNear_ = camera->getNearValue();
    cameraFar_ = camera->getFarValue();
    u32 drawn = 0;
    for (u32 i = 0; i < lights.size(); ++i)
        if (lights[i] && lights[i]->getType() == scene::ESNT_LIGHT &&
            keIsVolumetricLight(lights[i]) &&
            renderOneLight(static_cast<scene::ILightSceneNode*>(lights[i]), pool))
            ++drawn;
    return drawn;
}

bool CKeRenderLightVolumetric::renderOneLight(scene::ILightSceneNode* light,
                                              const std::vector<SKeShadowTexBind>& pool)
{
    switch (light->getLightData().Type)
    {
    case video::ELT_POINT:
        return renderPoint(light);
    case video::ELT_SPOT:
    {
        video::ITexture* shadowMap = nullptr;
        // The search runs through the whole pool, so if two entries name the light the later one
        // wins. With no entry the light is drawn unshadowed.
        for (const SKeShadowTexBind& entry : pool)
            if (entry.light == light)
                shadowMap = entry.texture;
        return renderSpot(light, shadowMap);
    }
    default:
        return false;
    }
}

void CKeRenderLightVolumetric::setCommon(CKeEffect& effect, scene::ILightSceneNode* light)
{
    const SKeLightValues values = keLightValues(light);
    const CKeLightSceneNodeExt* ext = keFindLightExt(light);
    const SKeLightSettings settings = ext ? ext->settings() : SKeLightSettings();
    // The shader works in view space, so the world position is moved there with the matrix cached
    // by render.
    core::vector3df position = values.position;
    view_.transformVect(position);
    video::SColorf color = values.diffuse;
    // The override tints the light's diffuse colour by multiplying it, so a channel of 0 removes
    // that channel and 1 keeps it.
    if (settings.volumetricColorOverride)
    {
        color.r *= settings.volumetricColor.r;
        color.g *= settings.volumetricColor.g;
        color.b *= settings.volumetricColor.b;
    }
    const float viewRay[4] = {viewRay_[0], viewRay_[1], 0, 0};
    const float positionValue[4] = {position.X, position.Y, position.Z, 1};
    const float colorValue[4] = {color.r, color.g, color.b, 1};
    effect.setFloatsByName("ViewRay", viewRay, 4);
    effect.setFloatsByName("LightPosition", positionValue, 4);
    effect.setFloatsByName("LightColor", colorValue, 4);
    // The radius is capped at the camera's far distance, so a light with a huge range does not
    // reach beyond what the camera sees.
    setScalar(effect, "LightRadius", std::min(values.effectiveRadius, cameraFar_));
    setScalar(effect, "LightPower", settings.volumetricPower);
    setScalar(effect, "IntensityClamp",
              settings.intensityClampOverride ? settings.intensityClamp : kUnclamped);
}

bool CKeRenderLightVolumetric::renderPoint(scene::ILightSceneNode* light)
{
    CKeEffect* effect = point_[size_t(qualityOf(keFindLightExt(light)))].get();
    if (!effect)
        return false;
    setCommon(*effect, light);
    drawFullScreen(*effect);
    return true;
}

bool CKeRenderLightVolumetric::renderSpot(scene::ILightSceneNode* light, video::ITexture* shadowMap)
{
    const CKeLightSceneNodeExt* ext = keFindLightExt(light);
    video::ITexture* image = ext ? ext->getProjectionImage() : nullptr;
    // The variant follows from which textures are present, so the shader chosen matches those
    // bound further down.
    CKeEffect* effect =
        spot_[size_t(spotVariant(shadowMap != nullptr, image != nullptr, qualityOf(ext)))].get();
    if (!effect)
        return false;
    setCommon(*effect, light);
    const SKeLightValues values = keLightValues(light);
    const SKeLightSettings settings = ext ? ext->settings() : SKeLightSettings();
    // The cone is held to half the widest shadow view, because the tangent grows without bound
    // towards 90 degrees. The squared tangent lets a shader test cone membership without a square
    // root.
    const f32 outer = std::min(values.outerCone, KE_MAX_SPOT_SHADOW_FOV * 0.5f);
    const f32 tangent = std::tan(outer * core::DEGTORAD);
    setScalar(*effect, "LightTanThetaSqr", tangent * tangent);
    setScalar(*effect, "LightConeBase", settings.coneBase);
    // The share of the cone that fades out: outer 40 and inner 30 give 10 / 40 = 0.25. A cone of
    // zero width gets 0 and so avoids the division.
    setScalar(*effect, "SoftEdgeRatio",
              values.outerCone > 0 ? (values.outerCone - values.innerCone) / values.outerCone
                                   : 0.0f);
    // View space to the cone's own: the light's view, after the camera's
    // inverse.
    const core::vector3df up = std::fabs(values.direction.Y) > 0.999f ? core::vector3df(0, 0, 1)
                                                                      : core::vector3df(0, 1, 0);
    // A look-at matrix breaks down when up is parallel to the view direction. For a unit
    // direction, Y beyond 0.999 is within about 2.6 degrees of vertical, and Z serves as up there.
    core::matrix4 lightLook;
    lightLook.buildCameraLookAtMatrixLH(values.position, values.position + values.direction, up);
    effect->setMatrixByName("invConeTransform", lightLook * viewInverse_);
    if (shadowMap || image)
    {
        if (const std::optional<SKeLightView> shadowView =
                keLightShadowView(light, device_->getSceneManager()->getActiveCamera()))
        {
            // Read from right to left: camera view space to world, world to light view, then the
            // light's projection. The image needs it as well as the shadow map, since both are
            // looked up through the light's view.
            effect->setMatrixByName("LightWorldViewProj",
                                    shadowView->projection * shadowView->view * viewInverse_);
            setScalar(*effect, "ShadowMaxD", shadowView->farValue);
        }
        // The setting is in hundred-thousandths: 50 becomes 0.0005.
        setScalar(*effect, "ShadowEpsilon", settings.shadowEpsilon * 0.00001f);
        SKeFxSampler sampler;
        sampler.wrapU = sampler.wrapV = video::ETC_CLAMP_TO_BORDER;
        // Depths are read unfiltered, because a blend of two depths belongs to neither surface.
        // The same sampler is switched to smooth filtering for the image below.
        sampler.bilinear = false;
        if (shadowMap)
            effect->setTextureByName("ShadowMap", shadowMap, sampler.flags());
        sampler.bilinear = true;
        if (image)
            effect->setTextureByName("ProjectionImage", image, sampler.flags());
    }
    drawFullScreen(*effect);
    return true;
}

void CKeRenderLightVolumetric::drawFullScreen(CKeEffect& effect)
{
    video::IVideoDriver* driver = device_->getVideoDriver();
    CKeScreenQuad quad;
    if (!effect.getPassMaterial(0, 0, quad.material, true))
        return;
    // One times source plus one times destination adds the glow to the frame. It is written after
    // getPassMaterial has filled the material, and several lights can overlap in any order.
    quad.material.MaterialTypeParam = video::pack_textureBlendFunc(
        video::EBF_ONE, video::EBF_ONE, video::EMFN_MODULATE_1X, video::EAS_NONE);
    // The quad must cover the screen whatever depth the scene left, and must not write depth of
    // its own.
    quad.material.ZBuffer = video::ECFN_ALWAYS;
    quad.material.ZWriteEnable = false;
    quad.material.BackfaceCulling = false;
    quad.material.Lighting = false;
    SKePassUse use;
    use.effect = &effect;
    // The scope is declared after the record and the quad, so it ends before either of them is
    // destroyed.
    KePassUseScope scope(quad.material, use);
    driver->setMaterial(quad.material);
    effect.bindExtraLayers(use);
    quad.draw(driver);
}
