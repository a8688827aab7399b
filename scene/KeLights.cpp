/*
 * Creates, changes and deletes scene lights that callers address by ID. The light table in the
 * scene context maps an ID to a record holding the Irrlicht node. Commands find the record through
 * findLight, which logs a missing ID, and then write either to the node (type, position, radius,
 * colour) or to the settings of the light's extension (falloff, shadow, volumetric values).
 * keMakeLight has to come first, and a falloff other than 0 has to be set before a range is taken.
 * Position, rotation, cone, colour, intensity and range values are checked before they reach the
 * node or the settings.
 */
#include "scene/KeLights.h"

#include "core/KeLog.h"
#include "core/KeTextureFlagGuard.h"
#include "render/CKeLightSceneNodeExt.h"
#include "render/IKeSceneManager.h"
#include "render/KeRendering.h"
#include "render/files/KeDataFiles.h"
#include "scene/KeSceneContext.h"

#include <algorithm>
#include <cmath>

using namespace irr;

namespace
{
// Without a range a light reaches everything.
constexpr f32 KE_LIGHT_NO_RANGE = 10000000.0f;

// A record whose node is still empty counts as missing, so callers may dereference light->node
// without a test of their own. Each failed lookup writes an error to the log; use keLightExist to
// ask quietly.
SKeLight* findLight(int id)
{
    KeIdTable* table = keSceneContext().lights;
    SKeLight* light = table ? keIdTableGetAs<SKeLight>(*table, id) : nullptr;
    if (!light || !light->node)
    {
        keLog(KE_LOG_ERROR, "Light ID %d does not exist. %s", id, keIdLastError(table));
        return nullptr;
    }
    return light;
}

// Takes ownership: remove() detaches the node from the scene graph while the record still exists,
// and the record is freed when the parameter goes. A null record or an empty node is accepted,
// which the failure path of keMakeLight needs.
void destroyLight(std::unique_ptr<SKeLight> light)
{
    if (light && light->node)
        light->node->remove();
}

// Runs fn on the node at once, before returning, so lambdas that capture the caller's arguments by
// reference are fine here. For a missing ID fn is not run.
template <class Fn> void withNode(int id, Fn&& fn)
{
    if (SKeLight* light = findLight(id))
        fn(*light->node);
}

// Reaches the extension through keGetLightExt, so a missing light is logged there and fn is
// skipped.
template <class Fn> void withSettings(int id, Fn&& fn)
{
    if (CKeLightSceneNodeExt* ext = keGetLightExt(id))
        fn(ext->settings());
}

// OpenGL rejects a negative attenuation and a spot cut-off outside 0..90
// degrees, and a NaN reaches the driver as it is: such values are refused
// here (once warned per light) so a scene cannot leave the driver in an
// error state.
template <class... Values> bool allFinite(Values... values)
{
    // The fold joins the tests with &&, so one NaN or infinity among the values makes the result
    // false.
    return (std::isfinite(values) && ...);
}

// Returns whether the caller may go on. A valid value passes without a lookup, so a missing ID is
// then reported by the caller's own withNode or withSettings. The warning flag is one per light,
// not one per kind of value: after a refused position, a refused range on the same light is
// ignored without a log line.
bool acceptLightValue(int id, bool valid, const char* what, float value)
{
    if (valid)
        return true;
    SKeLight* light = findLight(id);
    if (light && !light->warnedRefusedValue)
    {
        keLog(KE_LOG_WARN, "Light ID %d: %s %g is out of range and is ignored", id, what,
              double(value));
        light->warnedRefusedValue = true;
    }
    return false;
}

// Refuses the whole vector when one component is not finite and names the first bad one in the
// log: for (1, NaN, 2) x is finite and y is not, so y is reported. With three finite values z is
// passed, but it is not printed because the check succeeds.
bool acceptLightVector(int id, const char* what, float x, float y, float z)
{
    const bool valid = allFinite(x, y, z);
    return acceptLightValue(id, valid, what, std::isfinite(x) ? (std::isfinite(y) ? z : y) : x);
}

void setType(scene::ILightSceneNode& node, video::E_LIGHT_TYPE type)
{
    node.setLightType(type);
}
} // namespace

