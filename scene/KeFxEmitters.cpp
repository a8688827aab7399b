/*
 * Creates particle emitters under integer IDs and forwards script settings to the scene node, its
 * simulation and its sprite effect. Creation runs through makeEmitter, which claims the ID, builds
 * the simulation, wraps it in a node under the scene root, gives it an image and, where shaders
 * run, a default effect. Later commands find the record by ID and reach the node through withNode,
 * or the simulation through withDynamic, which skips static emitters. Settings that change the
 * sprite's look finish with refreshEffect, so the new state must be on the node before that call.
 * Deleting takes the record out of the table and removes the node from the scene.
 */
#include "scene/KeFxEmitters.h"

#include "core/KeLog.h"
#include "kf/KfStream.h"
#include "pack/KeFileSystem.h"
#include "particles/CKeParticleSystemSceneNode.h"
#include "render/CKeSceneNodeExt.h"
#include "render/IKeManager.h"
#include "render/IKeSceneManager.h"
#include "render/KeCurlNoise.h"
#include "render/files/KeDataFiles.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneContext.h"
#include "scene/KeSurfaceEffectCommands.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace irr;

namespace
{
// A record whose node is still null counts as missing, so callers may use `node` without testing
// it. makeEmitter has such a record for a while, between claiming the ID and creating the node.
SKeFxEmitter* findEmitter(int id)
{
    KeIdTable* table = keSceneContext().fxEmitters;
    SKeFxEmitter* emitter = table ? keIdTableGetAs<SKeFxEmitter>(*table, id) : nullptr;
    if (!emitter || !emitter->node)
    {
        keLog(KE_LOG_ERROR, "FxEmitter ID %d does not exist. %s", id, keIdLastError(table));
        return nullptr;
    }
    return emitter;
}

// Runs `fn` at once, before returning, so the lambdas below may capture their arguments by
// reference. A missing ID is logged by findEmitter and `fn` is not called.
template <class Fn> void withNode(int id, Fn&& fn)
{
    if (SKeFxEmitter* emitter = findEmitter(id))
        fn(*emitter->node);
}

// The setters of the simulation: a static emitter has none to set.
template <class Fn> void withDynamic(int id, Fn&& fn)
{
    // A static emitter is passed over without a log line, while a missing ID is still logged by
    // the lookup.
    if (SKeFxEmitter* emitter = findEmitter(id); emitter && !emitter->isStatic)
        fn(*emitter->node->getEmitter());
}

// The scene graph and the record each hold the node, so both must let go: remove() detaches it
// from its parent, then the record's reference ends with `emitter`. A null record, or one whose
// node was not made yet, is accepted.
void destroyEmitter(std::unique_ptr<SKeFxEmitter> emitter)
{
    if (emitter && emitter->node)
        emitter->node->remove();
}

// Uses the installed path hook if there is one and the path as given otherwise. `path` must not be
// null; loadImage has handled that case before calling.
std::string resolvePath(const char* path)
{
    const KfPathHooks& hooks = kfGetPathHooks();
    return hooks.resolve ? hooks.resolve(path) : std::string(path);
}

video::ITexture* loadImage(const char* image)
{
    SKeSceneContext& context = keSceneContext();
    if (!image || !*image)
    {
        // A file of the default name (the demo's own, or the engine's in
        // its textures folder) wins over the same image made in code.
        for (const std::string& name : {std::string(KE_DEFAULT_PARTICLE_IMAGE),
                                        keJoinDataPath("textures", KE_DEFAULT_PARTICLE_IMAGE)})
        {
            // A file that exists but does not load is passed over, so the next location and then
            // the generated image still get their turn.
            const std::string file = keFilePathKnownLocation(name);
            if (keFileExist(file))
                if (video::ITexture* texture = keLoadTexture(context.device, file))
                    return texture;
        }
        return keDefaultParticleTexture(context.device->getVideoDriver());
    }
    // A named image has no fallback: if it cannot be loaded the null goes back to makeEmitter,
    // which then gives up the emitter.
    return keLoadTexture(context.device, resolvePath(image));
}

// Makes the node with its emitter under a new ID (an emitter of that ID goes
// first); null after the reason is logged.
SKeFxEmitter* makeEmitter(int id, const char* image, const core::vector3df& size, EKeNozzle nozzle)
{
    SKeSceneContext& context = keSceneContext();
    if (keFxEmitterExist(id))
        keDeleteFxEmitter(id);
    KeIdTable* table = context.fxEmitters;
    auto record = std::make_unique<SKeFxEmitter>();
    // The ID is claimed before anything is built, so a refused one leaves nothing to undo. It also
    // lets the later steps, such as the default effect, address the emitter by its ID.
    if (!table || !context.device || keIdTableInsertRecord(*table, id, record) != 0)
    {
        keLog(KE_LOG_ERROR, "invalid FxEmitter ID %d : %s", id, keIdLastError(table));
        return nullptr;
    }
    SKeFxEmitter* emitter = keIdTableGetAs<SKeFxEmitter>(*table, id);
    // Without a manager the emitter is created with no curl noise source.
    const KeCurlNoise* curl = context.manager ? &context.manager->getCurlNoise() : nullptr;
    KeIrrPtr<CKeFxEmitter> fx = KeIrrPtr<CKeFxEmitter>::adopt(CKeFxEmitter::create(true, 0, curl));
    if (!fx)
    {
        keDeleteFxEmitter(id);
        return nullptr;
    }
    // Starting values for every kind of emitter. The birth rate begins at zero, to be raised with
    // keSetFxEmitterBirthRate; mesh and child emitters pass a zero generator size because their
    // particles start elsewhere.
    fx->setLifeTime(1.0f, 0.1f);
    fx->setGeneratorSize(size.X, size.Y, size.Z);
    fx->setExplosion(0.f);
    fx->setBirthRate(0.f);
    fx->setNozzleType(uint32_t(nozzle));
    scene::ISceneManager* smgr = context.device->getSceneManager();
    // Passing the root node as parent places the node in the scene right away, with a reference of
    // the scene's own; adopt keeps the one from `new` for the record. From here on a failure has
    // to remove the node as well as the record, which keDeleteFxEmitter does.
    emitter->node = KeIrrPtr<CKeParticleSystemSceneNode>::adopt(new CKeParticleSystemSceneNode(
        smgr->getRootSceneNode(), smgr, -1, fx,
        context.manager ? context.manager->getVideoDriverExt() : nullptr));
    video::ITexture* texture = loadImage(image);
    if (!texture)
    {
        keLog(KE_LOG_ERROR, "failed to setup material image");
        keDeleteFxEmitter(id);
        return nullptr;
    }
    emitter->node->setImage(texture);
    // Effects build only where the driver runs shaders; elsewhere the node
    // keeps its built-in sprites without a failure to report.
    if (context.effectManager &&
        context.device->getVideoDriver()->getDriverType() == video::EDT_OPENGL)
        keSetFxEmitterDefaultEffect(id);
    return emitter;
}

// Gets the mesh of a scene object, or null after logging whether the object or only its mesh was
// missing.
scene::IMesh* objectMesh(int objectId)
{
    scene::ISceneNode* node = keGetObjectNode(objectId);
    if (!node)
    {
        keLog(KE_LOG_ERROR, "getObjectMesh: Failed to get iObj=%d", objectId);
        return nullptr;
    }
    scene::IMesh* mesh = keNodeMesh(node);
    if (!mesh)
        keLog(KE_LOG_ERROR, "getObjectMesh: Failed to get mesh for iObj=%d", objectId);
    return mesh;
}

int makeMeshEmitter(int id, const char* image, int objectId, EKeNozzle nozzle)
{
    // Looked up before makeEmitter, which deletes an emitter already using this ID: a wrong object
    // ID therefore leaves the old emitter in place.
    scene::IMesh* mesh = objectMesh(objectId);
    if (!mesh)
    {
        keLog(KE_LOG_ERROR, "failed to get mesh of object ID %d", objectId);
        return -1;
    }
    SKeFxEmitter* emitter = makeEmitter(id, image, {0, 0, 0}, nozzle);
    if (!emitter)
        return -1;
    emitter->node->getEmitter()->setNozzleMesh(mesh);
    return 0;
}

// Unpacks flat script data into keys. Each key takes five floats, the parameter and then four
// values, even for a size gradient that reads just the first value. The second key starts at
// keys[5]: its parameter is keys[5], its size keys[6], its colour keys[6] to keys[9]. A null array
// or a count of zero or less gives an empty gradient.
std::vector<SKeGradientKey> gradientKeys(int count, const float* keys, bool colour)
{
    std::vector<SKeGradientKey> out;
    for (int k = 0; keys && k < count; ++k)
    {
        const float* key = keys + 5 * k;
        SKeGradientKey g;
        g.parameter = key[0];
        for (int c = 0; c < (colour ? 4 : 1); ++c)
            g.value[c] = key[1 + c];
        out.push_back(g);
    }
    return out;
}
} // namespace

