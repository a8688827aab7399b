// A scene's "KestPostProcs": camera effects made at load from their effect
// descriptions, shown over their frame range while the scene plays.
#include "core/KeLog.h"
#include "scene/KeEffects.h"
#include "scene/KeSceneSlot.h"

// Effect i gets the ID cameraEffectBase + i and its parameters land at index i of
// cameraEffectParams. Effects past the limit are all at the tail, so skipping them leaves that
// pairing intact. A scene locked to the camera ends with an empty list.
void keCreateSceneCameraEffects(KeScene& scene)
{
    scene.cameraEffectParams.clear();
    if (scene.lockToCamera)
        return;
    const std::vector<SKeScenePostProc>& effects = scene.document->postProcs;
    for (size_t i = 0; i < effects.size(); ++i)
    {
        if (i >= size_t(KE_MAX_CAMERA_SHADERS))
        {
            keLog(KE_LOG_WARN, "Camera shader i=%d > max %d camera shaders", int(i),
                  KE_MAX_CAMERA_SHADERS);
            continue;
        }
        KeEffectParams params(effects[i].effect);
        params.silentErrors = scene.document->info.effectSilentParamError != 0;
        const int id = scene.ids.cameraEffectBase + int(i);
        // A failed load is only logged. Its parameters are still stored below, because leaving
        // them out would shift the index of each later effect.
        if (keMakeCameraEffectFromFile(id, params.file.c_str(), params.compileFlags.c_str()) != 0)
            keLog(KE_LOG_INFO, "The camera shader id=%d file='%s' cannot be loaded", id,
                  params.file.c_str());
        else
            keSetCameraEffectParams(id, params, true);
        scene.cameraEffectParams.push_back(std::move(params));
    }
}

void keDeleteSceneCameraEffects(KeScene& scene)
{
    // An entry may belong to an effect that failed to load, hence the test before each delete.
    for (size_t i = 0; i < scene.cameraEffectParams.size(); ++i)
        if (keCameraEffectExist(scene.ids.cameraEffectBase + int(i)))
            keDeleteCameraEffect(scene.ids.cameraEffectBase + int(i));
    scene.cameraEffectParams.clear();
}
