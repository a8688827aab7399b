#include "core/KeLog.h"
#include "scene/KeCubeMaps.h"
#include "scene/KeLights.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneAnimate.h"
#include "scene/KeSceneFxEmitters.h"
#include "scene/KeSceneLights.h"
#include "scene/KeSceneObjects.h"
#include "scene/KeSceneRenderer.h"
#include "scene/KeSceneSlot.h"

#include <cstring>
#include <utility>

namespace
{
bool sameText(const char* a, const char* b)
{
    return (a ? std::strcmp(a, b ? b : "") : (b && *b ? 1 : 0)) == 0;
}

bool sameElement(const KfElement& a, const KfElement& b, KfValueType type)
{
    if (a.count != b.count || a.words != b.words)
        return false;
    const size_t bytes = type == KF_STR ? a.count : size_t(a.words) * 4;
    return bytes == 0 || std::memcmp(a.data, b.data, bytes) == 0;
}

// Two KF entries with the same name, type and content, children included.
bool sameEntry(const KfNode* a, const KfNode* b)
{
    if (!a || !b)
        return a == b;
    if (a->kind != b->kind || a->count != b->count || std::strcmp(a->name, b->name) != 0)
        return false;
    if (a->kind == KF_NODE)
    {
        for (uint32_t i = 0; i < a->count; ++i)
            if (!sameEntry(a->children[i], b->children[i]))
                return false;
        return true;
    }
    if (a->type != b->type)
        return false;
    if (a->kind == KF_ARRAY)
    {
        for (uint32_t i = 0; i < a->count; ++i)
            if (!sameElement(a->elements[i], b->elements[i], a->type))
                return false;
        return true;
    }
    return sameElement({a->count, a->words, a->data, a->track},
                       {b->count, b->words, b->data, b->track}, a->type);
}

const SKeSceneObjectFile* surfacesOf(const SKeScene& record, const SKeSceneObject& object)
{
    return object.sceneObject >= 0 ? &record.sceneObjects[size_t(object.sceneObject)] : nullptr;
}

// Surfaces that need new textures or a new surface count need a new object.
bool sameSurfaceLayout(const SKeSceneObjectFile* a, const SKeSceneObjectFile* b)
{
    if (!a || !b)
        return a == b;
    if (a->surfaces.size() != b->surfaces.size())
        return false;
    for (size_t i = 0; i < a->surfaces.size(); ++i)
    {
        if (!sameText(a->surfaces[i].name, b->surfaces[i].name))
            return false;
        for (size_t c = 0; c < a->surfaces[i].channels.size(); ++c)
            if (!sameText(a->surfaces[i].channels[c].imgFilename,
                          b->surfaces[i].channels[c].imgFilename) ||
                a->surfaces[i].channels[c].imgMipmap != b->surfaces[i].channels[c].imgMipmap)
                return false;
    }
    return true;
}

bool needsNewObject(const SKeScene& oldRecord, const SKeSceneObject& before,
                    const SKeScene& newRecord, const SKeSceneObject& after)
{
    return !sameText(before.kfilename, after.kfilename) ||
           before.pointCloudCount != after.pointCloudCount ||
           before.pointCloudFlags != after.pointCloudFlags ||
           !sameText(before.mdd.filename, after.mdd.filename) ||
           !sameText(before.vertexTextureName, after.vertexTextureName) ||
           !sameSurfaceLayout(surfacesOf(oldRecord, before), surfacesOf(newRecord, after));
}

bool sameObject(const SKeScene& oldRecord, const SKeSceneObject& before, const SKeScene& newRecord,
                const SKeSceneObject& after)
{
    const SKeSceneObjectFile* a = surfacesOf(oldRecord, before);
    const SKeSceneObjectFile* b = surfacesOf(newRecord, after);
    return sameEntry(before.entry, after.entry) &&
           sameEntry(a ? a->entry : nullptr, b ? b->entry : nullptr);
}

void recreateObject(KeScene& scene, int index)
{
    const int id = scene.ids.objectBase + index;
    if (keObjectExist(id))
        keDeleteObject(id);
    if (keCreateSceneObject(scene, index, false) == 0)
        keApplySceneSurfaces(scene, index);
}

// Keeps what did not change: objects of a list of the same length are
// recreated only when their mesh, cache or surface layout changed.
void reloadObjects(KeScene& scene, const SKeScene& oldRecord)
{
    const SKeScene& newRecord = *scene.document;
    // Another colour space for 8-bit files changes every texture an object
    // loaded: the whole list is made again.
    if (oldRecord.objects.size() != newRecord.objects.size() ||
        oldRecord.colorSpace8BitFiles != newRecord.colorSpace8BitFiles)
    {
        for (size_t i = 0; i < oldRecord.objects.size(); ++i)
            if (keObjectExist(scene.ids.objectBase + int(i)))
                keDeleteObject(scene.ids.objectBase + int(i));
        for (size_t i = 0; i < newRecord.objects.size(); ++i)
            recreateObject(scene, int(i));
        return;
    }
    for (size_t i = 0; i < newRecord.objects.size(); ++i)
    {
        const SKeSceneObject& before = oldRecord.objects[i];
        const SKeSceneObject& after = newRecord.objects[i];
        if (needsNewObject(oldRecord, before, newRecord, after))
            recreateObject(scene, int(i));
        else if (!sameObject(oldRecord, before, newRecord, after))
        {
            const int id = scene.ids.objectBase + int(i);
            keSetObjectShadowOption(id, (after.shadowOpts & 2) != 0);
            keSetObjectSelectionMask(id, uint32_t(after.selectionMask));
            keApplySceneSurfaces(scene, int(i));
        }
    }
}

void reloadLights(KeScene& scene, const SKeScene& oldRecord)
{
    if (scene.lockToCamera)
        return;
    const SKeScene& newRecord = *scene.document;
    if (oldRecord.lights.size() != newRecord.lights.size())
    {
        for (size_t i = 0; i < oldRecord.lights.size(); ++i)
            if (keLightExist(scene.ids.lightBase + int(i)))
                keDeleteLight(scene.ids.lightBase + int(i));
        keCreateSceneLights(scene);
        return;
    }
    for (size_t i = 0; i < newRecord.lights.size(); ++i)
        if (!sameEntry(oldRecord.lights[i].entry, newRecord.lights[i].entry))
            keSetupSceneLight(scene.ids.lightBase + int(i), newRecord.lights[i]);
}

bool sameCubeMapTexture(const SKeSceneCubeMap& a, const SKeSceneCubeMap& b)
{
    return a.textureSize == b.textureSize && a.renderType == b.renderType &&
           a.useLatLong == b.useLatLong;
}

void recreateCubeMap(const KeScene& scene, int index)
{
    const int id = scene.ids.cubeMapBase + index;
    if (keCubeMapExist(id))
        keDeleteCubeMap(id);
    keCreateSceneCubeMap(scene, index);
}

// Whether anything in the list changed. A cube map whose texture keys changed
// is made again; the objects that reflect it get it at the next animation.
bool reloadCubeMaps(const KeScene& scene, const SKeScene& oldRecord)
{
    const SKeScene& newRecord = *scene.document;
    if (oldRecord.cubeMaps.size() != newRecord.cubeMaps.size())
    {
        for (size_t i = 0; i < oldRecord.cubeMaps.size(); ++i)
            if (keCubeMapExist(scene.ids.cubeMapBase + int(i)))
                keDeleteCubeMap(scene.ids.cubeMapBase + int(i));
        for (size_t i = 0; i < newRecord.cubeMaps.size(); ++i)
            keCreateSceneCubeMap(scene, int(i));
        return true;
    }
    bool changed = false;
    for (size_t i = 0; i < newRecord.cubeMaps.size(); ++i)
    {
        const SKeSceneCubeMap& before = oldRecord.cubeMaps[i];
        const SKeSceneCubeMap& after = newRecord.cubeMaps[i];
        if (sameEntry(before.entry, after.entry))
            continue;
        changed = true;
        if (!sameCubeMapTexture(before, after))
            recreateCubeMap(scene, int(i));
    }
    return changed;
}

bool sameProbes(const SKeScene& a, const SKeScene& b)
{
    if (a.useProbes != b.useProbes || a.probes.size() != b.probes.size() ||
        !sameEntry(a.probesSettings.entry, b.probesSettings.entry))
        return false;
    for (size_t i = 0; i < a.probes.size(); ++i)
        if (!sameEntry(a.probes[i].entry, b.probes[i].entry))
            return false;
    return true;
}

bool sameProbeTextures(const SKeScene& a, const SKeScene& b)
{
    return a.useProbes && b.useProbes && a.probes.size() == b.probes.size() &&
           sameText(a.probesSettings.textureName, b.probesSettings.textureName) &&
           a.probesSettings.textureSize == b.probesSettings.textureSize;
}

// Whether the probe set changed. Moved probes keep their set; another count,
// size or texture name makes the set again, which cannot be done while
// something else still holds its textures.
bool reloadProbes(const KeScene& scene, const SKeScene& oldRecord)
{
    const SKeScene& newRecord = *scene.document;
    if (sameProbes(oldRecord, newRecord))
        return false;
    if (sameProbeTextures(oldRecord, newRecord))
    {
        keSetSceneProbePositions(scene);
        return true;
    }
    if (oldRecord.useProbes)
        keDeleteSceneProbes(scene);
    if (!keCreateSceneProbes(scene))
    {
        keLog(KE_LOG_WARN, "Cannot recreate probes in use; need to restart the engine");
        keDeleteSceneProbes(scene);
    }
    return true;
}

// A changed command section makes the renderer again: the old one, and the
// old record's command effects, go first.
void reloadRenderer(KeScene& scene, std::unique_ptr<SKeScene>& oldRecord)
{
    if (scene.lockToCamera || sameEntry(oldRecord->renderCommands, scene.document->renderCommands))
        return;
    std::swap(scene.document, oldRecord);
    keSelectSceneRenderer(scene, false);
    keDeleteSceneRenderer(scene);
    std::swap(scene.document, oldRecord);
    keLoadSceneRenderer(scene);
}
} // namespace

