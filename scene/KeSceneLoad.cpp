/*
 * Turns a parsed scene document into live objects, lights, cube maps, probes and a renderer, with
 * list entries at consecutive IDs from the bases the caller gives. keLoadScene fills a slot, makes
 * the parts in dependent order and leaves the scene hidden; releaseScene undoes it, for a cancel
 * as for a deletion. keShowScene and keHideScene switch the parts along with the backdrop,
 * velocity output and renderer, which they leave alone for a camera-locked scene.
 * keRenderSceneBakes moves the scene to the time a cube map or the probes ask for, adjusts what is
 * visible, renders, and restores it.
 */
#include "core/KeLog.h"
#include "kf/KfSample.h"
#include "render/KeRendering.h"
#include "render/SKeRenderSettings.h"
#include "render/CKeProbes.h"
#include "render/IKeSceneManager.h"
#include "scene/KeCubeMaps.h"
#include "scene/KeEffects.h"
#include "scene/KeLights.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneAnimate.h"
#include "scene/KeSceneContext.h"
#include "scene/KeSceneFxEmitters.h"
#include "scene/KeSceneLights.h"
#include "scene/KeSceneObjects.h"
#include "scene/KeSceneRenderer.h"
#include "scene/KeSceneSlot.h"

#include <algorithm>
#include <cctype>

using namespace irr;

namespace
{
bool cancelledAt(int percent)
{
    return keLoadCancelledAt(percent);
}

// An object of another loaded scene of the same name made from the same
// mesh file: the new object can be its clone.
int sharedMeshSource(const KeScene& scene, const SKeSceneObject& object, int id)
{
    for (const KeScene& other : keSceneSlots())
    {
        // The scene's own objects are not searched, so two objects of one scene with the same mesh
        // both go through keLoadSceneObject.
        if (&other == &scene || !other.inUse ||
            !keSameTextIgnoringCase(other.name.c_str(), scene.name.c_str()))
            continue;
        const std::vector<SKeSceneObject>& objects = other.document->objects;
        for (size_t i = 0; i < objects.size(); ++i)
        {
            // Two scenes can be given the same ID range, so the candidate may be the very ID about
            // to be made, which cannot be its own source. An object that failed to load is passed
            // over by the existence test.
            const int candidate = other.ids.objectBase + int(i);
            if (candidate != id && keSameTextIgnoringCase(objects[i].kfilename, object.kfilename) &&
                keObjectExist(candidate))
                return candidate;
        }
    }
    return -1;
}

// Before the objects: they take their cube maps as they are made.
void createCubeMapsAndProbes(const KeScene& scene)
{
    for (size_t i = 0; i < scene.document->cubeMaps.size(); ++i)
        keCreateSceneCubeMap(scene, int(i));
    keCreateSceneProbes(scene);
}

void deleteCubeMapsAndProbes(const KeScene& scene)
{
    if (!scene.document)
        return;
    // Creation may have failed for some entries, so each ID is looked up before it is deleted.
    for (size_t i = 0; i < scene.document->cubeMaps.size(); ++i)
        if (keCubeMapExist(scene.ids.cubeMapBase + int(i)))
            keDeleteCubeMap(scene.ids.cubeMapBase + int(i));
    if (scene.document->useProbes)
        keDeleteSceneProbes(scene);
}

void createRenderer(KeScene& scene)
{
    if (scene.lockToCamera)
        return;
    keApplySceneVelocity(*scene.document);
    keLoadSceneRenderer(scene);
}

// Everything a load made, so that a cancelled load leaves nothing behind.
void releaseScene(KeScene& scene)
{
    // The order matters at the end only: every deletion here finds its IDs and counts in the slot,
    // so the slot is cleared last.
    deleteCubeMapsAndProbes(scene);
    if (scene.document)
        keDeleteSceneFxEmitters(scene, scene.document->fxEmitters.size());
    keDeleteSceneCameraEffects(scene);
    keDeleteSceneRenderer(scene);
    keDeleteSceneObjects(scene);
    // A camera-locked scene made no lights, so nothing at its light IDs belongs to it.
    if (!scene.lockToCamera)
        keDeleteSceneLights(scene);
    scene = KeScene();
}

// False only when the load callback cancels. An object that cannot be loaded is logged by
// keCreateSceneObject and the loop goes on, so one bad mesh does not stop the scene.
bool createObjects(KeScene& scene)
{
    const int count = int(scene.document->objects.size());
    for (int i = 0; i < count; ++i)
    {
        // Reports the share of objects already done, rounded down: with 8 objects the callback
        // gets 0, 12, 25 and so on up to 87, never 100. The 100LL keeps the product from
        // overflowing an int.
        if (cancelledAt(int(100LL * i / count)))
            return false;
        keCreateSceneObject(scene, i, true);
    }
    return true;
}
} // namespace