int keMakeFxEmitterBox(int id, const char* image, float x, float y, float z)
{
    return makeEmitter(id, image, {x, y, z}, EKeNozzle::Box) ? 0 : -1;
}

int keMakeFxEmitterSphere(int id, const char* image, float x, float y, float z)
{
    return makeEmitter(id, image, {x, y, z}, EKeNozzle::Sphere) ? 0 : -1;
}

int keMakeFxEmitterMeshVertices(int id, const char* image, int objectId)
{
    return makeMeshEmitter(id, image, objectId, EKeNozzle::MeshVertices);
}

int keMakeFxEmitterMeshNormal(int id, const char* image, int objectId)
{
    return makeMeshEmitter(id, image, objectId, EKeNozzle::MeshNormals);
}

int keMakeFxEmitterMeshSurface(int id, const char* image, int objectId)
{
    return makeMeshEmitter(id, image, objectId, EKeNozzle::MeshSurface);
}

// The child kinds are made without a parent; keSetFxEmitterParent connects one afterwards.
int keMakeFxEmitterChild(int id, const char* image)
{
    return makeEmitter(id, image, {0, 0, 0}, EKeNozzle::Parent) ? 0 : -1;
}

int keMakeFxEmitterChildOnDeath(int id, const char* image)
{
    return makeEmitter(id, image, {0, 0, 0}, EKeNozzle::ParentDeaths) ? 0 : -1;
}

