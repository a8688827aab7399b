#include "core/KeLog.h"
#include "kf/KfSample.h"
#include "render/KeRendering.h"
#include "render/SKeRenderSettings.h"
#include "scene/KeEffects.h"
#include "scene/KeLights.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneAnimate.h"
#include "scene/KeSceneContext.h"
#include "scene/KeSceneFxEmitters.h"
#include "scene/KeSceneLights.h"
#include "scene/KeSceneObjects.h"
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
        if (&other == &scene || !other.inUse ||
            !keSameTextIgnoringCase(other.name.c_str(), scene.name.c_str()))
            continue;
        const std::vector<SKeSceneObject>& objects = other.document->objects;
        for (size_t i = 0; i < objects.size(); ++i)
        {
            const int candidate = other.ids.objectBase + int(i);
            if (candidate != id && keSameTextIgnoringCase(objects[i].kfilename, object.kfilename) &&
                keObjectExist(candidate))
                return candidate;
        }
    }
    return -1;
}

void logUnbuilt(const KeScene& scene)
{
    const SKeScene& record = *scene.document;
    for (size_t i = 0; i < record.cubeMaps.size(); ++i)
        keLog(KE_LOG_ERROR, "The cubemap id=%d cannot be created", scene.ids.cubeMapBase + int(i));
    if (record.useProbes)
    {
        keLog(KE_LOG_ERROR, "The probes id=%d cannot be created", scene.ids.probesId);
        keLog(KE_LOG_ERROR, "Failed to create probes");
    }
}

void createRenderer(const KeScene& scene)
{
    if (scene.lockToCamera)
        return;
    keApplySceneVelocity(*scene.document);
    if (!scene.document->commands.empty())
        keLog(KE_LOG_WARN, "Load renderer from scene failed : %s",
              "render command files are not available in this build");
}

// Everything a load made, so that a cancelled load leaves nothing behind.
void releaseScene(KeScene& scene)
{
    if (scene.document)
        keDeleteSceneFxEmitters(scene, scene.document->fxEmitters.size());
    keDeleteSceneCameraEffects(scene);
    keDeleteSceneObjects(scene);
    if (!scene.lockToCamera)
        keDeleteSceneLights(scene);
    scene = KeScene();
}

bool createObjects(KeScene& scene)
{
    const int count = int(scene.document->objects.size());
    for (int i = 0; i < count; ++i)
    {
        if (cancelledAt(int(100LL * i / count)))
            return false;
        keCreateSceneObject(scene, i, true);
    }
    return true;
}
} // namespace

void keApplySceneVelocity(const SKeScene& record)
{
    const auto value = [&](const char* key)
    { return KF_FP_AtFrame(record.renderSettingKeys[size_t(keRenderSettingIndex(key))], 0) != 0; };
    keSetVelocityOutput(value("CH_VELOCITY_SOLID"), value("CH_VELOCITY_TRANSPARENT"));
}

void keCreateSceneLights(KeScene& scene)
{
    const std::vector<SKeSceneLight>& lights = scene.document->lights;
    for (size_t i = 0; i < lights.size(); ++i)
    {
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
    scene.name = std::string(name ? name : "").substr(0, 255);
    scene.inUse = true;
    keResetProcessingCache(scene);
    if (scene.document->cameras.empty())
        keLog(KE_LOG_WARN, "There is no camera in the scene");
    scene.frameStart = scene.document->info.frameStart;

    if (!scene.lockToCamera)
        keCreateSceneLights(scene);
    logUnbuilt(scene);
    if (!createObjects(scene))
    {
        releaseScene(scene);
        return 1;
    }
    createRenderer(scene);
    for (size_t i = 0; i < scene.document->objects.size(); ++i)
        keApplySceneSurfaces(scene, int(i));
    keCreateSceneFxEmitters(scene);
    keCreateSceneCameraEffects(scene);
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
    for (KeScene& scene : keSceneSlots())
        if (scene.inUse)
            releaseScene(scene);
}

namespace
{
u32 packedColor(const KfFloat3& rgb)
{
    const auto channel = [](float v) { return u32(std::clamp(v * 255.0f, 0.0f, 255.0f)); };
    return 0xff000000u | channel(rgb[0]) << 16 | channel(rgb[1]) << 8 | channel(rgb[2]);
}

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
    scene->shown = true;
    if (scene->lockToCamera)
        return;
    const SKeScene& record = *scene->document;
    const u32 backdrop = packedColor(KF_FP3_AtFrame(record.backdropZenith, 0));
    keColorBackdrop(backdrop);
    applyCameraRange(record);
    keApplySceneVelocity(record);
    if (IKeRendererManager* manager = keRendererManager())
        manager->getLastFrameInfo()->forceCut();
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
    if (!scene->lockToCamera)
        keSetVelocityOutput(false, false);
    keResetProcessingCache(*scene);
}

void kePrepareSceneRender(int id)
{
    KeScene* scene = keUsedSceneSlot(id);
    if (!scene)
        return;
    // Cube maps and probes cannot be made in this build (logged at load), so
    // preparing leaves the scene as it found it after the shown animation.
    const int time = scene->lastTime;
    const bool wasShown = scene->shown;
    keShowScene(id);
    keAnimateScene(id, 0);
    keShowScene(id);
    keHideScene(id);
    for (int i = 0; i < 8; ++i)
        scene->processingCache[size_t(i)] = KE_NOT_SENT;
    keAnimateScene(id, time);
    if (wasShown)
        keShowScene(id);
}