void keApplySceneVelocity(const SKeScene& record)
{
    // The index is used without a check, so both names have to be settings that
    // keRenderSettingIndex knows. The value is read at frame 0, and anything but zero switches the
    // output on.
    const auto value = [&](const char* key)
    { return KF_FP_AtFrame(record.renderSettingKeys[size_t(keRenderSettingIndex(key))], 0) != 0; };
    keSetVelocityOutput(value("CH_VELOCITY_SOLID"), value("CH_VELOCITY_TRANSPARENT"));
}

void keCreateSceneLights(KeScene& scene)
{
    const std::vector<SKeSceneLight>& lights = scene.document->lights;
    for (size_t i = 0; i < lights.size(); ++i)
    {
        // IDs follow the position in the list. A light that cannot be made leaves a gap, and those
        // after it keep the IDs that the other light loops compute.
        const int id = scene.ids.lightBase + int(i);
        if (keMakeLight(id) == 0)
            keSetupSceneLight(id, lights[i]);
    }
}

void keDeleteSceneLights(KeScene& scene)
{
    if (!scene.document)
        return;
    for (size_t i = 0; i < scene.document->lights.size(); ++i)
        if (keLightExist(scene.ids.lightBase + int(i)))
            keDeleteLight(scene.ids.lightBase + int(i));
}

int keCreateSceneObject(KeScene& scene, int index, bool shareMeshes)
{
    const SKeSceneObject& object = scene.document->objects[size_t(index)];
    const int id = scene.ids.objectBase + index;
    // Reloading passes false for shareMeshes, which forces the object to be read from its own file
    // instead of cloned from another scene.
    const int source = shareMeshes ? sharedMeshSource(scene, object, id) : -1;
    const int result = source >= 0 ? keCloneObject(id, source) : keLoadSceneObject(id, object);
    if (result != 0)
    {
        keLog(KE_LOG_ERROR, "The object id=%d '%s' cannot be loaded", id,
              object.name ? object.name : "");
        return -1;
    }
    if (scene.lockToCamera)
        keLockObjectOn(id);
    keApplySceneCubeMapAtLoad(scene, index);
    // New objects start hidden, and keShowScene brings them up together. A reload of a shown scene
    // ends with that call for the same reason.
    keHideObject(id);
    return 0;
}

void keDeleteSceneObjects(KeScene& scene)
{
    if (!scene.document)
        return;
    for (size_t i = 0; i < scene.document->objects.size(); ++i)
        if (keObjectExist(scene.ids.objectBase + int(i)))
            keDeleteObject(scene.ids.objectBase + int(i));
}

void keApplySceneSurfaces(KeScene& scene, int index)
{
    const int id = scene.ids.objectBase + index;
    if (keObjectExist(id))
        keApplySceneObjectSurfaces(id, scene.document->objects[size_t(index)], *scene.document);
}