int keMakeFxEmitterMeshStatic(int id, const char* image, int objectId)
{
    scene::IMesh* mesh = objectMesh(objectId);
    // With no mesh, makeEmitter is not called, so an emitter already under this ID survives the
    // failure. The box nozzle of zero size only fills the argument; the mesh set below takes its
    // place.
    SKeFxEmitter* emitter = mesh ? makeEmitter(id, image, {0, 0, 0}, EKeNozzle::Box) : nullptr;
    if (!emitter)
    {
        keLog(KE_LOG_ERROR, "failed to create FxEmitter node");
        return -1;
    }
    emitter->node->setStaticMesh(mesh);
    // From here on withDynamic ignores the simulation setters for this ID.
    emitter->isStatic = true;
    return 0;
}

// The quiet counterpart of findEmitter: the same test for record and node, but no log line, as
// makeEmitter asks it about IDs that are normally free.
int keFxEmitterExist(int id)
{
    KeIdTable* table = keSceneContext().fxEmitters;
    const auto* emitter = table ? keIdTableGetAs<SKeFxEmitter>(*table, id) : nullptr;
    return emitter && emitter->node ? 1 : 0;
}

void keDeleteFxEmitter(int id)
{
    KeIdTable* table = keSceneContext().fxEmitters;
    // An ID that is not in the table gives a null record, which destroyEmitter ignores, so
    // deleting twice does no harm and logs nothing.
    if (table)
        destroyEmitter(keIdTableTakeRecord<SKeFxEmitter>(*table, id));
}

