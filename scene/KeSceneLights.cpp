/*
 * Translates a scene light record into engine light settings. The set-up applies the values at
 * frame 0 along with those that stay fixed, such as falloff, shadow mode, projection image and
 * volumetric sprite. The per-frame call then samples the tracks again. Position and rotation are
 * set only by the per-frame call, so a light is not placed until that has run once.
 */
#include "scene/KeSceneLights.h"

#include "kf/KfSample.h"
#include "scene/KeLights.h"

namespace
{
float photometricScale(const SKeSceneLight& light)
{
    return light.lux ? KE_LUX_SCALE : 1.0f;
}

void setCone(int id, const KfFloat2& cone)
{
    keSetSpotLight(id, (cone[0] - cone[1]) * KE_DEGREES_PER_RADIAN,
                   cone[0] * KE_DEGREES_PER_RADIAN);
}

// Expects channels from 0 to 1 and sets the alpha byte to full: (0.5, 0, 1) gives 0xFF7F00FF.
uint32_t packedShadowColor(const KfNode* color)
{
    const KfFloat3 c = KF_FP3_AtFrame(color, 0);
    const auto channel = [](float v) { return uint32_t(v * 255.0f) & 0xFFu; };
    return 0xFF000000u | channel(c[0]) << 16 | channel(c[1]) << 8 | channel(c[2]);
}

// Bit 5 of the flags switches the effect, and without it no volumetric key is read. Density and
// base are left to keAnimateSceneLight, which tests the same bit.
void setupVolumetric(int id, const SKeSceneLight& light)
{
    const bool on = (light.flags & (1 << 5)) != 0;
    keSetLightVolumetric(id, on);
    if (!on)
        return;
    if (const KfNode* color = light.volumetricKeys[KE_VOL_COLOR])
    {
        const KfFloat3 c = KF_FP3_AtFrame(color, 0);
        keSetLightVolumetricColor(id, 1, c[0], c[1], c[2]);
    }
    else
        keSetLightVolumetricColor(id, 0, 1.0f, 1.0f, 1.0f);
    keSetLightVolumetricSprite(id, kfInt(light.volumetricKeys[KE_VOL_SPRITE]));
}
} // namespace

void keSetupSceneLight(int id, const SKeSceneLight& light)
{
    if (light.type == 0)
        keSetDirectionalLight(id, 0, 0, 1);
    else if (light.type == 2)
        setCone(id, KF_FP2_AtFrame(light.coneAngles, 0));
    else
        keSetPointLight(id, 0, 0, 1);

    keSetLightFalloff(id, light.falloff);
    keSetLightRange(id, KF_FP_AtFrame(light.range, 0));

    const float f = photometricScale(light);
    const KfFloat3 color = KF_FP3_AtFrame(light.color, 0);
    keColorLight(id, color[0] * f, color[1] * f, color[2] * f);
    // The colour carries the photometric factor; the intensity is the
    // exported value, at load as on every animated frame.
    keSetLightIntensity(id, KF_FP_AtFrame(light.intensity, 0));

    keSetLightShadow(id, light.shadowType == 2);
    // Only shadow type 2 turns the shadow on, but any non-zero type gets its colour and map
    // settings.
    if (light.shadowType != 0)
    {
        keColorLightShadow(id, packedShadowColor(light.shadowColor));
        keSetShadowMapSize(id, light.shadMapSize);
        keSetShadowMapFuzz(id, light.shadMapFuzz);
    }
    keSetLightProjectionImage(id, light.projImage);
    setupVolumetric(id, light);
}

void keAnimateSceneLight(int id, const SKeSceneLight& light, float t)
{
    const KfFloat3 position = KF_FP3_Lerp(light.position, t);
    kePositionLight(id, position[0], position[1], position[2]);
    const KfFloat3 rotation = KF_FP3_Slerp_HPB_To_XYZ(light.rotation, t);
    keRotateLight(id, rotation[0] * KE_DEGREES_PER_RADIAN, rotation[1] * KE_DEGREES_PER_RADIAN,
                  rotation[2] * KE_DEGREES_PER_RADIAN);

    // The same photometric scale of the colour as at load, and the intensity
    // as exported: a photometric light is scaled by 1/pi once, not twice.
    const float f = photometricScale(light);
    const KfFloat3 color = KF_FP3_Lerp(light.color, t);
    keColorLight(id, color[0] * f, color[1] * f, color[2] * f);
    keSetLightIntensity(id, KF_FP_Lerp(light.intensity, t));

    // Limited to spots, because setCone makes the same call that chooses a spot light at set-up.
    if (light.type == 2)
        setCone(id, KF_FP2_Lerp(light.coneAngles, t));
    // With falloff 0 the range stays as it was set at load.
    if (light.falloff != 0)
        keSetLightRange(id, KF_FP_Lerp(light.range, t));
    if (light.flags & (1 << 5))
    {
        keSetLightVolumetricDensity(id, KF_FP_Lerp(light.volumetricKeys[KE_VOL_DENSITY], t));
        keSetLightVolumetricBase(id, KF_FP_Lerp(light.volumetricKeys[KE_VOL_BASE], t));
    }
    if (light.type == 0 && light.shadowType == 2)
    {
        keSetLightDistantShadowSize(id, KF_FP_Lerp(light.distantShadowDimWidth, t),
                                    KF_FP_Lerp(light.distantShadowDimHeight, t));
        keSetLightDistantShadowPosition(id, light.distantShadowPosition,
                                        KF_FP_Lerp(light.distantShadowPositionOffset, t));
    }
    // The hide track is stepped, not blended, so the light switches exactly on a key. A light
    // without the track is shown again on every frame, even if something else hid it.
    if (light.hide && KF_FP_Step(light.hide, t) > 0)
        keHideLight(id);
    else
        keShowLight(id);
}