int keLoadScene(int id, const char* path, const char* name, const SKeSceneLoadIds& ids)
{
    // Asked before the slot is even looked up, so a cancel here has nothing to release.
    if (cancelledAt(0))
        return 1;
    KeScene* slot = keSceneSlot(id);
    if (!slot)
        return -1;
    if (slot->inUse)
    {
        keLog(KE_LOG_ERROR, "Scene ID %d is already in use", id);
        return -1;
    }
    *slot = KeScene();
    // The file is parsed while the slot is still free. If that fails there is nothing to undo, and
    // the ID can be used for another load.
    std::string error;
    std::unique_ptr<SKeScene> document = keLoadSceneSchema(path ? path : "", error);
    if (!document)
    {
        keLog(KE_LOG_ERROR, "Failed to load scene file '%s', error: %s", path ? path : "",
              error.c_str());
        return -1;
    }

    KeScene& scene = *slot;
    scene.document = std::move(document);
    scene.ids = ids;
    scene.lockToCamera = ids.lockToCamera;
    // The name is cut to 255 characters, and sharedMeshSource compares the cut names.
    scene.name = std::string(name ? name : "").substr(0, 255);
    scene.inUse = true;
    keResetProcessingCache(scene);
    if (scene.document->cameras.empty())
        keLog(KE_LOG_WARN, "There is no camera in the scene");
    scene.frameStart = scene.document->info.frameStart;

    if (!scene.lockToCamera)
        keCreateSceneLights(scene);
    createCubeMapsAndProbes(scene);
    // On a cancel the lights, cube maps, probes and the objects made so far all exist already, so
    // the whole scene is released and the slot becomes free again.
    if (!createObjects(scene))
    {
        releaseScene(scene);
        return 1;
    }
    // The renderer comes before the surfaces, because keApplySceneObjectSurfaces ends by handing
    // the current renderer to keApplySurfaceEffects.
    createRenderer(scene);
    for (size_t i = 0; i < scene.document->objects.size(); ++i)
        keApplySceneSurfaces(scene, int(i));
    keCreateSceneFxEmitters(scene);
    keCreateSceneCameraEffects(scene);
    // createRenderer has already set the velocity output, and the emitters and camera effects have
    // just been made. Hiding switches all of them off, so a loaded scene changes nothing on screen
    // until it is shown.
    keHideScene(id);
    return 0;
}

void keDeleteScene(int id)
{
    KeScene* scene = keUsedSceneSlot(id);
    if (scene)
        releaseScene(*scene);
}

void keDeleteAllScenes()
{
    // With no registry lent the span is empty and the loop does nothing. keUseSceneRegistry relies
    // on this function while the old registry is still in place.
    for (KeScene& scene : keSceneSlots())
        if (scene.inUse)
            releaseScene(scene);
}

namespace
{
// Packs to 0xAARRGGBB with full alpha. Channels are clamped to 0..255 and cut, not rounded: (1,
// 0.5, 0) gives 255, 127 and 0, so 0xffff7f00.
u32 packedColor(const KfFloat3& rgb)
{
    const auto channel = [](float v) { return u32(std::clamp(v * 255.0f, 0.0f, 255.0f)); };
    return 0xff000000u | channel(rgb[0]) << 16 | channel(rgb[1]) << 8 | channel(rgb[2]);
}

// Leaves the camera as it is unless the scene enables its own range. Near and far are taken at
// frame 0, so they do not follow a track.
void applyCameraRange(const SKeScene& record)
{
    const auto key = [&](const char* name)
    { return record.renderSettingKeys[size_t(keRenderSettingIndex(name))]; };
    scene::ICameraSceneNode* camera = keActiveSceneCamera();
    if (!camera || keSettingInt(key("CH_CAMERARANGE_ENABLE"), 0) == 0)
        return;
    camera->setNearValue(KF_FP_AtFrame(key("CH_CAMERARANGE_MIN"), 0));
    camera->setFarValue(KF_FP_AtFrame(key("CH_CAMERARANGE_MAX"), 0));
}

void setVisible(KeScene& scene, bool visible)
{
    const SKeScene& record = *scene.document;
    for (size_t i = 0; i < record.objects.size(); ++i)
        if (keObjectExist(scene.ids.objectBase + int(i)))
            visible ? keShowObject(scene.ids.objectBase + int(i))
                    : keHideObject(scene.ids.objectBase + int(i));
    keShowSceneFxEmitters(scene, visible);
    if (scene.lockToCamera)
        return;
    for (size_t i = 0; i < record.lights.size(); ++i)
        if (keLightExist(scene.ids.lightBase + int(i)))
            visible ? keShowLight(scene.ids.lightBase + int(i))
                    : keHideLight(scene.ids.lightBase + int(i));
}
} // namespace