scene::ILightSceneNode* keGetLightNode(int id)
{
    SKeLight* light = findLight(id);
    return light ? light->node.get() : nullptr;
}

// Asks keFindLightExt first and turns to the scene manager only when that gives nothing. The
// result can be null for a light that exists, in which case nothing is logged here.
CKeLightSceneNodeExt* keGetLightExt(int id)
{
    SKeLight* light = findLight(id);
    if (!light)
        return nullptr;
    if (CKeLightSceneNodeExt* ext = keFindLightExt(light->node.get()))
        return ext;
    IKeSceneManager* sceneExt = keSceneContext().sceneExt;
    return sceneExt ? sceneExt->getLightExt(light->node.get()) : nullptr;
}

// Claims the ID with an empty record before making the node, so a refused ID leaves the scene
// graph untouched. Returns 0 on success and -1 on failure, after which the ID is free again.
int keMakeLight(int id)
{
    SKeSceneContext& context = keSceneContext();
    auto record = std::make_unique<SKeLight>();
    if (!context.lights || keIdTableInsertRecord(*context.lights, id, record) != 0)
    {
        keLog(KE_LOG_ERROR, "invalid Light ID %d : %s", id, keIdLastError(context.lights));
        return -1;
    }
    // The record is fetched back from the table, since the local pointer was handed to the insert.
    auto* light = keIdTableGetAs<SKeLight>(*context.lights, id);
    scene::ISceneManager* scene = context.device ? context.device->getSceneManager() : nullptr;
    scene::ILightSceneNode* node =
        scene ? scene->addLightSceneNode(nullptr, core::vector3df(0, 0, 0),
                                         video::SColorf(1, 1, 1, 1), 100.0f)
              : nullptr;
    // Stored before the check below, so that when only the extension is lacking, destroyLight
    // finds the node in the record and takes it out of the scene.
    light->node = KeIrrPtr<scene::ILightSceneNode>::share(node);
    if (!node || !context.sceneExt || !context.sceneExt->getLightExt(node))
    {
        keLog(KE_LOG_ERROR, "failed to create light");
        destroyLight(keIdTableTakeRecord<SKeLight>(*context.lights, id));
        return -1;
    }
    // Replaces the radius of 100 given at creation; a new light reaches everything until
    // keSetLightRange narrows it.
    node->setRadius(KE_LIGHT_NO_RANGE);
    return 0;
}

// A missing ID is passed over without a log line. The record leaves the table before its node is
// removed, so the ID no longer resolves while the node goes.
void keDeleteLight(int id)
{
    KeIdTable* table = keSceneContext().lights;
    if (table && keIdTableGetAs<SKeLight>(*table, id))
        destroyLight(keIdTableTakeRecord<SKeLight>(*table, id));
}

// Takes ownership of the raw pointer, which must be an SKeLight allocated with new; the caller
// must not use it afterwards.
void keReleaseLightRecord(int32_t, void* record)
{
    destroyLight(std::unique_ptr<SKeLight>(static_cast<SKeLight*>(record)));
}

void keDeleteAllLights()
{
    KeIdTable* table = keSceneContext().lights;
    if (!table)
        return;
    // The callback takes the visited entry out of the table, so this depends on keIdTableForEach
    // allowing removal during the walk.
    keIdTableForEach(*table, [](int32_t id, void*) { keDeleteLight(id); });
}

// Unlike findLight this logs nothing, so it suits probing for a free ID. A light still being made,
// with an empty node, gives 0.
int keLightExist(int id)
{
    KeIdTable* table = keSceneContext().lights;
    const auto* light = table ? keIdTableGetAs<SKeLight>(*table, id) : nullptr;
    return light && light->node ? 1 : 0;
}

// Reads the node's own flag, so a hidden parent does not change the answer. A missing ID is logged
// and gives 0.
int keLightVisible(int id)
{
    SKeLight* light = findLight(id);
    return light && light->node->isVisible() ? 1 : 0;
}

void keShowLight(int id)
{
    withNode(id, [](scene::ILightSceneNode& node) { node.setVisible(true); });
}

void keHideLight(int id)
{
    withNode(id, [](scene::ILightSceneNode& node) { node.setVisible(false); });
}

