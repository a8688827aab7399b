/*
 * Loads, clones, moves, animates and deletes mesh objects that callers address by ID in the scene
 * context's object table. Loading and cloning share one path: claim the ID with an empty record,
 * make the node, store it in the record, then attach one surface per material; a failure on the
 * way gives the ID back. Later commands look the record up, logging a missing ID, and act on the
 * node, on its scene extension for cube maps, shadows and selection, or on its MDD, skinned or
 * morph mesh. Which of these applies depends on the node, so several commands pass over objects of
 * another kind.
 */
#include "scene/KeObjects.h"

#include "core/KeLog.h"
#include "deform/CKeMorphMeshSceneNode.h"
#include "deform/IKeMDDMesh.h"
#include "deform/KeDeformNodes.h"
#include "kf/KfStream.h"
#include "render/CKeSceneNodeExt.h"
#include "render/IKeSceneManager.h"
#include "effects/CKeSurfaceLightwave.h"
#include "scene/KeCubeMaps.h"
#include "scene/KeSceneContext.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace irr;

namespace
{
// An ID that is claimed but has no node yet counts as missing, so callers may dereference
// object->node without testing it. Failed lookups are logged, so use keObjectExist for a quiet
// test.
SKeObject* findObject(int id)
{
    KeIdTable* table = keSceneContext().objects;
    SKeObject* object = table ? keIdTableGetAs<SKeObject>(*table, id) : nullptr;
    if (!object || !object->node)
    {
        keLog(KE_LOG_ERROR, "Object ID %d does not exist. %s", id, keIdLastError(table));
        return nullptr;
    }
    return object;
}

// Runs fn before returning, so by-reference captures in the callers' lambdas stay valid. A missing
// object is logged and fn is skipped.
template <class Fn> void withNode(int id, Fn&& fn)
{
    if (SKeObject* object = findObject(id))
        fn(*object->node);
}

// Null has two meanings: the object is missing, which findObject has logged, or no extension is
// available, which is not logged.
IKeSceneNodeExt* nodeExt(int id)
{
    SKeObject* object = findObject(id);
    IKeSceneManager* sceneExt = keSceneContext().sceneExt;
    return object && sceneExt ? sceneExt->getNodeExt(object->node.get()) : nullptr;
}

// Takes ownership of the record and frees it on return. A record without a node needs no scene
// work, which is what releaseClaim relies on after a failed load.
void destroyObject(std::unique_ptr<SKeObject> object)
{
    if (!object || !object->node)
        return;
    // This optional hook runs before remove(), while the record still holds the node, so the
    // pointer it receives is still valid.
    if (keSceneContext().forgetCollision)
        keSceneContext().forgetCollision(object->node.get());
    object->node->remove();
}

// Without a resolve hook the path is used as given. The path must not be null, since std::string
// cannot be built from a null pointer; callers here pass an empty string instead.
std::string resolvePath(const char* path)
{
    const KfPathHooks& hooks = kfGetPathHooks();
    return hooks.resolve ? hooks.resolve(path) : std::string(path);
}

// The node types that show a mesh an object can work with.
bool isObjectNodeType(scene::ESCENE_NODE_TYPE type)
{
    // The last two are custom node types named by four-character codes, which Irrlicht's enum does
    // not list, hence the casts.
    return type == scene::ESNT_MESH || type == scene::ESNT_ANIMATED_MESH ||
           type == scene::ESCENE_NODE_TYPE(MAKE_IRR_ID('m', 'o', 'r', 'p')) ||
           type == scene::ESCENE_NODE_TYPE(MAKE_IRR_ID('m', 'd', 'd', 'm'));
}

// The type test is what makes the static_cast valid; a node of another type gives null, so callers
// must test the result.
scene::IAnimatedMeshSceneNode* animatedNode(scene::ISceneNode& node)
{
    return node.getType() == scene::ESNT_ANIMATED_MESH
               ? static_cast<scene::IAnimatedMeshSceneNode*>(&node)
               : nullptr;
}

// Only warns, the object stays loaded. A 16-bit index runs from 0 to 65535, so in a buffer of
// 70000 points the last 4464 cannot be addressed by any triangle.
void warnLargeBuffers(int id, const char* path, scene::ISceneNode* node)
{
    scene::IMesh* mesh = keNodeMesh(node);
    if (!mesh)
        return;
    for (u32 i = 0; i < mesh->getMeshBufferCount(); ++i)
    {
        const scene::IMeshBuffer* buffer = mesh->getMeshBuffer(i);
        // Wider indices do not have this limit, and a buffer without indices has none that could
        // overflow.
        if (buffer->getIndexType() != video::EIT_16BIT || buffer->getIndexCount() == 0)
            continue;
        if (buffer->getVertexCount() > KE_MAX_16BIT_VERTICES)
            keLog(KE_LOG_WARN,
                  "Object %d '%s' has too much points on surface %u ;\n%u points > maximum "
                  "65536.\nRender artifacts will occur.",
                  id, path, i, buffer->getVertexCount());
    }
}

// A surface per material, made from the material; a clone's surfaces start
// from its source's channels but are its own, so changing one object's
// surfaces never changes the other's.
void attachSurfaces(scene::ISceneNode* node, IKeSceneNodeExt* source = nullptr)
{
    // Without an extension there is nowhere to put surfaces, and the node is left as it is.
    IKeSceneNodeExt* ext = keSceneContext().sceneExt->getNodeExt(node);
    if (!ext)
        return;
    for (u32 i = 0; i < node->getMaterialCount(); ++i)
    {
        KeIrrPtr<CKeSurfaceLightwave> surface = keCreateSurfaceFromMaterial(node->getMaterial(i));
        // Surfaces pair up by material index, so source material 2 feeds copy material 2.
        IKeSurface* from = source ? source->getSurface(i) : nullptr;
        // The type test guards the cast below. Where the source has no surface, or one of another
        // type, the surface made from the material is used as it is.
        if (from && from->getType() == KE_SURFACE_LIGHTWAVE)
            surface->copyChannels(static_cast<const CKeSurfaceLightwave&>(*from));
        ext->setSurface(i, surface.get());
    }
}

// Claims the ID with an empty record; null when the table refuses it.
SKeObject* claimObjectId(int id)
{
    KeIdTable* table = keSceneContext().objects;
    auto record = std::make_unique<SKeObject>();
    // A non-zero result means the ID was refused. The caller then has nothing to release, so
    // releaseClaim is only for claims that succeeded.
    if (!table || keIdTableInsertRecord(*table, id, record) != 0)
    {
        keLog(KE_LOG_ERROR, "invalid Object ID %d : %s", id, keIdLastError(table));
        return nullptr;
    }
    return keIdTableGetAs<SKeObject>(*table, id);
}

// Call only after claimObjectId succeeded, because the table is used without a test. It frees the
// ID for another attempt.
void releaseClaim(int id)
{
    destroyObject(keIdTableTakeRecord<SKeObject>(*keSceneContext().objects, id));
}

// Common path of the load commands: make gets the scene manager extension and the resolved path,
// and returns the new node or null. It is called before loadWith returns, so the lambdas may
// capture locals by reference. Returns 0, or -1 with the ID released.
template <class Make>
int loadWith(int id, const char* path, const char* failureSuffix, bool checkBuffers, Make make)
{
    // Claiming first means that a refused ID costs no file loading and leaves no stray node in the
    // scene.
    SKeObject* object = claimObjectId(id);
    if (!object)
        return -1;
    const std::string resolved = resolvePath(path ? path : "");
    IKeSceneManager* sceneExt = keSceneContext().sceneExt;
    scene::ISceneNode* node = sceneExt ? make(*sceneExt, resolved) : nullptr;
    if (!node)
    {
        keLog(KE_LOG_ERROR, "Failed to load mesh '%s'%s", resolved.c_str(), failureSuffix);
        releaseClaim(id);
        return -1;
    }
    // From here on the ID counts as an existing object; until now lookups treated the empty record
    // as missing.
    object->node = KeIrrPtr<scene::ISceneNode>::share(node);
    if (checkBuffers)
        warnLargeBuffers(id, resolved.c_str(), node);
    attachSurfaces(node);
    return 0;
}
} // namespace