void keReleaseFxEmitterRecord(int32_t, void* record)
{
    // Wrapping the raw pointer gives it the same ending as an explicit delete: node out of the
    // scene, then the record freed.
    destroyEmitter(std::unique_ptr<SKeFxEmitter>(static_cast<SKeFxEmitter*>(record)));
}

void keDeleteAllFxEmitters()
{
    KeIdTable* table = keSceneContext().fxEmitters;
    if (!table)
        return;
    keIdTableForEach(*table, [](int32_t id, void*) { keDeleteFxEmitter(id); });
}

// The node is borrowed from the record; it is gone for the caller after the ID is deleted or made
// again.
CKeParticleSystemSceneNode* keGetFxEmitterNode(int id)
{
    SKeFxEmitter* emitter = findEmitter(id);
    return emitter ? emitter->node.get() : nullptr;
}

void keShowFxEmitter(int id)
{
    withNode(id, [](CKeParticleSystemSceneNode& node) { node.setVisible(true); });
}

void keHideFxEmitter(int id)
{
    withNode(id, [](CKeParticleSystemSceneNode& node) { node.setVisible(false); });
}

// A script's NaN would reach every particle through the node transform:
// refused here, where the command can still say which one.
void kePositionFxEmitter(int id, float x, float y, float z)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
    {
        keLog(KE_LOG_ERROR, "FxEmitter ID %d: position is not a number", id);
        return;
    }
    withNode(id, [&](CKeParticleSystemSceneNode& node) { node.setPosition({x, y, z}); });
}

void keRotateFxEmitter(int id, float x, float y, float z)
{
    // One bad component refuses all three, so the node keeps its last good rotation instead of
    // taking half of the new one.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
    {
        keLog(KE_LOG_ERROR, "FxEmitter ID %d: rotation is not a number", id);
        return;
    }
    withNode(id, [&](CKeParticleSystemSceneNode& node) { node.setRotation({x, y, z}); });
}

void keLockFxEmitterOn(int id)
{
    withNode(id,
             [](CKeParticleSystemSceneNode& node)
             {
                 // addChild also takes the node from its old parent, so it moves with the camera
                 // from now on. Its position is not recalculated: the same numbers are now read
                 // relative to the camera. With no active camera the node stays where it was.
                 if (scene::ICameraSceneNode* camera =
                         keSceneContext().device->getSceneManager()->getActiveCamera())
                     camera->addChild(&node);
             });
}

// Puts the node back under the scene root, where its unchanged position counts as a world position
// again.
void keLockFxEmitterOff(int id)
{
    withNode(id, [](CKeParticleSystemSceneNode& node)
             { keSceneContext().device->getSceneManager()->getRootSceneNode()->addChild(&node); });
}

void keSetFxEmitterBirthRate(int id, float rate)
{
    withDynamic(id, [&](CKeFxEmitter& e) { e.setBirthRate(rate); });
}

void keSetFxEmitterVelocity(int id, float x, float y, float z)
{
    withDynamic(id, [&](CKeFxEmitter& e) { e.setVelocity(x, y, z); });
}

void keSetFxEmitterGravity(int id, float x, float y, float z)
{
    withDynamic(id, [&](CKeFxEmitter& e) { e.setGravity(x, y, z); });
}

void keSetFxEmitterParentMotion(int id, float value)
{
    withDynamic(id, [&](CKeFxEmitter& e) { e.setParentMotion(value); });
}

void keSetFxEmitterLifeTime(int id, float life, float spread)
{
    withDynamic(id, [&](CKeFxEmitter& e) { e.setLifeTime(life, spread); });
}