void kePositionLight(int id, float x, float y, float z)
{
    if (!acceptLightVector(id, "position", x, y, z))
        return;
    withNode(id, [&](scene::ILightSceneNode& node) { node.setPosition({x, y, z}); });
}

void keRotateLight(int id, float x, float y, float z)
{
    if (!acceptLightVector(id, "rotation", x, y, z))
        return;
    withNode(id, [&](scene::ILightSceneNode& node) { node.setRotation({x, y, z}); });
}

// Changes type and position together: a refused position also leaves the old light type in place.
void keSetPointLight(int id, float x, float y, float z)
{
    if (!acceptLightVector(id, "position", x, y, z))
        return;
    withNode(id,
             [&](scene::ILightSceneNode& node)
             {
                 setType(node, video::ELT_POINT);
                 node.setPosition({x, y, z});
             });
}

// The light's direction follows from the node's rotation, so the angles are set on the node and
// not in the light data.
void keSetDirectionalLight(int id, float x, float y, float z)
{
    if (!acceptLightVector(id, "rotation", x, y, z))
        return;
    withNode(id,
             [&](scene::ILightSceneNode& node)
             {
                 setType(node, video::ELT_DIRECTIONAL);
                 node.setRotation({x, y, z});
             });
}

// Cones are clamped, not refused, once both are finite: inner 50 and outer 120 become 50 and 90,
// while inner 60 and outer 40 become 40 and 40. The finite check must come first because
// std::clamp lets a NaN through. Position and rotation stay as they were.
void keSetSpotLight(int id, float inner, float outer)
{
    if (!acceptLightValue(id, allFinite(inner, outer), "spot cone",
                          std::isfinite(inner) ? outer : inner))
        return;
    // The cut-off OpenGL takes is 0..90 degrees; the inner cone lies within.
    const float cutOff = std::clamp(outer, 0.0f, 90.0f);
    withNode(id,
             [&](scene::ILightSceneNode& node)
             {
                 setType(node, video::ELT_SPOT);
                 node.getLightData().InnerCone = std::clamp(inner, 0.0f, cutOff);
                 node.getLightData().OuterCone = cutOff;
             });
}

// Only finiteness is checked; components below 0 or above 1 are passed on unchanged.
void keColorLight(int id, float r, float g, float b)
{
    if (!acceptLightVector(id, "colour", r, g, b))
        return;
    withNode(id, [&](scene::ILightSceneNode& node)
             { node.getLightData().DiffuseColor = video::SColorf(r, g, b, 1.0f); });
}

void keSetLightIntensity(int id, float value)
{
    if (!acceptLightValue(id, std::isfinite(value), "intensity", value))
        return;
    withSettings(id, [&](SKeLightSettings& settings) { settings.intensity = value; });
}

// Falloff 0 also puts the radius back to unlimited. Going from 0 to another value leaves that
// unlimited radius in place until keSetLightRange is called.
void keSetLightFalloff(int id, int value)
{
    withSettings(id, [&](SKeLightSettings& settings) { settings.falloff = value; });
    if (value == 0)
        withNode(id, [](scene::ILightSceneNode& node) { node.setRadius(KE_LIGHT_NO_RANGE); });
}

// With falloff 0 the call is dropped without a warning, so set the falloff first. Otherwise 500
// becomes the node's radius, while 0, -5 and NaN are refused and the old radius stays.
void keSetLightRange(int id, float value)
{
    CKeLightSceneNodeExt* ext = keGetLightExt(id);
    if (!ext || ext->settings().falloff == 0)
        return;
    if (acceptLightValue(id, std::isfinite(value) && value > 0.0f, "range", value))
        withNode(id, [&](scene::ILightSceneNode& node) { node.setRadius(value); });
}

void keSetLightShadow(int id, int flag)
{
    withNode(id, [&](scene::ILightSceneNode& node) { node.enableCastShadow(flag != 0); });
}