scene::ISceneNode* keGetObjectNode(int id)
{
    SKeObject* object = findObject(id);
    return object ? object->node.get() : nullptr;
}

int keLoadObject(const char* path, int id)
{
    // A mesh with morph targets is a morph mesh or nothing: its static shape
    // would hide that the targets did not load.
    irr::IrrlichtDevice* device = keSceneContext().device;
    // The path is resolved here only for the companion test; loadWith gets the original path and
    // resolves it itself, so passing the resolved one would resolve it twice.
    if (keHasMorphCompanion(device, resolvePath(path ? path : "")))
        return loadWith(id, path, " as morph mesh", true,
                        [&](IKeSceneManager&, const std::string& file)
                        { return keAddMorphMeshSceneNode(device, file, nullptr, -1); });
    return loadWith(id, path, "", true,
                    [](IKeSceneManager& ext, const std::string& file)
                    { return ext.addMeshSceneNode(file.c_str(), nullptr, -1); });
}

// Both paths go through the resolver, and a null one is treated as empty. The check for large
// buffers is switched off for this kind of mesh.
int keLoadObjectAsMdd(const char* path, int id, const char* cachePath)
{
    const std::string cache = resolvePath(cachePath ? cachePath : "");
    return loadWith(
        id, path, " as MDD", false,
        [&](IKeSceneManager&, const std::string& file)
        { return keAddMDDMeshSceneNode(keSceneContext().device, file, cache, nullptr, -1); });
}