void keShowScene(int id)
{
    KeScene* scene = keUsedSceneSlot(id);
    if (!scene)
        return;
    setVisible(*scene, true);
    // Set before the early return below, so that a bake or reload also knows a camera-locked scene
    // was on screen.
    scene->shown = true;
    if (scene->lockToCamera)
        return;
    const SKeScene& record = *scene->document;
    const u32 backdrop = packedColor(KF_FP3_AtFrame(record.backdropZenith, 0));
    keColorBackdrop(backdrop);
    applyCameraRange(record);
    keApplySceneVelocity(record);
    keSelectSceneRenderer(*scene, true);
    // Showing a scene is a jump in the picture, so the renderer's last frame info is told that a
    // cut took place.
    if (IKeRendererManager* manager = keRendererManager())
        manager->getLastFrameInfo()->forceCut();
    const KeIdTable* probes = keSceneContext().probes;
    IKeSceneManager* sceneExt = keSceneContext().sceneExt;
    // The probes may have failed to be created, so they are made active only when their ID is in
    // the table.
    if (record.useProbes && sceneExt && probes && keIdTableGet(*probes, scene->ids.probesId))
        sceneExt->setActiveProbes(keProbesObject(scene->ids.probesId));
}

void keHideScene(int id)
{
    KeScene* scene = keUsedSceneSlot(id);
    if (!scene)
        return;
    setVisible(*scene, false);
    scene->shown = false;
    scene->cameraEffectShown.fill(false);
    for (size_t i = 0; i < scene->cameraEffectParams.size(); ++i)
        if (keCameraEffectExist(scene->ids.cameraEffectBase + int(i)))
            keHideCameraEffect(scene->ids.cameraEffectBase + int(i));
    // The velocity output and renderer were not set by a camera-locked scene, so hiding one must
    // not reset them for the scene they serve.
    if (!scene->lockToCamera)
    {
        keSetVelocityOutput(false, false);
        keSelectSceneRenderer(*scene, false);
    }
    if (scene->document->useProbes && keSceneContext().sceneExt)
        keSceneContext().sceneExt->setActiveProbes(nullptr);
    // After this no processing value counts as sent, so values from before the hiding are not
    // taken as still in force.
    keResetProcessingCache(*scene);
}