// Unlike the ambient colour, this keeps the top byte as alpha: 0x80FF0000 gives red 1 and alpha
// 128/255, about 0.5, and a colour packed without a top byte gets alpha 0.
void keColorLightShadow(int id, uint32_t color)
{
    const video::SColor packed(color);
    withSettings(id,
                 [&](SKeLightSettings& settings)
                 {
                     settings.shadowColor =
                         video::SColorf(packed.getRed() / 255.0f, packed.getGreen() / 255.0f,
                                        packed.getBlue() / 255.0f, packed.getAlpha() / 255.0f);
                 });
}

void keSetShadowMapSize(int id, int size)
{
    withSettings(id, [&](SKeLightSettings& settings) { settings.shadowMapSize = size; });
}

void keSetShadowMapFuzz(int id, float fuzz)
{
    withSettings(id, [&](SKeLightSettings& settings) { settings.shadowFuzz = fuzz; });
}

void keSetLightDistantShadowPosition(int id, int flag, float offset)
{
    withSettings(id,
                 [&](SKeLightSettings& settings)
                 {
                     settings.directionalBoxFixed = flag != 0;
                     settings.directionalDistance = offset;
                 });
}

void keSetLightDistantShadowSize(int id, float width, float height)
{
    withSettings(id,
                 [&](SKeLightSettings& settings)
                 {
                     settings.directionalWidth = width;
                     settings.directionalHeight = height;
                 });
}

void keSetLightVolumetric(int id, int flag)
{
    withSettings(id, [&](SKeLightSettings& settings) { settings.volumetric = flag != 0; });
}

void keSetLightVolumetricDensity(int id, float density)
{
    withSettings(id, [&](SKeLightSettings& settings) { settings.volumetricPower = density; });
}

// The colour is stored even when flag is 0, so the flag alone marks whether it overrides.
void keSetLightVolumetricColor(int id, int flag, float r, float g, float b)
{
    withSettings(id,
                 [&](SKeLightSettings& settings)
                 {
                     settings.volumetricColorOverride = flag != 0;
                     settings.volumetricColor = video::SColorf(r, g, b, 1.0f);
                 });
}

void keSetLightVolumetricBase(int id, float base)
{
    withSettings(id, [&](SKeLightSettings& settings) { settings.coneBase = base; });
}

void keSetLightVolumetricClamp(int id, int flag, float value)
{
    withSettings(id,
                 [&](SKeLightSettings& settings)
                 {
                     settings.intensityClampOverride = flag != 0;
                     settings.intensityClamp = value;
                 });
}

void keSetLightVolumetricSprite(int id, int sprite)
{
    withSettings(id, [&](SKeLightSettings& settings) { settings.volumetricQuality = sprite; });
}

// A failed load is logged and leaves the previous image on the light; only a null or empty path
// clears it.
void keSetLightProjectionImage(int id, const char* path)
{
    CKeLightSceneNodeExt* ext = keGetLightExt(id);
    if (!ext)
        return;
    if (!path || !*path)
    {
        ext->setProjectionImage(nullptr);
        return;
    }
    video::IVideoDriver* driver = keSceneContext().device->getVideoDriver();
    video::ITexture* texture = nullptr;
    {
        // The inner braces end the guard's life right after this load, so its mip-map setting is
        // not meant for later textures.
        const KeTextureFlagGuard noMipMaps(driver, video::ETCF_CREATE_MIP_MAPS, false);
        texture = keLoadTexture(keSceneContext().device, path);
    }
    if (!texture)
    {
        keLog(KE_LOG_ERROR, "Light ID %d failed to load projection image %s", id, path);
        return;
    }
    ext->setProjectionImage(texture);
}

// The top byte is ignored and alpha is fixed at 1: 0x00FF8000 becomes about (1, 0.5, 0, 1).
// Without a device nothing happens.
void keColorAmbientLight(uint32_t color)
{
    irr::IrrlichtDevice* device = keSceneContext().device;
    if (!device)
        return;
    const video::SColor packed(color);
    constexpr f32 scale = 1.0f / 255.0f;
    device->getSceneManager()->setAmbientLight(video::SColorf(
        packed.getRed() * scale, packed.getGreen() * scale, packed.getBlue() * scale, 1.0f));
}

void keColorBackdrop(uint32_t color)
{
    // The backdrop is what every frame of the view is cleared with.
    if (SKeAppRenderSettings* settings = keAppRenderSettings())
        settings->background = video::SColor(color);
}
