// What the object and light commands work on: the device, the scene-manager
// extension and their ID tables. The engine owns one, fills it once the
// device and the tables exist and lends it with keUseSceneContext.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "scene/KeIdTable.h"

#include <functional>
#include <memory>

class IKeManager;
class IKeSceneManager;
class IKeVideoDriverExt;
class CKeEffectManager;

struct SKeSceneContext
{
    irr::IrrlichtDevice* device = nullptr;
    IKeSceneManager* sceneExt = nullptr;
    KeIdTable* objects = nullptr;
    KeIdTable* lights = nullptr;
    KeIdTable* cubeMaps = nullptr;
    // Probe sets, one per scene with probes.
    KeIdTable* probes = nullptr;
    KeIdTable* fxEmitters = nullptr;
    // The engine layer: the curl-noise field and the driver extension the
    // particle nodes draw with (null: emitters run, nothing is drawn).
    IKeManager* manager = nullptr;
    KeIdTable* effects = nullptr;
    KeIdTable* cameraEffects = nullptr;
    // Renderers built from scenes' render commands (SKeRendererRecord).
    KeIdTable* renderers = nullptr;
    // The engine's effect manager: the effect commands and the effects
    // objects' surfaces are drawn with are built through it (null: none).
    CKeEffectManager* effectManager = nullptr;
    IKeVideoDriverExt* driverExt = nullptr;
    // Takes a deleted object's triangle selector out of the camera's
    // collision set (set by the ride camera).
    std::function<void(irr::scene::ISceneNode*)> forgetCollision;
    // The window size asked for at set-up: the camera's field of view
    // follows its aspect, whatever the window manager made of it.
    irr::core::dimension2du windowSize;
    // The objects the camera collides with (keSetObjectCollisionOn).
    KeIrrPtr<irr::scene::IMetaTriangleSelector> collisionSet;
    // The clear colour of the view, packed 0xAARRGGBB.
};

// Lends the context the commands work on (null: none).
void keUseSceneContext(SKeSceneContext* context);
// The lent context; without one an empty context (no device, no tables)
// whose changes are dropped.
SKeSceneContext& keSceneContext();

// The record types the commands keep in the tables. A table never owns its
// records: these helpers hand a record to a table and take it back.
template <class Record>
int keIdTableInsertRecord(KeIdTable& table, int32_t id, std::unique_ptr<Record>& record)
{
    if (keIdTableInsert(table, id, record.get()) != 0)
        return -1;
    record.release();
    return 0;
}

template <class Record> std::unique_ptr<Record> keIdTableTakeRecord(KeIdTable& table, int32_t id)
{
    auto* record = keIdTableGetAs<Record>(table, id);
    if (!record || keIdTableRemove(table, id) != 0)
        return nullptr;
    return std::unique_ptr<Record>(record);
}