void keSetFxEmitterExplosion(int id, float value)
{
    withDynamic(id, [&](CKeFxEmitter& e) { e.setExplosion(value); });
}

void keSetFxEmitterWeight(int id, float value)
{
    withDynamic(id, [&](CKeFxEmitter& e) { e.setWeight(value, 0.f); });
}

void keSetFxEmitterResistance(int id, float value)
{
    withDynamic(id, [&](CKeFxEmitter& e) { e.setResistance(value, 0.f); });
}

void keSetFxEmitterVibration(int id, float value)
{
    withDynamic(id, [&](CKeFxEmitter& e) { e.setVibration(value, 0.f); });
}

void keSetFxEmitterRandomVelocity(int id, float value)
{
    withDynamic(id, [&](CKeFxEmitter& e) { e.setRandomVelocity(value); });
}

void keSetFxEmitterCurlNoisePower(int id, float value)
{
    withDynamic(id, [&](CKeFxEmitter& e) { e.setCurlNoisePower(value); });
}

void keSetFxEmitterCurlNoiseFrequency(int id, float value)
{
    withDynamic(id, [&](CKeFxEmitter& e) { e.setCurlNoiseFrequency(value); });
}

void keSetFxEmitterParticleLimit(int id, int count)
{
    // Clamped before the unsigned conversion: -1 would otherwise turn into 4294967295, practically
    // no limit, where 0 is what it becomes here.
    withDynamic(id, [&](CKeFxEmitter& e) { e.setParticleLimit(uint32_t(std::max(0, count))); });
}

void keSetFxEmitterParticleSize(int id, float size)
{
    // A NaN or infinite size is dropped silently and the old size stays.
    if (!std::isfinite(size))
        return;
    withNode(id,
             [&](CKeParticleSystemSceneNode& node)
             {
                 // The size given is half of what is stored, and simulation and sprite must get
                 // the same figure: 1.5 reaches both as 3. This goes through withNode, so static
                 // emitters take a size too.
                 node.getEmitter()->setParticleSize(2.f * size, 0.f);
                 node.setSpriteSize(2.f * size);
             });
}

void keSetFxEmitterParent(int id, int parentId)
{
    SKeFxEmitter* emitter = findEmitter(id);
    if (!emitter)
        return;
    KeIdTable* table = keSceneContext().fxEmitters;
    // The table needs no test here, since findEmitter has just found a record in it. The parent
    // gets its own lookup so that the message can name both IDs; on a miss the present parent is
    // kept.
    SKeFxEmitter* parent = keIdTableGetAs<SKeFxEmitter>(*table, parentId);
    if (!parent || !parent->node)
    {
        keLog(KE_LOG_ERROR, "FxEmitter ID %d : parent %d does not exist. %s", id, parentId,
              keIdLastError(table));
        return;
    }
    emitter->node->getEmitter()->setParentEmitter(parent->node->getEmitter());
}

namespace
{
// The sprite effect follows the surface's macros: one built from a file is
// built again for the surface as it is now.
void refreshEffect(int id)
{
    KeIdTable* table = keSceneContext().fxEmitters;
    SKeFxEmitter* emitter = table ? keIdTableGetAs<SKeFxEmitter>(*table, id) : nullptr;
    if (!emitter || !emitter->effectFromFile)
        return;
    // A copy, because the call below receives the ID of this very record and may rewrite
    // effectFile while still reading the path it was given.
    const std::string file = emitter->effectFile;
    keSetFxEmitterEffectFromFile(id, file.c_str());
}
} // namespace

void keSetFxEmitterBlendMode(int id, int mode)
{
    withNode(id,
             [&](CKeParticleSystemSceneNode& node)
             {
                 // Mode 1 adds and mode 3 subtracts; every other number, 0 and 2 included, falls
                 // back to alpha blending.
                 node.setBlendMode(int(mode == 1   ? EKeSpriteBlend::Add
                                       : mode == 3 ? EKeSpriteBlend::Subtract
                                                   : EKeSpriteBlend::Alpha));
                 refreshEffect(id);
             });
}

