/*
 * Plays a loaded scene at a time given in milliseconds: it samples the scene's tracks and sends
 * the values to the render settings, camera, lights, objects and camera effects. keAnimateScene
 * converts the time into a track time, used to sample keys, and a scene frame, used for mesh
 * frames and effect ranges, then runs the animate helpers in a fixed order. The other
 * keAnimateScene entry points run one of those steps alone. The helpers share state kept in
 * KeScene, such as processingCache and cameraEffectShown, which lets them send switches on a
 * change instead of on each call. The small functions at the top hold the arithmetic and touch no
 * scene state.
 */
#include "scene/KeSceneAnimate.h"

#include "core/KeLog.h"
#include "kf/KfSample.h"
#include "render/IKeSceneManager.h"
#include "render/KeRendering.h"
#include "render/SKeRenderSettings.h"
#include "scene/KeCamera.h"
#include "scene/KeEffects.h"
#include "scene/KeLights.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneFxEmitters.h"
#include "scene/KeSceneContext.h"
#include "scene/KeSceneLights.h"

#include <algorithm>
#include <cmath>

using namespace irr;

// Tracks are keyed in steps of frameStep frames, so the frame count is divided by it: 2000 ms at
// 30 frames per second with a step of 5 is 60 / 5 = 12.
float keSceneTrackTime(const SKeSceneInfo& info, int ms)
{
    // The schema never gives a step of 0; a frame rate of 0 stops the tracks.
    return float(ms) / 1000.0f * info.framesPerSecond / float(std::max(info.frameStep, 1));
}

// Counts whole frames from frameStart and ignores frameStep: 2000 ms at 30 frames per second with
// a start of 10 gives 70. Mixing this up with the track time samples keys at the wrong place.
float keSceneFrame(const SKeSceneInfo& info, int ms)
{
    return info.framesPerSecond * float(ms) / 1000.0f + float(info.frameStart);
}

float keSceneCacheTime(float w, float length, int endBehavior)
{
    // Written as a negated comparison so that a NaN length is caught as well as zero and negative
    // ones, which would break the divisions inside fmod.
    if (!(length > 0))
        return 0;
    switch (endBehavior)
    {
    case 1:
        // Repeats the cache. fmod keeps the sign of its first argument, so the length is added and
        // the remainder taken again: with length 4, w = -1 gives -1, then 3.
        return std::fmod(std::fmod(w, length) + length, length);
    case 2:
        return w < 0 || w > length ? 0 : w;
    case 3:
    {
        // Plays forwards, then backwards. With length 4 the period is 8: w = 5 folds to 5, which
        // is past the end and becomes 8 - 5 = 3; w = -1 folds to 7 and becomes 1.
        const float period = 2 * length;
        const float folded = std::fmod(std::fmod(w, period) + period, period);
        return folded > length ? period - folded : folded;
    }
    default:
        return std::clamp(w, 0.0f, length);
    }
}

float keSceneCacheFrameValue(float w, int entries, float firstTime, float lastTime)
{
    // Entry 0 is the rest frame, never shown: the cache's frames are entries
    // 1 ... entries - 1, and frame value k shows entry k + 1.
    const int frames = entries - 1;
    // Maps firstTime to 0 and lastTime to frames - 1. With 11 entries, times 0 to 3 and w = 1.5,
    // that is 9 * 1.5 / 3 = 4.5. A single frame or an empty time span gives 0, which also avoids
    // dividing by zero. Nothing is clamped, so a time outside the span gives a value outside the
    // range.
    const float length = lastTime - firstTime;
    if (frames < 2 || !(length > 0))
        return 0;
    return float(frames - 1) * (w - firstTime) / length;
}

std::vector<std::pair<int, float>> keSceneMorphPairs(const std::vector<float>& weights)
{
    // The cap counts non-zero weights, not morphs; once 60 are collected the later ones are
    // dropped. Indices in the result start at 1, so weights 0, 0.5, 0, 1 give the pairs (2, 0.5)
    // and (4, 1).
    constexpr size_t kMaxMorphs = 60;
    std::vector<std::pair<int, float>> pairs;
    for (size_t i = 0; i < weights.size() && pairs.size() < kMaxMorphs; ++i)
        if (weights[i] != 0)
            pairs.emplace_back(int(i) + 1, weights[i]);
    return pairs;
}