namespace
{
bool hiddenAt(const SKeSceneObject& object, float t)
{
    // Any value above zero hides, so an interpolated 0.25 between two keys already does.
    return KF_FP_Lerp(object.hide, t) > 0;
}

void setObjectShown(const KeScene& scene, int index, bool shown)
{
    const int id = scene.ids.objectBase + index;
    if (keObjectExist(id))
        shown ? keShowObject(id) : keHideObject(id);
}

// A non-empty show set leaves only its objects (those not hidden by their
// track); the hide set then takes its objects away.
void applySets(const KeScene& scene, const SKeSceneObjectSet& show, const SKeSceneObjectSet& hide,
               float t)
{
    const std::vector<SKeSceneObject>& objects = scene.document->objects;
    if (!show.objects.empty())
    {
        for (size_t i = 0; i < objects.size(); ++i)
            setObjectShown(scene, int(i), false);
        // Negative indices are skipped, here and in the hide set. An object in both sets ends up
        // hidden, since the hide set is applied last.
        for (int index : show.objects)
            if (index >= 0 && !hiddenAt(objects[size_t(index)], t))
                setObjectShown(scene, index, true);
    }
    for (int index : hide.objects)
        if (index >= 0)
            setObjectShown(scene, index, false);
    // Emitters are left out of every bake. undoSets does not bring them back; keRenderSceneBakes
    // does so once after all the renders.
    keShowSceneFxEmitters(scene, false);
}

void undoSets(const KeScene& scene, float t)
{
    const std::vector<SKeSceneObject>& objects = scene.document->objects;
    // Needs the same t as applySets. Objects hidden by their track at that time were not shown by
    // the sets either, so they are left alone.
    for (size_t i = 0; i < objects.size(); ++i)
        if (!hiddenAt(objects[i], t))
            setObjectShown(scene, int(i), true);
}

// How a cube map or probe render treats the scene's volumetric lights: show
// 2 keeps them all, 1 keeps only point lights, 0 none; a clamp caps their
// brightness, so that a light's glow does not drown what a reflection shows.
struct SVolumetricView
{
    int show = 0;
    bool clamp = false;
    float clampMax = 0;
};

// The maximum sent along with switching the clamp off again.
constexpr float kVolumetricUnclamped = 1000000.0f;

bool isVolumetric(const SKeSceneLight& light)
{
    // Tests the bit of value 32: flags of 33 mark a volumetric light, flags of 31 do not.
    return (light.flags & (1 << 5)) != 0;
}

// Applied before a render (baking true) and undone after it.
void switchVolumetrics(const KeScene& scene, const SVolumetricView& view, bool baking)
{
    if (scene.lockToCamera)
        return;
    const std::vector<SKeSceneLight>& lights = scene.document->lights;
    for (size_t i = 0; i < lights.size(); ++i)
    {
        const int id = scene.ids.lightBase + int(i);
        // Only lights whose own flags say volumetric get past this test. That is why the undo can
        // simply set volumetric back to 1 without remembering the earlier state. The undo needs
        // the same view as the apply, or a light would stay switched off.
        if (!isVolumetric(lights[i]) || !keLightExist(id))
            continue;
        const bool hidden = view.show == 0 || (view.show == 1 && lights[i].type != 1);
        if (hidden)
            keSetLightVolumetric(id, baking ? 0 : 1);
        if (view.clamp)
            keSetLightVolumetricClamp(id, baking ? 1 : 0,
                                      baking ? view.clampMax : kVolumetricUnclamped);
    }
}

// The scene time of a "renderTime" given in seconds of the timeline.
int bakeTime(const SKeSceneInfo& info, float renderTime)
{
    // Scene time counts from the first frame, so the start is taken off: with frameStart 50 at 25
    // frames per second the start is 2 s, and a renderTime of 3.5 gives 1500 ms. Without a frame
    // rate the start counts as 0.
    const float start = info.framesPerSecond > 0 ? float(info.frameStart) / info.framesPerSecond : 0;
    return int((renderTime - start) * 1000.0f);
}

// Two passes, so that cube maps that reflect one another see each other
// rendered.
void renderSceneCubeMaps(int id, KeScene& scene, int& animatedAt)
{
    const SKeScene& record = *scene.document;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < record.cubeMaps.size(); ++i)
        {
            const int cubeId = scene.ids.cubeMapBase + int(i);
            if (!keCubeMapExist(cubeId))
                continue;
            const SKeSceneCubeMap& cube = record.cubeMaps[i];
            const int ms = bakeTime(record.info, cube.renderTime);
            // animatedAt is the time the scene stands at, and it is carried from map to map,
            // through both passes and on to the probes. Three maps at 0, 0 and 500 ms, starting
            // from 0, need one animation in the first pass and two in the second, for six renders.
            if (ms != animatedAt)
                keAnimateScene(id, ms);
            animatedAt = ms;
            const float t = keSceneTrackTime(record.info, ms);
            const KfFloat3 at = KF_FP3_Lerp(cube.position, t);
            // The position follows its track at t, while the camera offset is a fixed value from
            // frame 0.
            const KfFloat3 offset = KF_FP3_AtFrame(cube.cameraOffset, 0);
            const SVolumetricView volumetrics{cube.showVolumetric, cube.clampVolumetric != 0,
                                              cube.clampVolumetricMax};
            applySets(scene, cube.showSet, cube.hideSet, t);
            switchVolumetrics(scene, volumetrics, true);
            keRenderCubeMap(cubeId, at[0] + offset[0], at[1] + offset[1], at[2] + offset[2], 1);
            // Both changes are undone before the next map, whose sets and volumetric choice may
            // differ.
            switchVolumetrics(scene, volumetrics, false);
            undoSets(scene, t);
        }
}

void renderSceneProbes(int id, KeScene& scene, int& animatedAt)
{
    const SKeScene& record = *scene.document;
    const KeIdTable* table = keSceneContext().probes;
    if (!record.useProbes || !table || !keIdTableGet(*table, scene.ids.probesId))
        return;
    const SKeSceneProbesSettings& settings = record.probesSettings;
    const int ms = bakeTime(record.info, settings.renderTime);
    if (ms != animatedAt)
        keAnimateScene(id, ms);
    animatedAt = ms;
    const float t = keSceneTrackTime(record.info, ms);
    // Probe settings name no volumetric keys: their light is left out.
    const SVolumetricView volumetrics;
    applySets(scene, settings.showSet, settings.hideSet, t);
    switchVolumetrics(scene, volumetrics, true);
    CKeProbes* probes = keProbesObject(scene.ids.probesId);
    // A failed render is only logged, so that the lights and objects are still put back below.
    if (!probes->render(keRenderSceneIntoTarget, true))
        keLog(KE_LOG_ERROR, "Failed to render probes");
    switchVolumetrics(scene, volumetrics, false);
    undoSets(scene, t);
}
} // namespace

