/*
 * Makes one scene object from its keys and later fills its Lightwave surfaces from the scene
 * document. The two are separate steps joined only by the object ID: keLoadSceneObject must have
 * made the object before keApplySceneObjectSurfaces can find its node and write channel values and
 * textures into the surfaces it holds. The second step also needs the renderer in place, since it
 * finishes by passing it to the surface effects.
 */
#include "scene/KeSceneObjects.h"

#include "core/KeLog.h"
#include "core/KeTextureFlagGuard.h"
#include "effects/CKeSurfaceLightwave.h"
#include "kf/KfSample.h"
#include "render/IKeSceneNodeExt.h"
#include "render/KeRendering.h"
#include "render/KeSurfaceEffects.h"
#include "render/files/KeDataFiles.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneContext.h"

#include <algorithm>

using namespace irr;

int keSceneVertexTextureFlags(const SKeSceneObject& object)
{
    // A format key alone gives 2, a content key alone 4, and both together 6.
    return (object.vertexTextureFormat != 0 ? 2 : 0) | (object.vertexTextureContent != 0 ? 4 : 0);
}

int keLoadSceneObject(int id, const SKeSceneObject& object)
{
    const char* mesh = object.kfilename ? object.kfilename : "";
    int result = 0;
    // A point cache wins over a point cloud when the keys name both.
    if (object.mdd.filename)
        result = keLoadObjectAsMdd(mesh, id, object.mdd.filename);
    else if (object.pointCloudCount != 0)
        result = keLoadObjectAsPointCloud(mesh, id, object.pointCloudCount, object.pointCloudFlags);
    else
        result = keLoadObject(mesh, id);
    if (result != 0)
        return -1;

    // Only the bit of value 2 counts: shadowOpts of 3 turns the option on, 1 or 4 turns it off.
    keSetObjectShadowOption(id, (object.shadowOpts & 2) != 0);
    keSetObjectSelectionMask(id, uint32_t(object.selectionMask));
    if (object.vertexTextureName && *object.vertexTextureName)
        keMakeObjectVertexTexture(id, object.vertexTextureName, keSceneVertexTextureFlags(object));
    if (object.mdd.filename)
        keSetObjectCachePostBehavior(id, object.mdd.postBehavior);
    return 0;
}

namespace
{
void applyChannel(CKeSurfaceLightwave& surface, int index, const SKeSceneSurfaceChannel& channel)
{
    const KfNode* value = channel.value;
    if (value && value->kind == KF_VALUE)
    {
        // The stored type picks the setter. A KF_FP with three or more numbers becomes a vector
        // from the first three, while one with one or two numbers becomes a plain float.
        if (value->type == KF_I4 || value->type == KF_U4)
            surface.setInt(index, kfInt(value));
        else if (value->type == KF_FP && value->count >= 3)
        {
            const KfFloat3 v = KF_FP3_AtFrame(value, 0);
            surface.setVector(index, {v[0], v[1], v[2]});
        }
        else if (value->type == KF_FP || value->type == KF_FP_C)
            surface.setFloat(index, KF_FP_AtFrame(value, 0));
    }
    else if (value && value->kind == KF_ARRAY && value->type == KF_FP_C &&
             kfElementCount(value) >= 3)
    {
        const KfFloat3 v = KF_FP3_AtFrame(value, 0);
        surface.setVector(index, {v[0], v[1], v[2]});
    }
    // Independent of the value above, so a channel can get both a value and a texture.
    if (channel.imgFilename && *channel.imgFilename)
    {
        video::IVideoDriver* driver = keSceneContext().device->getVideoDriver();
        // Has to stay in scope until the texture is loaded, because the driver reads the flag
        // while it creates the texture.
        const KeTextureFlagGuard mipMaps(driver, video::ETCF_CREATE_MIP_MAPS,
                                         channel.imgMipmap != 0);
        surface.setTexture(index, keLoadTexture(keSceneContext().device, channel.imgFilename));
    }
}
} // namespace

void keApplySceneObjectSurfaces(int id, const SKeSceneObject& object, const SKeScene& scene)
{
    if (object.sceneObject < 0)
        return;
    scene::ISceneNode* node = keGetObjectNode(id);
    IKeSceneNodeExt* ext = node ? keFindNodeExt(node) : nullptr;
    if (!ext)
        return;
    const std::vector<SKeSceneSurface>& surfaces =
        scene.sceneObjects[size_t(object.sceneObject)].surfaces;
    if (surfaces.size() > size_t(NOF_SURFACE_MAX))
        keLog(
            KE_LOG_ERROR,
            "The object id=%d '%s' numSurfaces=%d > NOF_SURFACE_MAX=%d. Will result in corruption",
            id, object.kfilename ? object.kfilename : "", int(surfaces.size()), NOF_SURFACE_MAX);
    // Surfaces beyond the limit, or beyond the node's material count, are ignored.
    const size_t count = std::min(surfaces.size(), size_t(NOF_SURFACE_MAX));
    for (size_t i = 0; i < count && i < ext->getMaterialCount(); ++i)
    {
        IKeSurface* held = ext->getSurface(u32(i));
        // The cast below is valid only for this surface type, so others keep what they have.
        if (!held || held->getType() != KE_SURFACE_LIGHTWAVE)
            continue;
        auto& surface = static_cast<CKeSurfaceLightwave&>(*held);
        // A channel without an entry in the file leaves the surface's present value alone.
        for (int c = 0; c < KE_SURFACE_CHANNEL_COUNT; ++c)
            if (surfaces[i].channels[size_t(c)].entry)
                applyChannel(surface, c, surfaces[i].channels[size_t(c)]);
    }
    // Runs once, after the loop, so that it sees the final channel values and textures.
    keApplySurfaceEffects(*ext, keSceneContext().effectManager, keCurrentRenderer());
}