SKeCubeMapChoice keSceneCubeMapChoice(const std::vector<float>& weights,
                                      const std::vector<bool>& known)
{
    // Finds the two known entries with the largest weights in one pass; a negative index means
    // none found yet. A new largest pushes the old one down to second. Comparisons are strict, so
    // on a tie the earlier entry keeps its place.
    SKeCubeMapChoice choice;
    for (size_t i = 0; i < weights.size() && i < known.size(); ++i)
    {
        if (!known[i])
            continue;
        const int entry = int(i);
        if (choice.first < 0 || weights[i] > weights[size_t(choice.first)])
        {
            choice.second = choice.first;
            choice.first = entry;
        }
        else if (choice.second < 0 || weights[i] > weights[size_t(choice.second)])
            choice.second = entry;
    }
    if (choice.second < 0)
        return choice;
    const float b = weights[size_t(choice.first)];
    const float c = weights[size_t(choice.second)];
    // The blend is the second entry's share of the two weights. Weights 0.2, 0.6, 0.3 choose
    // entries 1 and 2 and give 0.3 / 0.9, about 0.33. A sum close to zero gives 0 instead of a
    // huge or undefined quotient.
    choice.blend = std::fabs(b + c) < 1e-6f ? 0.0f : c / (b + c);
    return choice;
}

bool keSceneCameraEffectVisible(const SKeScenePostProc& effect, float sceneFrame)
{
    if (effect.useframe == 0)
        return true;
    // The end frame is excluded: with a range of 10 to 20 the effect shows at frame 10 and at
    // 19.9, but not at 20.
    return float(effect.startframe) <= sceneFrame && sceneFrame < float(effect.endframe);
}

float keSceneCameraFov(float zoom, int width, int height)
{
    // Zoom, width and height must be above zero, which animateCamera checks first. A zoom of 3.2
    // at 640 by 480 gives 480 * 3.2 / 640 = 2.4, and twice atan(1 / 2.4) is about 45.2 degrees.
    const float aspect = float(height) * zoom / float(width);
    return 2.0f * std::atan(1.0f / aspect) * KE_DEGREES_PER_RADIAN;
}

scene::ICameraSceneNode* keActiveSceneCamera()
{
    // Null both when there is no device and when no camera is active, so callers have to test the
    // result.
    IrrlichtDevice* device = keSceneContext().device;
    return device ? device->getSceneManager()->getActiveCamera() : nullptr;
}

