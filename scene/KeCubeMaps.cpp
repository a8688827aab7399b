/*
 * Manages cube maps and probe sets, each kept under an ID in its own table of the scene context. A
 * table entry is a heap record holding a counted pointer; making one builds and initialises the
 * object first and enters it in the table last, so a failed build does not occupy the ID. Deleting
 * takes the record out of the table and then clears the places that still refer to its object.
 * Cube map faces are drawn by handing keRenderSceneIntoTarget to the cube map as a callback.
 */
#include "scene/KeCubeMaps.h"

#include "core/KeLog.h"
#include "render/CKeCubeMap.h"
#include "render/CKeProbes.h"
#include "render/IKeManager.h"
#include "render/IKeSceneManager.h"
#include "render/IKeSceneNodeExt.h"
#include "render/KeRendering.h"
#include "render/gl/IKeVideoDriverExt.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneContext.h"

#include <memory>

namespace
{
// The table stores records as untyped pointers, so lookups and the release function must name this
// same type.
struct SKeCubeMapRecord
{
    KeIrrPtr<CKeCubeMap> cubeMap;
};

struct SKeProbesRecord
{
    KeIrrPtr<CKeProbes> probes;
};

// Logs a missing ID as an error. Callers for which a missing ID is a normal answer, such as
// keCubeMapExist and keCubeMapTexture, ask the table directly instead.
SKeCubeMapRecord* findCubeMap(int id)
{
    KeIdTable* table = keSceneContext().cubeMaps;
    SKeCubeMapRecord* record = table ? keIdTableGetAs<SKeCubeMapRecord>(*table, id) : nullptr;
    if (!record)
        keLog(KE_LOG_ERROR, "CubeMap ID %d does not exist. %s", id, keIdLastError(table));
    return record;
}

SKeProbesRecord* findProbes(int id)
{
    KeIdTable* table = keSceneContext().probes;
    SKeProbesRecord* record = table ? keIdTableGetAs<SKeProbesRecord>(*table, id) : nullptr;
    if (!record)
        keLog(KE_LOG_ERROR, "Probes ID %d does not exist. %s", id, keIdLastError(table));
    return record;
}

irr::video::IVideoDriver* videoDriver()
{
    irr::IrrlichtDevice* device = keSceneContext().device;
    return device ? device->getVideoDriver() : nullptr;
}

// Objects keep the texture only; a deleted cube map must leave none behind.
void forgetOnObjects(irr::video::ITexture* texture)
{
    const KeIdTable* objects = keSceneContext().objects;
    if (!texture || !objects)
        return;
    keIdTableForEach(*objects,
                     [texture](int32_t, void* record)
                     {
                         auto* object = static_cast<SKeObject*>(record);
                         IKeSceneNodeExt* ext =
                             object->node ? keFindNodeExt(object->node.get()) : nullptr;
                         if (!ext)
                             return;
                         // The two slots are tested one by one, since an object may hold the same
                         // texture in both.
                         if (ext->getCubeMap() == texture)
                             ext->setCubeMap(nullptr);
                         if (ext->getCubeMap2() == texture)
                             ext->setCubeMap2(nullptr);
                     });
}
} // namespace

bool keRenderSceneIntoTarget(irr::video::ITexture* target)
{
    // Set by the callback, so a target that was bound but not drawn still counts as failure. It
    // has to stand on the right of the && below: read first, it would still be false.
    bool drawn = false;
    IKeVideoDriverExt* ext = keSceneContext().driverExt;
    return keRenderIntoTarget(
               [&](IKeRenderer& renderer)
               {
                   // The faces are read by the engine's shaders, which take
                   // texture targets top row first: binding the target
                   // through the extension first gives every draw of the
                   // renderer, Irrlicht's own materials too, that orientation.
                   if (ext)
                       ext->setRenderTarget(target, false, false, irr::video::SColor(0));
                   drawn = renderer.render(target);
               }) &&
           drawn;
}

int keMakeCubeMap(int id, int textureSize, int renderType, int latLong)
{
    KeIdTable* table = keSceneContext().cubeMaps;
    IKeManager* manager = keSceneContext().manager;
    auto record = std::make_unique<SKeCubeMapRecord>();
    // Checked before any texture is created. Free IDs from 0 to capacity - 1 pass; with a capacity
    // of 100, ID 99 is the last one.
    if (!table || keIdTableGet(*table, id) || id < 0 || id >= table->capacity)
    {
        // Let the table say why the ID cannot be taken.
        if (table)
            keIdTableInsert(*table, id, nullptr);
        keLog(KE_LOG_ERROR, "invalid CubeMap ID %d : %s", id, keIdLastError(table));
        return -1;
    }
    // The filtered kind stores half floats, which keep values above 1; the plain kind uses 8 bits
    // per channel.
    const bool filtered = renderType == 1;
    record->cubeMap = KeIrrPtr<CKeCubeMap>::adopt(new CKeCubeMap(videoDriver(), manager));
    const irr::video::ECOLOR_FORMAT format =
        filtered ? irr::video::ECF_A16B16G16R16F : irr::video::ECF_A8R8G8B8;
    if (!manager || textureSize <= 0 ||
        !record->cubeMap->create(irr::u32(textureSize), format, filtered, latLong != 0))
    {
        keLog(KE_LOG_ERROR, "Failed to create cube map");
        return -1;
    }
    if (keIdTableInsertRecord(*table, id, record) != 0)
    {
        keLog(KE_LOG_ERROR, "invalid CubeMap ID %d : %s", id, keIdLastError(table));
        return -1;
    }
    return 0;
}