// The flags are passed on as the same bits in unsigned form, so -1 arrives as 0xFFFFFFFF.
int keLoadObjectAsPointCloud(const char* path, int id, int pointCount, int flags)
{
    return loadWith(id, path, " as point cloud", false,
                    [&](IKeSceneManager&, const std::string& file)
                    {
                        return keAddPointCloudSceneNode(keSceneContext().device, file, pointCount,
                                                        u32(flags), nullptr, -1);
                    });
}

// The new ID is claimed before the source is looked up. Cloning an unused ID 7 onto itself
// therefore finds its own empty record, reports the source as missing and releases the claim.
int keCloneObject(int id, int sourceId)
{
    SKeObject* object = claimObjectId(id);
    if (!object)
        return -1;
    KeIdTable* table = keSceneContext().objects;
    SKeObject* source = keIdTableGetAs<SKeObject>(*table, sourceId);
    if (!source || !source->node)
    {
        keLog(KE_LOG_ERROR, "Object ID %d does not exist", sourceId);
        releaseClaim(id);
        return -1;
    }
    scene::ISceneNode* copy = keSceneContext().sceneExt->cloneSceneNode(source->node.get());
    if (!copy)
    {
        keLog(KE_LOG_ERROR, "Failed to create the cloned object");
        releaseClaim(id);
        return -1;
    }
    object->node = KeIrrPtr<scene::ISceneNode>::share(copy);
    // A source without an extension is allowed: the copy's surfaces then come from its materials
    // alone.
    attachSurfaces(copy, keFindNodeExt(source->node.get()));
    return 0;
}

// A missing ID is ignored without a log line, so deleting twice does no harm. The record is taken
// from the table first, so the ID is already gone when the forgetCollision hook runs.
void keDeleteObject(int id)
{
    KeIdTable* table = keSceneContext().objects;
    if (table && keIdTableGetAs<SKeObject>(*table, id))
        destroyObject(keIdTableTakeRecord<SKeObject>(*table, id));
}

// Takes ownership of a raw SKeObject pointer and goes through the same removal steps as
// keDeleteObject, the collision hook included. The caller must not use the pointer afterwards.
void keReleaseObjectRecord(int32_t, void* record)
{
    destroyObject(std::unique_ptr<SKeObject>(static_cast<SKeObject*>(record)));
}

void keDeleteAllObjects()
{
    KeIdTable* table = keSceneContext().objects;
    // Each callback removes the entry being visited, so the walk has to allow removal.
    if (table)
        keIdTableForEach(*table, [](int32_t id, void*) { keDeleteObject(id); });
}

// Logs nothing, and gives 0 for an ID whose object is still being loaded.
int keObjectExist(int id)
{
    KeIdTable* table = keSceneContext().objects;
    const auto* object = table ? keIdTableGetAs<SKeObject>(*table, id) : nullptr;
    return object && object->node ? 1 : 0;
}

// A missing ID also gives 0 but is logged, and a hidden parent is not taken into account.
int keObjectVisible(int id)
{
    SKeObject* object = findObject(id);
    return object && object->node->isVisible() ? 1 : 0;
}

void keShowObject(int id)
{
    withNode(id, [](scene::ISceneNode& node) { node.setVisible(true); });
}