namespace
{
const KfNode* settingKey(const SKeScene& record, const char* name)
{
    // The index is used as it comes, so the name must be one that keRenderSettingIndex knows.
    return record.renderSettingKeys[size_t(keRenderSettingIndex(name))];
}

// Sends an enable flag only when it changed since the cache last saw it.
bool enableChanged(KeScene& scene, int slot, bool enabled)
{
    // An unchanged flag is not sent again, so a setting altered elsewhere keeps its value until
    // the scene's own key changes. The cache is updated by the asking itself: a second call with
    // the same flag returns false.
    int& cached = scene.processingCache[size_t(slot)];
    if (cached == int(enabled))
        return false;
    cached = int(enabled);
    return true;
}

// Positions in KeScene::processingCache. The five PROC_AA entries must stay adjacent and in the
// order of the values array in animateAntialias, which reaches them as PROC_AA_JITTER + i.
enum ProcessingSlot : int
{
    PROC_GLOW,
    PROC_BLOOM,
    PROC_STREAKS,
    PROC_SSAO,
    PROC_SHADOWS,
    PROC_AA_JITTER,
    PROC_AA_LOCATION,
    PROC_AA_MODE,
    PROC_AA_BLENDING,
    PROC_AA_VLIMIT,
    PROC_DOF_ADVANCED,
};

void animateGlow(KeScene& scene, float t, SKeRenderSettings& out)
{
    const SKeScene& record = *scene.document;
    // Glow can come from the render setting keys or from the scene's own glow fields, and the keys
    // win when their enable is on. With the scene's own glow the surface intensity is fixed at 1.
    // The switch goes out on a change, the values on each call while glow is on.
    const KfNode* enable = settingKey(record, "CH_GLOW_ENABLE");
    const bool keyed = keSettingInt(enable, t) != 0;
    const bool enabled = keyed || record.glowEffect != 0;
    if (enableChanged(scene, PROC_GLOW, enabled))
        out.glowEnabled = enabled;
    if (!enabled)
        return;
    out.glowIntensity =
        KF_FP_Lerp(keyed ? settingKey(record, "CH_GLOW_INTENSITY") : record.glowIntensity, t);
    out.glowSize = KF_FP_Lerp(keyed ? settingKey(record, "CH_GLOW_RADIUS") : record.glowRadius, t);
    out.glowSurfaceIntensity =
        keyed ? KF_FP_Lerp(settingKey(record, "CH_GLOW_SURFACE_INTENSITY"), t) : 1.0f;
}

void animateBloomAndShadows(KeScene& scene, float t, SKeRenderSettings& out)
{
    const SKeScene& record = *scene.document;
    const bool bloom = keSettingInt(settingKey(record, "CH_BLOOM_ENABLE"), t) != 0;
    if (enableChanged(scene, PROC_BLOOM, bloom))
        out.bloomOverride = bloom;
    if (bloom)
    {
        out.bloomThreshold = KF_FP_Lerp(settingKey(record, "CH_BLOOM_THRESHOLD"), t);
        out.bloomIntensity = KF_FP_Lerp(settingKey(record, "CH_BLOOM_INTENSITY"), t);
    }
    // Shadows follow the same pattern as bloom but have their own cache slot, so one can switch
    // without resending the other.
    const bool shadows = keSettingInt(settingKey(record, "CH_SHADOW_ENABLE"), t) != 0;
    if (enableChanged(scene, PROC_SHADOWS, shadows))
        out.shadowEpsilonOverride = shadows;
    if (shadows)
        out.shadowEpsilon = KF_FP_Lerp(settingKey(record, "CH_SHADOW_EPSILON"), t);
}

void animateStreaks(KeScene& scene, float t, SKeAppRenderSettings& out)
{
    const SKeScene& record = *scene.document;
    const bool enabled = keSettingInt(settingKey(record, "CH_STREAK_ENABLE"), t) != 0;
    if (enableChanged(scene, PROC_STREAKS, enabled))
        out.render.streaksEnabled = enabled;
    if (!enabled)
        return;
    out.streaks.threshold = KF_FP_Lerp(settingKey(record, "CH_STREAK_THRESHOLD"), t);
    out.streaks.intensity = KF_FP_Lerp(settingKey(record, "CH_STREAK_INTENSITY"), t);
    const KfFloat3 tint = KF_FP3_Lerp(settingKey(record, "CH_STREAK_TINT"), t);
    out.streaks.colorize = {tint[0], tint[1], tint[2]};
    out.streaks.attenuation = KF_FP_Lerp(settingKey(record, "CH_STREAK_ATTENUATION"), t);
    // The key holds radians, while the setting takes degrees.
    out.streaks.angle =
        KF_FP_Lerp(settingKey(record, "CH_STREAK_ANGLE"), t) * KE_DEGREES_PER_RADIAN;
}

void animateAntialias(KeScene& scene, float t, SKeAntialiasSettings& out, int& stage)
{
    const SKeScene& record = *scene.document;
    const int values[] = {
        keSettingInt(settingKey(record, "CH_AA_JITTER"), t),
        keSettingInt(settingKey(record, "CH_AA_LOCATION"), t),
        keSettingInt(settingKey(record, "CH_AA_MODE"), t),
        keSettingInt(settingKey(record, "CH_AA_BLENDING"), t),
        keSettingInt(settingKey(record, "CH_AA_VLIMIT_ENABLE"), t),
    };
    // The five integers travel as a group: if one differs from the cache, all are stored and sent,
    // together with the velocity limit and blend weight. The limit is read at frame 0, the weight
    // at the current time.
    bool changed = false;
    for (int i = 0; i < 5; ++i)
        changed |= scene.processingCache[size_t(PROC_AA_JITTER + i)] != values[i];
    if (!changed)
        return;
    for (int i = 0; i < 5; ++i)
        scene.processingCache[size_t(PROC_AA_JITTER + i)] = values[i];
    out.jitterPattern = values[0];
    stage = values[1];
    out.temporalMode = values[2];
    out.historyBlend = values[3];
    out.velocityLimitEnabled = values[4] != 0;
    out.velocityLimit = KF_FP_AtFrame(settingKey(record, "CH_AA_VLIMIT_VAL"), 0);
    out.historyBlendWeight = KF_FP_Lerp(settingKey(record, "CH_AA_BLENDING_WEIGHT"), t);
}

// The artist's depth-of-field ranges, while the key is on or when it turned off.
void animateAdvancedDepthOfField(KeScene& scene, float t, SKeRenderSettings& out)
{
    const SKeScene& record = *scene.document;
    const bool enabled = keSettingInt(settingKey(record, "CH_DOF_ADVANCED_ENABLE"), t) != 0;
    // enableChanged has to stand first. If a true enabled skipped the call, the cache would keep
    // its old 0 and the later switch to off would look like no change, leaving dofAdvanced at 1.
    if (!enableChanged(scene, PROC_DOF_ADVANCED, enabled) && !enabled)
        return;
    out.dofAdvanced = enabled ? 1.0f : 0.0f;
    if (!enabled)
        return;
    out.dofRangeMin = KF_FP_Lerp(settingKey(record, "CH_DOF_MINFOCUSDIST"), t);
    out.dofRangeFocused = KF_FP_Lerp(settingKey(record, "CH_DOF_FOCUSEDDIST"), t);
    out.dofRangeMax = KF_FP_Lerp(settingKey(record, "CH_DOF_MAXFOCUSDIST"), t);
    out.dofRadiusScale = KF_FP_Lerp(settingKey(record, "CH_DOF_RADIUSSCALE"), t);
}

void animateProcessing(KeScene& scene, float t)
{
    // A scene locked to the camera leaves the shared render settings as they are.
    if (scene.lockToCamera)
        return;
    SKeAppRenderSettings* lent = keAppRenderSettings();
    if (!lent)
        return;
    SKeAppRenderSettings& settings = *lent;
    animateGlow(scene, t, settings.render);
    animateBloomAndShadows(scene, t, settings.render);
    animateStreaks(scene, t, settings);
    enableChanged(scene, PROC_SSAO,
                  keSettingInt(settingKey(*scene.document, "CH_SSAO_ENABLE"), t) != 0);
    animateAntialias(scene, t, settings.antialias, settings.render.antialiasStage);
    animateAdvancedDepthOfField(scene, t, settings.render);
    settings.colorSpaceViewer = scene.document->colorSpaceViewer;
}

int activeCameraIndex(const SKeScene& record, float t)
{
    // The camera list must not be empty, since last would be -1 and std::clamp needs its lower
    // bound not to exceed the upper one; animateCamera tests this.
    const int last = int(record.cameras.size()) - 1;
    const float step = KF_FP_Step(record.info.renderCamera, t);
    // The float is limited before the cast because converting an out-of-range float to int is
    // undefined, and a non-finite value selects camera 0. With three cameras, 1.9 selects camera 1
    // and 7 selects camera 2.
    return std::clamp(std::isfinite(step) ? int(std::clamp(step, -1e6f, 1e6f)) : 0, 0, last);
}

void animateDepthOfField(KeScene& scene, const SKeSceneCamera& camera, float t)
{
    // Bit 3 of the camera flags switches depth of field. While it is set the values go out on each
    // call; when it clears, one more call passes the test below and turns the setting off.
    const int flag = (camera.flags >> 3) & 1;
    if (flag == scene.lastDofFlag && flag == 0)
        return;
    scene.lastDofFlag = flag;
    SKeAppRenderSettings* settings = keAppRenderSettings();
    if (!settings)
        return;
    SKeRenderSettings& out = settings->render;
    out.dofEnabled = flag != 0;
    out.dofFocalDistance = KF_FP_Lerp(camera.focalDistance, t);
    out.dofFStop = KF_FP_Lerp(camera.fStop, t);
}

void animateStereo(const SKeSceneCamera& camera, float t)
{
    SKeAppRenderSettings* settings = keAppRenderSettings();
    if (!settings)
        return;
    SKeStereoSettings& out = settings->stereo;
    // Bit 0 of the camera flags switches stereo. There is no change test here, so the settings are
    // rewritten on each call.
    out.enabled = (camera.flags & 1) != 0;
    out.separation = KF_FP_Lerp(camera.separation, t);
    out.useConvergencePoint = camera.usingConvergencePoint != 0;
    out.convergencePoint = KF_FP_Lerp(camera.convergencePoint, t);
}

void animateCamera(KeScene& scene, float t)
{
    const SKeScene& record = *scene.document;
    scene::ICameraSceneNode* node = keActiveSceneCamera();
    if (record.cameras.empty() || !node)
        return;
    const SKeSceneCamera& camera = record.cameras[size_t(activeCameraIndex(record, t))];
    // A locked scene still places the camera further down, but leaves its field of view, depth of
    // field and stereo alone. A zoom or resolution of zero would divide by zero in
    // keSceneCameraFov, so then the old field of view stays.
    if (!scene.lockToCamera)
    {
        const float zoom = KF_FP_Lerp(camera.zoomFactor, t);
        if (zoom > 0 && camera.resolutionWidth > 0 && camera.resolutionHeight > 0)
            node->setFOV(keSceneCameraFov(zoom, camera.resolutionWidth, camera.resolutionHeight) /
                         KE_DEGREES_PER_RADIAN);
        animateDepthOfField(scene, camera, t);
        animateStereo(camera, t);
    }
    const KfFloat3 position = KF_FP3_Lerp(camera.position, t);
    const KfFloat3 rotation = KF_FP3_Slerp_HPB_To_XYZ(camera.rotation, t);
    // Through the camera commands: while the user rides, the ride keeps the
    // camera and the scene's placement waits for the ride's end.
    kePositionCamera(position[0], position[1], position[2]);
    keRotateCamera(rotation[0] * KE_DEGREES_PER_RADIAN, rotation[1] * KE_DEGREES_PER_RADIAN,
                   rotation[2] * KE_DEGREES_PER_RADIAN);
}

void animateAmbient(const SKeScene& record, float t)
{
    // A scene without the key is unlit by ambient light: it must not keep
    // the ambient of the scene shown before it.
    const KfFloat3 rgb =
        record.lightAmbient ? KF_FP3_Lerp(record.lightAmbient, t) : KfFloat3{0, 0, 0};
    // Clamped before the cast, since a negative float cannot be converted to an unsigned integer.
    // The fraction is cut off: the colour 1, 0.5, 0 becomes 255, 127, 0 and packs to 0xffff7f00.
    const auto channel = [](float v) { return u32(std::clamp(v * 255.0f, 0.0f, 255.0f)); };
    keColorAmbientLight(0xff000000u | channel(rgb[0]) << 16 | channel(rgb[1]) << 8 |
                        channel(rgb[2]));
}

void animateObjectCache(int id, const SKeSceneMdd& mdd, float t)
{
    // Replaces the placement animateObject has just set with the identity (a scale of 100 percent
    // is 1), so this must run after it.
    if (mdd.applyCacheTo != 0)
    {
        kePositionObject(id, 0, 0, 0);
        keRotateObject(id, 0, 0, 0);
        keScaleObject(id, 100, 100, 100);
    }
    // The time key is first wrapped or clamped to the cache's length, then mapped to a frame
    // value. Entry 1 supplies the first time because entry 0 is the rest frame.
    const float w = keSceneCacheTime(KF_FP_Lerp(mdd.times, t), mdd.mddTotalTime, mdd.endBehavior);
    const int entries = keTotalObjectFrames(id);
    if (entries > 1)
        keSetObjectFrame(id, keSceneCacheFrameValue(w, entries, keObjectFrameTime(id, 1),
                                                    keObjectFrameTime(id, entries - 1)));
}

void animateMorphs(int id, const SKeSceneObject& object, float t)
{
    if (object.morphs.empty() || keGetObjectMorphCount(id) <= 0)
        return;
    std::vector<float> weights;
    weights.reserve(object.morphs.size());
    for (const KfNode* value : object.morphs)
        weights.push_back(KF_FP_Lerp(value, t));
    // When the weights are all 0 the pair list is empty, and the command still goes out with a
    // count of 0.
    const std::vector<std::pair<int, float>> pairs = keSceneMorphPairs(weights);
    std::vector<int> indices;
    std::vector<float> values;
    for (const auto& [index, weight] : pairs)
    {
        indices.push_back(index);
        values.push_back(weight);
    }
    keSetObjectMorph(id, int(pairs.size()), indices.data(), values.data());
}

bool cubeMapKnown(const KeScene& scene, const SKeSceneCubeMapUse& use)
{
    const KeIdTable* table = keSceneContext().cubeMaps;
    // The sign is tested before the sum: a negative index added to the base would name some other
    // ID in the table.
    return use.cubeMap >= 0 && table && keIdTableGet(*table, scene.ids.cubeMapBase + use.cubeMap);
}

void setCubeMaps(int id, const KeScene& scene, const SKeSceneCubeMapUse* first,
                 const SKeSceneCubeMapUse* second, float blend, float t)
{
    // first must not be null; a null second is sent as -1. The box comes from the first map alone
    // and needs both its position and scale. Its switch is sent either way, so a map without a box
    // turns off the box of the one before it.
    keSetObjectCubeMap(id, scene.ids.cubeMapBase + first->cubeMap);
    keSetObjectCubeMap2(id, second ? scene.ids.cubeMapBase + second->cubeMap : -1);
    keSetObjectCubeMapBlend(id, blend);
    const bool box = first->aabbPosition && first->aabbScale;
    keSetObjectCubeMapBoxOn(id, box ? 1 : 0);
    if (!box)
        return;
    const KfFloat3 p = KF_FP3_Lerp(first->aabbPosition, t);
    const KfFloat3 s = KF_FP3_Lerp(first->aabbScale, t);
    keSetObjectCubeMapBox(id, p[0], p[1], p[2], s[0], s[1], s[2]);
}

void animateCubeMaps(int id, const KeScene& scene, const SKeSceneObject& object, float t)
{
    if (object.useCubeMaps.empty())
        return;
    // Both lists run parallel to useCubeMaps, so the chosen indices can be used on it directly. If
    // no cube map is known, the function returns and the object keeps what it had.
    std::vector<float> weights;
    std::vector<bool> known;
    for (const SKeSceneCubeMapUse& use : object.useCubeMaps)
    {
        weights.push_back(KF_FP_Lerp(use.influence, t));
        known.push_back(cubeMapKnown(scene, use));
    }
    const SKeCubeMapChoice choice = keSceneCubeMapChoice(weights, known);
    if (choice.first < 0)
        return;
    const SKeSceneCubeMapUse* second =
        choice.second >= 0 ? &object.useCubeMaps[size_t(choice.second)] : nullptr;
    setCubeMaps(id, scene, &object.useCubeMaps[size_t(choice.first)], second, choice.blend, t);
}

void animateObject(KeScene& scene, int index, float t, float sceneFrame)
{
    const SKeSceneObject& object = scene.document->objects[size_t(index)];
    const int id = scene.ids.objectBase + index;
    if (!keObjectExist(id))
        return;
    KfFloat3 position = KF_FP3_Lerp(object.position, t);
    // Objects of a locked scene are placed relative to the camera: an object at x = 10 with the
    // camera at x = 4 goes to 6. keAnimateScene moves the camera before the objects, so the
    // subtraction sees its latest position.
    if (scene.lockToCamera)
        if (scene::ICameraSceneNode* camera = keActiveSceneCamera())
        {
            const core::vector3df eye = camera->getPosition();
            position = {position[0] - eye.X, position[1] - eye.Y, position[2] - eye.Z};
        }
    kePositionObject(id, position[0], position[1], position[2]);
    const KfFloat3 rotation = KF_FP3_Slerp_HPB_To_XYZ(object.rotation, t);
    keRotateObject(id, rotation[0] * KE_DEGREES_PER_RADIAN, rotation[1] * KE_DEGREES_PER_RADIAN,
                   rotation[2] * KE_DEGREES_PER_RADIAN);
    const KfFloat3 scale = KF_FP3_Lerp(object.scale, t);
    keScaleObject(id, scale[0] * 100, scale[1] * 100, scale[2] * 100);

    // A vertex cache runs on its own time key; other animated meshes follow the scene frame, held
    // between 0 and their frame count.
    if (object.mdd.filename)
        animateObjectCache(id, object.mdd, t);
    else if (const int frames = keTotalObjectFrames(id); frames > 1)
        keSetObjectFrame(id, std::clamp(sceneFrame, 0.0f, float(frames)));
    animateMorphs(id, object, t);
    animateCubeMaps(id, scene, object, t);
    // A value above 0 hides the object. Without a hide track its visibility is left alone, so a
    // show or hide made elsewhere lasts.
    if (object.hide)
        KF_FP_Step(object.hide, t) > 0 ? keHideObject(id) : keShowObject(id);
}

void animateCameraEffects(KeScene& scene, float trackTime, float sceneFrame)
{
    const std::vector<SKeScenePostProc>& effects = scene.document->postProcs;
    const size_t count = std::min(effects.size(), scene.cameraEffectParams.size());
    for (size_t i = 0; i < count; ++i)
    {
        const int id = scene.ids.cameraEffectBase + int(i);
        const bool shown = keSceneCameraEffectVisible(effects[i], sceneFrame);
        // Show and hide go out when the frame range is entered or left, not on each call in
        // between.
        if (shown != scene.cameraEffectShown[i] && keCameraEffectExist(id))
            shown ? keShowCameraEffect(id) : keHideCameraEffect(id);
        scene.cameraEffectShown[i] = shown;
        if (!shown || !keCameraEffectExist(id))
            continue;
        // The parameter sets are kept in the scene and evaluated in place, at the track time, and
        // just for effects that are shown.
        KeEffectParams& params = scene.cameraEffectParams[i];
        params.evaluate(trackTime);
        keSetCameraEffectParams(id, params, false);
    }
}
} // namespace