void kePrepareSceneRender(int id)
{
    keRenderSceneBakes(id, true, true);
}

void keRenderSceneBakes(int id, bool cubeMaps, bool probes)
{
    KeScene* scene = keUsedSceneSlot(id);
    if (!scene)
        return;
    // Time and visibility are noted first, because the bake moves the scene to other times and
    // ends by hiding it.
    const int time = scene->lastTime;
    const bool wasShown = scene->shown;
    keShowScene(id);
    keAnimateScene(id, 0);
    keShowScene(id);
    // Matches the time 0 the scene was just animated to, so a first map at 0 ms needs no further
    // animation.
    int animatedAt = 0;
    if (cubeMaps)
        renderSceneCubeMaps(id, *scene, animatedAt);
    if (probes)
        renderSceneProbes(id, *scene, animatedAt);
    keShowSceneFxEmitters(*scene, true);
    keHideScene(id);
    for (int i = 0; i < 8; ++i)
        scene->processingCache[size_t(i)] = KE_NOT_SENT;
    // Returns the scene to the time it had, then shows it again only if it was on screen before.
    keAnimateScene(id, time);
    if (wasShown)
        keShowScene(id);
}

void keCreateSceneCubeMap(const KeScene& scene, int index)
{
    const SKeSceneCubeMap& cube = scene.document->cubeMaps[size_t(index)];
    const int id = scene.ids.cubeMapBase + index;
    // A failure is only logged. Rendering and deletion both test whether the cube map exists, so
    // the others keep working.
    if (keMakeCubeMap(id, cube.textureSize, cube.renderType, cube.useLatLong) != 0)
        keLog(KE_LOG_ERROR, "The cubemap id=%d cannot be created", id);
}

bool keCreateSceneProbes(const KeScene& scene)
{
    const SKeScene& record = *scene.document;
    // A scene without probes has nothing that can fail, so this counts as success.
    if (!record.useProbes)
        return true;
    const int id = scene.ids.probesId;
    const SKeSceneProbesSettings& settings = record.probesSettings;
    if (keMakeProbes(id, settings.textureName ? settings.textureName : "") != 0)
    {
        keLog(KE_LOG_ERROR, "The probes id=%d cannot be created", id);
        keLog(KE_LOG_ERROR, "Failed to create probes");
        return false;
    }
    // The set is given its size and probe count here, before the positions are filled in by index.
    // If this fails the ID has already been made, and keReloadScene removes it through
    // keDeleteSceneProbes.
    if (keInitProbes(id, settings.textureSize, int(record.probes.size())) != 0)
    {
        keLog(KE_LOG_ERROR, "The probes id=%d cannot be init", id);
        keLog(KE_LOG_ERROR, "Failed to init probes");
        return false;
    }
    keSetSceneProbePositions(scene);
    return true;
}

void keSetSceneProbePositions(const KeScene& scene)
{
    const SKeScene& record = *scene.document;
    CKeProbes* probes = keProbesObject(scene.ids.probesId);
    if (!probes)
        return;
    for (size_t i = 0; i < record.probes.size(); ++i)
    {
        // Probes stand still: their position is the one at frame 0. A reload calls this alone when
        // probes moved but their count, size and texture name stayed the same.
        const KfFloat3 p = KF_FP3_AtFrame(record.probes[i].position, 0);
        probes->setProbe(u32(i), {p[0], p[1], p[2]}, record.probes[i].radius);
    }
}

void keDeleteSceneProbes(const KeScene& scene)
{
    const KeIdTable* table = keSceneContext().probes;
    if (table && keIdTableGet(*table, scene.ids.probesId))
        keDeleteProbes(scene.ids.probesId);
}