void keHideObject(int id)
{
    withNode(id, [](scene::ISceneNode& node) { node.setVisible(false); });
}

void kePositionObject(int id, float x, float y, float z)
{
    withNode(id, [&](scene::ISceneNode& node) { node.setPosition({x, y, z}); });
}

void keRotateObject(int id, float x, float y, float z)
{
    withNode(id, [&](scene::ISceneNode& node) { node.setRotation({x, y, z}); });
}

// Scale is given in percent: 100 is the mesh's own size and 50 becomes a factor of 0.5.
void keScaleObject(int id, float x, float y, float z)
{
    withNode(id,
             [&](scene::ISceneNode& node) {
                 node.setScale({x / 100.0f, y / 100.0f, z / 100.0f});
             });
}

// Reparents the node to the active camera. addChild takes it from its old parent but keeps its
// relative position and rotation, so the same numbers now count from the camera and the object can
// jump in the world. Without an active camera the parent does not change.
void keLockObjectOn(int id)
{
    withNode(id,
             [](scene::ISceneNode& node)
             {
                 scene::ICameraSceneNode* camera =
                     keSceneContext().device->getSceneManager()->getActiveCamera();
                 if (camera)
                     camera->addChild(&node);
             });
}

// Puts the node under the scene root, not under an earlier parent. Its position and rotation
// numbers are kept and count from the world origin again.
void keLockObjectOff(int id)
{
    withNode(id, [](scene::ISceneNode& node)
             { keSceneContext().device->getSceneManager()->getRootSceneNode()->addChild(&node); });
}

// The MDD mesh is asked first, then an animated mesh. An object with neither counts as one frame,
// and 0 is left for a missing ID.
int keTotalObjectFrames(int id)
{
    SKeObject* object = findObject(id);
    if (!object)
        return 0;
    if (IKeMDDMesh* mdd = keNodeMDDMesh(object->node.get()))
        return mdd->getFrameCount();
    scene::IAnimatedMeshSceneNode* animated = animatedNode(*object->node);
    if (animated && animated->getMesh())
        return s32(animated->getMesh()->getFrameCount());
    return 1;
}

// For animated meshes the frame counts from the start of the current loop: with a loop starting at
// 10, frame 5 shows frame 15. MDD meshes take the number directly, and other objects are passed
// over without a log line.
void keSetObjectFrame(int id, float frame)
{
    withNode(id,
             [&](scene::ISceneNode& node)
             {
                 if (IKeMDDMesh* mdd = keNodeMDDMesh(&node))
                     mdd->setFrame(frame);
                 else if (scene::IAnimatedMeshSceneNode* animated = animatedNode(node))
                     animated->setCurrentFrame(f32(animated->getStartFrame()) + frame);
             });
}

// Only MDD meshes can answer. A missing object is logged by the lookup and an unsupported one
// below, so each failure gives a single error and 0.
float keObjectFrameTime(int id, int frame)
{
    SKeObject* object = findObject(id);
    if (IKeMDDMesh* mdd = object ? keNodeMDDMesh(object->node.get()) : nullptr)
        return mdd->getFrameTime(frame);
    if (object)
        keLog(KE_LOG_ERROR, "Object ID %d frame time not supported. %s", id,
              keIdLastError(keSceneContext().objects));
    return 0.0f;
}

void keUseAnimationFromObject(int id, int sourceId)
{
    SKeObject* object = findObject(id);
    // Looked up only when the target exists, so a bad call logs one missing ID, the target's
    // first.
    SKeObject* source = object ? findObject(sourceId) : nullptr;
    if (!source)
        return;
    // Both objects must pass the same three tests before anything is changed, so a failure on the
    // source leaves the target as it was.
    for (int checked : {id, sourceId})
    {
        SKeObject* o = checked == id ? object : source;
        scene::IAnimatedMeshSceneNode* animated = animatedNode(*o->node);
        if (!animated)
        {
            keLog(KE_LOG_ERROR, "Object ID %d is not an animated mesh", checked);
            return;
        }
        if (!animated->getMesh())
        {
            keLog(KE_LOG_ERROR, "Object ID %d has no mesh", checked);
            return;
        }
        // Only skinned meshes can share their animation.
        if (animated->getMesh()->getMeshType() != scene::EAMT_SKINNED)
        {
            keLog(KE_LOG_ERROR, "Object ID %d is not an animated mesh", checked);
            return;
        }
    }
    scene::IAnimatedMeshSceneNode* target = animatedNode(*object->node);
    scene::IAnimatedMesh* from = animatedNode(*source->node)->getMesh();
    // Both casts rest on the EAMT_SKINNED test in the loop above; do not move them ahead of it.
    static_cast<scene::ISkinnedMesh*>(target->getMesh())
        ->useAnimationFrom(static_cast<const scene::ISkinnedMesh*>(from));
    // The target's loop range was for its former animation, so it is replaced by one covering the
    // source's length.
    target->setFrameLoop(0, s32(from->getFrameCount()));
}