void keAnimateScene(int id, int ms)
{
    KeScene* scene = keUsedSceneSlot(id);
    if (!scene)
        return;
    const SKeScene& record = *scene->document;
    if (IKeSceneManager* ext = keSceneContext().sceneExt)
        ext->setSceneTime(ms);
    // Both times come from the same ms and are passed on side by side. The camera step stays ahead
    // of the objects because a locked scene subtracts the camera's position from theirs.
    const float t = keSceneTrackTime(record.info, ms);
    const float frame = keSceneFrame(record.info, ms);
    animateProcessing(*scene, t);
    animateCamera(*scene, t);
    animateAmbient(record, t);
    if (!scene->lockToCamera)
        for (size_t i = 0; i < record.lights.size(); ++i)
            keAnimateSceneLight(scene->ids.lightBase + int(i), record.lights[i], t);
    for (size_t i = 0; i < record.objects.size(); ++i)
        animateObject(*scene, int(i), t, frame);
    keAnimateSceneFxEmitters(*scene, ms);
    animateCameraEffects(*scene, t, frame);
    scene->lastTime = ms;
}

void keAnimateSceneObject(int id, int ms, int objectId)
{
    KeScene* scene = keUsedSceneSlot(id);
    if (!scene)
        return;
    // Object IDs run on from objectBase in the order of the scene's list: with a base of 1000, ID
    // 1003 is index 3. An ID outside the list is logged and nothing moves.
    const int index = objectId - scene->ids.objectBase;
    if (index < 0 || index >= int(scene->document->objects.size()))
    {
        keLog(KE_LOG_ERROR, "Invalid Object ID %d", objectId);
        return;
    }
    const SKeSceneInfo& info = scene->document->info;
    animateObject(*scene, index, keSceneTrackTime(info, ms), keSceneFrame(info, ms));
}

