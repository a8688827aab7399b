/*
 * Turns the emitter entries of a scene record into engine particle emitters and feeds them their
 * tracks. Entry i is tied to the engine only through the ID emitterBase + i, so the order of the
 * record must not change while its emitters live. Creation makes every emitter first and links
 * children afterwards; the scene's objects must exist by then, because mesh emitters look theirs
 * up by name. An entry that cannot be made is logged and left out, and the later passes test for
 * existence before they use an ID.
 */
#include "scene/KeSceneFxEmitters.h"

#include "core/KeLog.h"
#include "kf/KfSample.h"
#include "particles/IKeFxEmitter.h"
#include "scene/KeFxEmitters.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneAnimate.h"
#include "scene/KeSceneLights.h"
#include "scene/KeSceneSchema.h"
#include "scene/KeSceneSlot.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Looks the name up in keParticleFxKeyNames and returns the key in the same slot, so the two
// arrays must keep the same order. An unlisted name gives null, which number() reads as 0.
const KfNode* fxKey(const SKeSceneFxEmitter& emitter, const char* name)
{
    for (size_t i = 0; i < keParticleFxKeyNames.size(); ++i)
        if (std::strcmp(keParticleFxKeyNames[i], name) == 0)
            return emitter.particleFxKeys[i];
    return nullptr;
}

// Works as fxKey does, on the pair keHyperVoxelKeyNames and hyperVoxelKeys.
const KfNode* hvKey(const SKeSceneFxEmitter& emitter, const char* name)
{
    for (size_t i = 0; i < keHyperVoxelKeyNames.size(); ++i)
        if (std::strcmp(keHyperVoxelKeyNames[i], name) == 0)
            return emitter.hyperVoxelKeys[i];
    return nullptr;
}

// A number key: an integer as stored, a float value or track at t.
float number(const KfNode* key, float t)
{
    if (!key)
        return 0.f;
    if (key->type == KF_I4 || key->type == KF_U4)
        return float(kfInt(key));
    return KF_FP_Lerp(key, t);
}

const char* imageOf(const SKeSceneFxEmitter& emitter)
{
    return kfString(hvKey(emitter, "clipFilename"));
}

// For log lines only: a null string must not reach a %s format. The make calls get the plain
// imageOf result.
const char* shownImage(const SKeSceneFxEmitter& emitter)
{
    const char* image = imageOf(emitter);
    return image ? image : "<no clip file>";
}

// The first object of the scene of the emitter's name (ignoring case) that
// exists; -1 when none.
int objectNamed(const KeScene& scene, const SKeSceneFxEmitter& emitter)
{
    const std::vector<SKeSceneObject>& objects = scene.document->objects;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const int id = scene.ids.objectBase + int(i);
        if (keSameTextIgnoringCase(objects[i].name, emitter.name) && keObjectExist(id))
            return id;
    }
    return -1;
}