namespace
{
// Irrlicht's meshes carry no named animation ranges: every index is outside
// the (empty) list.
void checkAnimationIndex(int id, int index)
{
    // A missing object is already logged by findObject, so the index error is kept for objects
    // that exist.
    if (findObject(id))
        keLog(KE_LOG_ERROR, "Object ID %d has no animation %d", id, index);
}
} // namespace

int keObjectAnimationCount(int id)
{
    // The result is dropped; the lookup is made only so that a missing ID is logged.
    findObject(id);
    return 0;
}

// Returns null whatever the index, so callers must test the result before using it as a string.
const char* keObjectAnimationName(int id, int index)
{
    checkAnimationIndex(id, index);
    return nullptr;
}

int keObjectAnimationBegin(int id, int index)
{
    checkAnimationIndex(id, index);
    return 0;
}

int keObjectAnimationEnd(int id, int index)
{
    checkAnimationIndex(id, index);
    return 0;
}

float keObjectAnimationSpeed(int id, int index)
{
    checkAnimationIndex(id, index);
    return 0.0f;
}

// Gives 0 both for a missing object, which is logged, and for one that is not a morph mesh, which
// is not.
int keGetObjectMorphCount(int id)
{
    SKeObject* object = findObject(id);
    CKeMorphMeshSceneNode* morph = object ? keNodeMorph(object->node.get()) : nullptr;
    return morph ? int(morph->getMorphCount()) : 0;
}

void keSetObjectMorph(int id, int count, const int* indices, const float* weights)
{
    SKeObject* object = findObject(id);
    // A negative count becomes 0 before the cast; otherwise -3 would turn into 4294967293 entries
    // to read. The two arrays are passed on unchecked. Objects without morphs are left alone.
    if (CKeMorphMeshSceneNode* morph = object ? keNodeMorph(object->node.get()) : nullptr)
        morph->setMorphs(u32(std::max(count, 0)), indices, weights);
}

// Returns 0 for each failure, with an error naming the cause: missing object, unsupported node
// type or no mesh.
float keGetObjectRadius(int id)
{
    SKeObject* object = findObject(id);
    if (!object)
        return 0.0f;
    scene::ISceneNode& node = *object->node;
    if (!isObjectNodeType(node.getType()))
    {
        keLog(KE_LOG_ERROR, "Object ID %d is not of supported type", id);
        return 0.0f;
    }
    scene::IMesh* mesh = keNodeMesh(&node);
    if (!mesh)
    {
        keLog(KE_LOG_ERROR, "Object ID %d has no mesh", id);
        return 0.0f;
    }
    // The bounding sphere of the mesh box around its centre, in the node's
    // scale.
    const core::vector3df scale = node.getAbsoluteTransformation().getScale();
    // The largest axis keeps the sphere big enough under uneven scaling, and fabs makes a mirrored
    // axis count by its size. The scale comes from the absolute transformation, so scaled parents
    // are included.
    const f32 largest = std::max({std::fabs(scale.X), std::fabs(scale.Y), std::fabs(scale.Z)});
    // The extent's length is the box diagonal, and half of it is the radius. A 2 x 2 x 1 box has a
    // diagonal of 3 and a radius of 1.5; with scale (1, -2, 1) the result is 3.
    return mesh->getBoundingBox().getExtent().getLength() * 0.5f * largest;
}

void keGhostObjectOn(int id)
{
    findObject(id);
}
void keSetAlphaMappingOn(int id)
{
    findObject(id);
}