int keCubeMapExist(int id)
{
    const KeIdTable* table = keSceneContext().cubeMaps;
    return table && keIdTableGet(*table, id) ? 1 : 0;
}

void keDeleteCubeMap(int id)
{
    if (!findCubeMap(id))
        return;
    // The local record still holds the cube map while the objects are searched, so the texture
    // compared against them exists until the function returns.
    auto record = keIdTableTakeRecord<SKeCubeMapRecord>(*keSceneContext().cubeMaps, id);
    forgetOnObjects(record->cubeMap->getTexture());
}

int keCubeMapRendered(int id)
{
    const SKeCubeMapRecord* record = findCubeMap(id);
    return record && record->cubeMap->isRendered() ? 1 : 0;
}

int keRenderCubeMap(int id, float x, float y, float z, int force)
{
    SKeCubeMapRecord* record = findCubeMap(id);
    if (!record)
        return -1;
    // An already rendered cube map counts as success, so callers can ask on every frame and pay
    // for one rendering.
    if (!force && record->cubeMap->isRendered())
        return 0;
    // The callback draws whichever target it is given, with the renderer current at that moment.
    if (!record->cubeMap->render(keRenderSceneIntoTarget, {x, y, z}, true))
    {
        keLog(KE_LOG_ERROR, "Failed to render cube map");
        return -1;
    }
    return 0;
}

// Hands out a borrowed pointer without adding a reference, so it should not be kept past
// keDeleteCubeMap.
IKeCubeMap* keCubeMapObject(int id)
{
    SKeCubeMapRecord* record = findCubeMap(id);
    return record ? record->cubeMap.get() : nullptr;
}

irr::video::ITexture* keCubeMapTexture(int id)
{
    const KeIdTable* table = keSceneContext().cubeMaps;
    const SKeCubeMapRecord* record =
        table ? keIdTableGetAs<SKeCubeMapRecord>(*table, id) : nullptr;
    return record ? record->cubeMap->getTexture() : nullptr;
}

void keReleaseCubeMapRecord(int32_t, void* record)
{
    // The cast matters: deleting through a void pointer would not run the record's destructor, and
    // the cube map's reference would never be dropped.
    delete static_cast<SKeCubeMapRecord*>(record);
}

int keMakeProbes(int id, const char* textureName)
{
    KeIdTable* table = keSceneContext().probes;
    IKeManager* manager = keSceneContext().manager;
    if (!table || !manager || !videoDriver())
        return -1;
    auto record = std::make_unique<SKeProbesRecord>();
    record->probes =
        KeIrrPtr<CKeProbes>::adopt(new CKeProbes(textureName, videoDriver(), manager));
    // The || runs init first, so a set that fails to initialise never reaches the table. Unlike
    // keMakeCubeMap, the ID is not checked beforehand but left to the insertion.
    if (!record->probes->init() || keIdTableInsertRecord(*table, id, record) != 0)
        return -1;
    return 0;
}

int keInitProbes(int id, int textureSize, int count)
{
    SKeProbesRecord* record = findProbes(id);
    // Signs are checked before the casts below, where -1 would turn into 4294967295.
    if (!record || textureSize <= 0 || count <= 0)
        return -1;
    return record->probes->create(irr::u32(textureSize), irr::u32(count)) ? 0 : -1;
}

CKeProbes* keProbesObject(int id)
{
    SKeProbesRecord* record = findProbes(id);
    return record ? record->probes.get() : nullptr;
}

void keDeleteProbes(int id)
{
    KeIdTable* table = keSceneContext().probes;
    if (!findProbes(id))
        return;
    auto record = keIdTableTakeRecord<SKeProbesRecord>(*table, id);
    IKeSceneManager* sceneExt = keSceneContext().sceneExt;
    // The scene manager may be using this very set. It is detached while the local record still
    // holds the probes; another active set is left in place.
    if (sceneExt && sceneExt->getActiveProbes() == record->probes.get())
        sceneExt->setActiveProbes(nullptr);
}

void keReleaseProbesRecord(int32_t, void* record)
{
    delete static_cast<SKeProbesRecord*>(record);
}