// Makes one emitter and sets what is read once, at time 0. Particle size, particle limit, blend
// mode, colour, clip rotation and gradients are set only here; life time and explosion are sent
// again by animateEmitter on every frame.
void makeEmitter(const KeScene& scene, size_t index)
{
    const SKeSceneFxEmitter& emitter = scene.document->fxEmitters[index];
    const int id = scene.ids.emitterBase + int(index);
    const char* image = imageOf(emitter);
    const int nozzle = keSettingInt(fxKey(emitter, "nozzle"), 0);
    // Nozzles 2, 3 and 5 emit from a mesh and type 1 always does, so these need an object. The
    // numbers must agree with the mesh cases of keSceneNozzleToEngine.
    const bool needsObject = emitter.type == 1 || nozzle == 2 || nozzle == 3 || nozzle == 5;
    const int object = needsObject ? objectNamed(scene, emitter) : -1;
    if (needsObject && object < 0)
    {
        keLog(KE_LOG_ERROR, "fxemitter mesh id=%d image file='%s' cannot find object ", id,
              shownImage(emitter));
        return;
    }
    const KfFloat3 size = KF_FP3_AtFrame(fxKey(emitter, "generatorSize"), 0);
    if (emitter.type == 1)
        keMakeFxEmitterMeshStatic(id, image, object);
    else if (emitter.type == 0)
        switch (keSceneNozzleToEngine(nozzle))
        {
        case int(EKeNozzle::Box):
            keMakeFxEmitterBox(id, image, size[0], size[1], size[2]);
            break;
        case int(EKeNozzle::Sphere):
            keMakeFxEmitterSphere(id, image, size[0], size[1], size[2]);
            break;
        case int(EKeNozzle::MeshVertices):
            keMakeFxEmitterMeshVertices(id, image, object);
            break;
        case int(EKeNozzle::MeshNormals):
            keMakeFxEmitterMeshNormal(id, image, object);
            break;
        case int(EKeNozzle::MeshSurface):
            keMakeFxEmitterMeshSurface(id, image, object);
            break;
        case int(EKeNozzle::Parent):
            keMakeFxEmitterChild(id, image);
            break;
        case int(EKeNozzle::ParentDeaths):
            keMakeFxEmitterChildOnDeath(id, image);
            break;
        default:
            keLog(KE_LOG_ERROR, "Unsupported Nozzle type %d for fxemitter id=%d (image file='%s')",
                  nozzle, id, shownImage(emitter));
        }
    // The results of the make calls are not looked at; this one test catches a failed call, an
    // unsupported nozzle and a type other than 0 or 1. Without it the setters below would run on
    // an ID that has no emitter.
    if (!keFxEmitterExist(id))
    {
        keLog(KE_LOG_ERROR, "The fxemitter id=%d (image file='%s') cannot be created", id,
              shownImage(emitter));
        return;
    }
    if (const KfNode* mask = kfFind(emitter.entry, "selectionMask"))
        keSetFxEmitterSelectionMask(id, kfUint(mask));
    keSetFxEmitterParticleSize(id, number(hvKey(emitter, "particleSize"), 0));
    keSetFxEmitterLifeTime(id, number(fxKey(emitter, "lifeTime"), 0),
                           number(fxKey(emitter, "lifeTime_pm"), 0));
    keSetFxEmitterExplosion(id, number(fxKey(emitter, "explosion"), 0));
    keSetFxEmitterParticleLimit(id, int(number(fxKey(emitter, "particleLimit"), 0)));
    keSetFxEmitterBlendMode(id, keSettingInt(hvKey(emitter, "clipAlpha"), 0));
    // With the flag of value 2 the particles take the image's colours and the "color" key is not
    // read.
    if (keSettingInt(hvKey(emitter, "clipFlags"), 0) & 2)
        keSetFxEmitterUseImageColor(id);
    else
    {
        const KfFloat3 c = KF_FP3_AtFrame(hvKey(emitter, "color"), 0);
        // Clamping comes before the conversion, since a channel above 255 would spill into its
        // neighbour and a negative float has no defined unsigned value. For example (1, 0.5, 0)
        // packs to 0xFF7F00.
        const auto channel = [](float v) { return uint32_t(std::clamp(v * 255.f, 0.f, 255.f)); };
        keSetFxEmitterColor(id, channel(c[0]) << 16 | channel(c[1]) << 8 | channel(c[2]));
    }
    keSetFxEmitterRotation(id, number(hvKey(emitter, "clipRotation"), 0));
    // The first pass handles the size gradient, the second the colour gradient.
    for (const bool colour : {false, true})
    {
        const KfNode* gradient = hvKey(emitter, colour ? "gradientColor" : "gradientParticleSize");
        if (!gradient || gradient->type != KF_FP)
            continue;
        // Both gradients are flat arrays with five floats to a key, so 10 floats are passed as 2
        // keys.
        const uint32_t floats = kfCount(gradient);
        std::vector<float> keys(floats);
        for (uint32_t i = 0; i < floats; ++i)
            keys[i] = kfFloatItem(gradient, i);
        colour ? keSetFxEmitterGradientColor(id, int(floats / 5), keys.data())
               : keSetFxEmitterGradientSize(id, int(floats / 5), keys.data());
    }
    keSetFxEmitterDefaultEffect(id);
}

// Runs as a second pass because a parent may stand later in the list than its child: entry 0 may
// name entry 3. Only emitters of type 0 with nozzle 7 to 9 take a parent. If the parent is
// missing, the child stays in place without a link.
void linkParent(const KeScene& scene, size_t index)
{
    const SKeSceneFxEmitter& emitter = scene.document->fxEmitters[index];
    const int id = scene.ids.emitterBase + int(index);
    const int nozzle = keSettingInt(fxKey(emitter, "nozzle"), 0);
    if (emitter.type != 0 || nozzle < 7 || nozzle > 9 || !keFxEmitterExist(id))
        return;
    // The record stores the parent as an index into the same emitter list, negative for none, so
    // it is turned into an engine ID here.
    const int parent = emitter.parent >= 0 ? scene.ids.emitterBase + emitter.parent : -1;
    if (parent < 0 || !keFxEmitterExist(parent))
    {
        keLog(KE_LOG_ERROR, "fxemitter parent-emitter id=%d cannot find parent emitter", id);
        return;
    }
    keSetFxEmitterParent(id, parent);
}