namespace
{
// The texture of the cube map for the object's extension; null (logged)
// when the object or the cube map is missing.
IKeSceneNodeExt* cubeMapTarget(int id, int cubeMapId, video::ITexture*& texture)
{
    // The object is checked first, so when both IDs are wrong only the object is reported and
    // texture is not written.
    IKeSceneNodeExt* ext = nodeExt(id);
    if (!ext)
        return nullptr;
    texture = keCubeMapTexture(cubeMapId);
    if (!texture)
    {
        const KeIdTable* table = keSceneContext().cubeMaps;
        // The result is dropped on purpose: the lookup is repeated so that keIdLastError in the
        // message below speaks of this ID and not of some earlier one.
        if (table)
            keIdTableGet(*table, cubeMapId);
        keLog(KE_LOG_ERROR, "CubeMap ID %d does not exist. %s", cubeMapId, keIdLastError(table));
        return nullptr;
    }
    return ext;
}
} // namespace

// When the object or the cube map is missing, the error is logged and the present cube map stays.
void keSetObjectCubeMap(int id, int cubeMapId)
{
    video::ITexture* texture = nullptr;
    if (IKeSceneNodeExt* ext = cubeMapTarget(id, cubeMapId, texture))
        ext->setCubeMap(texture);
}

// ID -1 clears the second cube map. It is handled before the lookup, which would otherwise report
// it as a missing cube map.
void keSetObjectCubeMap2(int id, int cubeMapId)
{
    if (cubeMapId == -1)
    {
        if (IKeSceneNodeExt* ext = nodeExt(id))
            ext->setCubeMap2(nullptr);
        return;
    }
    video::ITexture* texture = nullptr;
    if (IKeSceneNodeExt* ext = cubeMapTarget(id, cubeMapId, texture))
        ext->setCubeMap2(texture);
}

// The factor is passed to the extension without clamping.
void keSetObjectCubeMapBlend(int id, float factor)
{
    if (IKeSceneNodeExt* ext = nodeExt(id))
        ext->setCubeMapBlend(factor);
}

void keSetObjectCubeMapBoxOn(int id, int flag)
{
    if (IKeSceneNodeExt* ext = nodeExt(id))
        ext->setCubeMapBoxOn(flag != 0);
}

void keSetObjectCubeMapBox(int id, float x, float y, float z, float sx, float sy, float sz)
{
    if (IKeSceneNodeExt* ext = nodeExt(id))
        ext->setCubeMapBox({x, y, z}, {sx, sy, sz});
}

void keSetObjectShadowOption(int id, int flag)
{
    if (IKeSceneNodeExt* ext = nodeExt(id))
        ext->setCastShadow(flag != 0);
}

// The mask is kept by the node's extension, so an object without one is left unchanged and nothing
// is logged for it.
void keSetObjectSelectionMask(int id, uint32_t mask)
{
    if (IKeSceneNodeExt* ext = nodeExt(id))
        ext->setSelectionMask(mask);
}

// Only point-cache meshes have a post behaviour: any other object is left
// alone. A non-zero behaviour makes the cache loop.
void keSetObjectCachePostBehavior(int id, int value)
{
    // A missing ID is logged by this lookup, while an object without a cache is passed over
    // quietly. Negative values count as non-zero and switch looping on.
    SKeObject* object = findObject(id);
    if (IKeMDDMesh* mdd = object ? keNodeMDDMesh(object->node.get()) : nullptr)
        mdd->setLoop(value != 0);
}

int keMakeObjectVertexTexture(int id, const char* name, int flags)
{
    SKeObject* object = findObject(id);
    if (!object)
        return -1;
    video::IVideoDriver* driver = keSceneContext().device->getVideoDriver();
    // Bit 0 of flags asks for reuse: if the driver already has a texture of this name the call
    // succeeds at once, before the node's type and mesh are looked at. A null name skips the
    // search.
    if ((flags & 1) && name && driver->findTexture(name))
        return 0;
    scene::ISceneNode& node = *object->node;
    if (node.getType() != scene::ESNT_MESH && node.getType() != scene::ESNT_ANIMATED_MESH)
    {
        keLog(KE_LOG_ERROR, "Object ID %d unsupported mesh type", id);
        return -1;
    }
    if (!keNodeMesh(&node))
    {
        keLog(KE_LOG_ERROR, "Object ID %d does not have a mesh", id);
        return -1;
    }
    // Vertex textures come from the texture manager, which this build lacks.
    keLog(KE_LOG_ERROR, "Object ID %d failed to create vertex texture", id);
    return -1;
}