int keReloadScene(const char* path, int id, int flags)
{
    KeScene* slot = keUsedSceneSlot(id);
    if (!slot)
        return -1;
    std::string error;
    std::unique_ptr<SKeScene> document = keLoadSceneSchema(path ? path : "", error);
    if (!document)
    {
        keLog(KE_LOG_ERROR, "Failed to load scene file '%s', error: %s", path ? path : "",
              error.c_str());
        return -1;
    }
    KeScene& scene = *slot;
    std::unique_ptr<SKeScene> oldRecord = std::exchange(scene.document, std::move(document));
    scene.frameStart = scene.document->info.frameStart;
    // Before the objects, which take their cube maps as they are made.
    const bool cubeMapsChanged = reloadCubeMaps(scene, *oldRecord);
    const bool probesChanged = reloadProbes(scene, *oldRecord);
    reloadLights(scene, *oldRecord);
    reloadObjects(scene, *oldRecord);
    // Emitters hold no keys of their own: made again from the new record.
    keDeleteSceneFxEmitters(scene, oldRecord->fxEmitters.size());
    keCreateSceneFxEmitters(scene);
    reloadRenderer(scene, oldRecord);
    keResetProcessingCache(scene);
    // Reflections are rendered again when their own description changed,
    // and, unless the caller asks not to bake, when the scene is animated or
    // anything else in it changed: they would show the old scene otherwise.
    const SKeSceneInfo& info = scene.document->info;
    const bool bake = (flags & 1) == 0 && (info.frameEnd - info.frameStart > 2 ||
                                           !sameEntry(oldRecord->scene, scene.document->scene));
    if (cubeMapsChanged || probesChanged || bake)
        keRenderSceneBakes(id, cubeMapsChanged || bake, probesChanged || bake);
    if (scene.shown)
        keShowScene(id);
    keAnimateScene(id, scene.lastTime);
    return 0;
}