// Tracks are sampled at t, in track frames, while frame is the scene frame and serves only the
// comparison with "startFrame".
void animateEmitter(const KeScene& scene, size_t index, float t, float frame)
{
    const SKeSceneFxEmitter& emitter = scene.document->fxEmitters[index];
    const int id = scene.ids.emitterBase + int(index);
    if (!keFxEmitterExist(id))
        return;
    const KfFloat3 position = KF_FP3_Lerp(emitter.position, t);
    const KfFloat3 rotation = KF_FP3_Slerp_HPB_To_XYZ(emitter.rotation, t);
    irr::core::vector3df at(position[0], position[1], position[2]);
    // The sampler gives radians and the engine takes degrees.
    irr::core::vector3df turn(rotation[0] * KE_DEGREES_PER_RADIAN,
                              rotation[1] * KE_DEGREES_PER_RADIAN,
                              rotation[2] * KE_DEGREES_PER_RADIAN);
    // An overlay scene's emitters sit in the view: placed from the camera
    // each frame, while their particles, once born, stay in the world.
    if (scene.lockToCamera)
        if (irr::scene::ICameraSceneNode* camera = keActiveSceneCamera())
        {
            // The inverse of the view matrix leads from camera space to the world. The local
            // placement is applied first, so an emitter at (0, 0, 10) ends up 10 units in front of
            // the camera. Without an active camera the track values are used as world values.
            irr::core::matrix4 view;
            view.buildCameraLookAtMatrixLH(camera->getAbsolutePosition(), camera->getTarget(),
                                           camera->getUpVector());
            irr::core::matrix4 fromView;
            view.getInverse(fromView);
            irr::core::matrix4 local;
            local.setRotationDegrees(turn);
            local.setTranslation(at);
            const irr::core::matrix4 world = fromView * local;
            at = world.getTranslation();
            turn = world.getRotationDegrees();
        }
    kePositionFxEmitter(id, at.X, at.Y, at.Z);
    keRotateFxEmitter(id, turn.X, turn.Y, turn.Z);
    const auto fx = [&](const char* name) { return number(fxKey(emitter, name), t); };
    const auto fx3 = [&](const char* name) { return KF_FP3_Lerp(fxKey(emitter, name), t); };
    // A "fixed" emitter is held at birth rate 0 until its start frame. With startFrame 30, frame
    // 12 gives 0 and frame 30 already gives the track's rate. The other settings are still sent
    // while it waits.
    const bool waiting = keSettingInt(fxKey(emitter, "fixed"), t) != 0 &&
                         frame < number(fxKey(emitter, "startFrame"), t);
    keSetFxEmitterBirthRate(id, waiting ? 0.f : fx("birthRate"));
    const KfFloat3 velocity = fx3("velocity");
    keSetFxEmitterVelocity(id, velocity[0], velocity[1], velocity[2]);
    keSetFxEmitterParentMotion(id, fx("parentMotion"));
    const KfFloat3 gravity = fx3("gravity");
    keSetFxEmitterGravity(id, gravity[0], gravity[1], gravity[2]);
    keSetFxEmitterLifeTime(id, fx("lifeTime"), fx("lifeTime_pm"));
    keSetFxEmitterExplosion(id, fx("explosion"));
    keSetFxEmitterWeight(id, fx("weight"));
    keSetFxEmitterResistance(id, fx("resistance"));
    keSetFxEmitterVibration(id, fx("vibration"));
    keSetFxEmitterRandomVelocity(id, fx("randomVelocity"));
    keSetFxEmitterCurlNoisePower(id, fx("curlNoisePower"));
    keSetFxEmitterCurlNoiseFrequency(id, fx("curlNoiseFrequency"));
}
} // namespace

int keSceneNozzleToEngine(int sceneNozzle)
{
    switch (sceneNozzle)
    {
    case 0:
        return int(EKeNozzle::Box);
    case 1:
        return int(EKeNozzle::Sphere);
    case 2:
        return int(EKeNozzle::MeshVertices);
    case 3:
        return int(EKeNozzle::MeshNormals);
    case 5:
        return int(EKeNozzle::MeshSurface);
    case 8:
        return int(EKeNozzle::Parent);
    case 9:
        return int(EKeNozzle::ParentDeaths);
    default:
        return -1;
    }
}

void keCreateSceneFxEmitters(KeScene& scene)
{
    const size_t count = scene.document->fxEmitters.size();
    for (size_t i = 0; i < count; ++i)
        makeEmitter(scene, i);
    for (size_t i = 0; i < count; ++i)
        linkParent(scene, i);
}

// The count comes from the caller and scene.document is not read, so the call does not depend on
// the document still being the record that made the emitters.
void keDeleteSceneFxEmitters(const KeScene& scene, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (keFxEmitterExist(scene.ids.emitterBase + int(i)))
            keDeleteFxEmitter(scene.ids.emitterBase + int(i));
}

void keShowSceneFxEmitters(const KeScene& scene, bool visible)
{
    for (size_t i = 0; i < scene.document->fxEmitters.size(); ++i)
        if (const int id = scene.ids.emitterBase + int(i); keFxEmitterExist(id))
            visible ? keShowFxEmitter(id) : keHideFxEmitter(id);
}

void keAnimateSceneFxEmitters(KeScene& scene, int ms)
{
    const SKeScene& record = *scene.document;
    const float t = keSceneTrackTime(record.info, ms);
    const float frame = keSceneFrame(record.info, ms);
    for (size_t i = 0; i < record.fxEmitters.size(); ++i)
    {
        const int id = scene.ids.emitterBase + int(i);
        // A step back in time, as when a scene loops from 5000 to 0, resets the emitter; an equal
        // time does not. lastTime must therefore still hold the previous time when this runs, and
        // it is not updated here. The reset comes first so that this frame's settings are applied
        // to the restarted emitter.
        if (ms < scene.lastTime && keFxEmitterExist(id))
            keFxResetEmitter(id);
        animateEmitter(scene, i, t, frame);
    }
}