void keSetFxEmitterColor(int id, uint32_t color)
{
    withNode(id,
             [&](CKeParticleSystemSceneNode& node)
             {
                 // Splits 0xRRGGBB into components from 0 to 1: 0xFF8000 gives 1, about 0.502 and
                 // 0. The top byte is ignored and alpha is set to 1.
                 node.setSpriteColor({float((color >> 16) & 0xFF) / 255.f,
                                      float((color >> 8) & 0xFF) / 255.f,
                                      float(color & 0xFF) / 255.f, 1.f});
                 // Turns off the image's colour in favour of the single colour;
                 // keSetFxEmitterUseImageColor sets both the other way round. It must precede
                 // refreshEffect, which builds for the surface as it stands.
                 node.getSurface()->setColorTexture(false);
                 refreshEffect(id);
             });
}

void keSetFxEmitterUseImageColor(int id)
{
    withNode(id,
             [&](CKeParticleSystemSceneNode& node)
             {
                 // White is neutral when multiplied, so a colour set earlier does not linger as a
                 // tint.
                 node.setSpriteColor({1.f, 1.f, 1.f, 1.f});
                 node.getSurface()->setColorTexture(true);
                 refreshEffect(id);
             });
}

void keSetFxEmitterRotation(int id, float angle)
{
    // Tested before the lookup, so a bad angle is dropped without a message even if the ID is
    // missing too.
    if (std::isfinite(angle))
        withNode(id,
                 [&](CKeParticleSystemSceneNode& node)
                 {
                     // Scripts give degrees and the node takes radians: 90 becomes about 1.571.
                     node.setSpriteRotation(angle * core::DEGTORAD);
                     refreshEffect(id);
                 });
}

void keSetFxEmitterGradientSize(int id, int count, const float* keys)
{
    withNode(id,
             [&](CKeParticleSystemSceneNode& node)
             {
                 // Replaces the whole gradient; a count of 0 hands over an empty one.
                 node.setSizeGradient(gradientKeys(count, keys, false));
                 refreshEffect(id);
             });
}

void keSetFxEmitterGradientColor(int id, int count, const float* keys)
{
    withNode(id,
             [&](CKeParticleSystemSceneNode& node)
             {
                 node.setColorGradient(gradientKeys(count, keys, true));
                 refreshEffect(id);
             });
}

void keSetFxEmitterSelectionMask(int id, uint32_t mask)
{
    withNode(id,
             [&](CKeParticleSystemSceneNode& node)
             {
                 // The mask lives in the node's extension, not in the node, so without a scene
                 // extension, or with a node it does not know, there is nowhere to store it and
                 // the call only logs.
                 IKeSceneManager* sceneExt = keSceneContext().sceneExt;
                 IKeSceneNodeExt* ext = sceneExt ? sceneExt->getNodeExt(&node) : nullptr;
                 if (!ext)
                 {
                     keLog(KE_LOG_ERROR, "FxEmitter ID %d unexpected format (no node extension)",
                           id);
                     return;
                 }
                 ext->setSelectionMask(mask);
             });
}

void keSetFxEmitterDefaultEffect(int id)
{
    // A null path stands for the default effect, so both commands share one way of building.
    keSetFxEmitterEffectFromFile(id, nullptr);
}

void keFxResetEmitter(int id)
{
    // Goes through withNode and not withDynamic, so a static emitter is reset as well.
    withNode(id, [](CKeParticleSystemSceneNode& node) { node.getEmitter()->reset(); });
}

void keFxResetEmitterEmittedCount(int id)
{
    withNode(id, [](CKeParticleSystemSceneNode& node) { node.getEmitter()->resetEmittedCount(); });
}