void keAnimateSceneProcessing(int id, int ms)
{
    // Uses the same cache as keAnimateScene, so a switch already sent by one is not sent again by
    // the other.
    if (KeScene* scene = keUsedSceneSlot(id))
        animateProcessing(*scene, keSceneTrackTime(scene->document->info, ms));
}

void keAnimateSceneCameraShaders(int id, int ms)
{
    // Shares the shown flags with keAnimateScene; the scene's lastTime is not updated here.
    if (KeScene* scene = keUsedSceneSlot(id))
        animateCameraEffects(*scene, keSceneTrackTime(scene->document->info, ms),
                             keSceneFrame(scene->document->info, ms));
}

void keApplySceneCubeMapAtLoad(KeScene& scene, int index)
{
    const SKeSceneObject& object = scene.document->objects[size_t(index)];
    const int id = scene.ids.objectBase + index;
    // Influence weights play no part here: the first known cube map with a complete box wins,
    // otherwise the first known one. It is applied alone, with a blend of 0 and its box sampled at
    // time 0. Cube maps must be in the ID table before this call, or they are passed over.
    const SKeSceneCubeMapUse* chosen = nullptr;
    for (const SKeSceneCubeMapUse& use : object.useCubeMaps)
    {
        if (!cubeMapKnown(scene, use))
            continue;
        if (use.aabbPosition && use.aabbScale)
        {
            chosen = &use;
            break;
        }
        if (!chosen)
            chosen = &use;
    }
    if (chosen)
        setCubeMaps(id, scene, chosen, nullptr, 0, 0);
}
