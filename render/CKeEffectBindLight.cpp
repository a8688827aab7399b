/*
 * Sends the ambient colour and the numbered lights' position, direction, diffuse colour, parameter
 * record and shadow matrices to shader constants. getBindFunction splits a semantic into a light
 * number and a sender, and stores the number and a transpose flag in bindData. The sender looks
 * the light up again through keBindLight each time it runs, so a number follows the current
 * children of the scene root. When the light or scene is not there, the sender returns without
 * writing the constant.
 */
#include "render/CKeEffectBindLight.h"

#include "core/KeLog.h"
#include "render/KeBindSupport.h"
#include "render/KeLightView.h"

#include <cmath>
#include <string>

using namespace irr;

namespace
{

// Null without a device, so callers have to cope with a missing scene.
scene::ISceneManager* sceneOf(const SKeBindSources& sources)
{
    return sources.device ? sources.device->getSceneManager() : nullptr;
}

// The cast holds because these senders are handed out only by CKeEffectBindLight::getBindFunction.
// A number with no light gives null and logs an error on each send, not just once.
scene::ILightSceneNode* lightFor(IKeEffectBind& bind, const int* bindData)
{
    return keBindLight(static_cast<CKeEffectBindLight&>(bind).sources(), bindData[0]);
}

void sendAmbient(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                 const SKeFxConstBind& constant, const int*)
{
    scene::ISceneManager* scene = sceneOf(static_cast<CKeEffectBindLight&>(bind).sources());
    // Returning here leaves the constant at whatever it held before.
    if (!scene)
        return;
    const video::SColorf c = scene->getAmbientLight();
    const float values[16] = {c.r, c.g, c.b, c.a};
    keFxSetFloats(services, constant, values, 4);
}

void sendPosition(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                  const SKeFxConstBind& constant, const int* bindData)
{
    if (scene::ILightSceneNode* light = lightFor(bind, bindData))
    {
        const core::vector3df p = light->getAbsolutePosition();
        // The fourth component is 1, the homogeneous form of a point, so a matrix's translation
        // applies to it.
        const float values[16] = {p.X, p.Y, p.Z, 1.0f};
        keFxSetFloats(services, constant, values, 4);
    }
}

void sendDirection(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                   const SKeFxConstBind& constant, const int* bindData)
{
    if (scene::ILightSceneNode* light = lightFor(bind, bindData))
    {
        const core::vector3df d = keLightValues(light).direction;
        const float values[16] = {d.X, d.Y, d.Z, 0.0f};
        // Only three floats go out; the fourth in the array is not part of the value, unlike the
        // position's.
        keFxSetFloats(services, constant, values, 3);
    }
}

void sendDiffuse(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                 const SKeFxConstBind& constant, const int* bindData)
{
    if (scene::ILightSceneNode* light = lightFor(bind, bindData))
    {
        const video::SColorf c = light->getLightData().DiffuseColor;
        const float values[16] = {c.r, c.g, c.b, c.a};
        keFxSetFloats(services, constant, values, 4);
    }
}

// The members of the shader's LightParams[N] record, by name.
void sendParams(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                const SKeFxConstBind& constant, const int* bindData)
{
    scene::ILightSceneNode* light = lightFor(bind, bindData);
    if (!light)
        return;
    const SKeLightValues v = keLightValues(light);
    // The members are addressed by full name, such as LightParams[2].LightColor for light 2. Only
    // the stage is taken from the constant, so its symbol and register play no part.
    const std::string head = "LightParams[" + std::to_string(bindData[0]) + "].";
    const float color[3] = {v.diffuse.r, v.diffuse.g, v.diffuse.b};
    const float position[3] = {v.position.X, v.position.Y, v.position.Z};
    const float direction[3] = {v.direction.X, v.direction.Y, v.direction.Z};
    // A radius of zero or less gives 0 instead of a division by zero; a radius of 10 gives 0.1,
    // sent squared as 0.01.
    const float inverse = v.radius > 0 ? 1.0f / v.radius : 0.0f;
    const float invRadiusSqr[1] = {inverse * inverse};
    // Cone angles are in degrees and go out as cosines, so a wider cone has the smaller number: 60
    // degrees gives 0.5.
    const float angles[2] = {std::cos(v.innerCone * core::DEGTORAD),
                             std::cos(v.outerCone * core::DEGTORAD)};
    const EKeFxShaderStage stage = constant.stage;
    keFxSetFloatsByName(services, stage, (head + "LightColor").c_str(), color, 3);
    keFxSetFloatsByName(services, stage, (head + "LightPosition").c_str(), position, 3);
    keFxSetFloatsByName(services, stage, (head + "LightDirection").c_str(), direction, 3);
    keFxSetFloatsByName(services, stage, (head + "InvLightRadiusSqr").c_str(), invRadiusSqr, 1);
    keFxSetFloatsByName(services, stage, (head + "SpotlightAngles").c_str(), angles, 2);
}

// One body serves two semantics. Without Convert the matrix takes world space to the light's
// projection; with it, the input is the current camera's view space.
template <bool Convert>
void sendShadowMatrix(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                      const SKeFxConstBind& constant, const int* bindData)
{
    scene::ILightSceneNode* light = lightFor(bind, bindData);
    if (!light)
        return;
    scene::ISceneManager* scene = sceneOf(static_cast<CKeEffectBindLight&>(bind).sources());
    const auto shadow = keLightShadowView(light, scene->getActiveCamera());
    // A light without a shadow view leaves the constant unwritten.
    if (!shadow)
        return;
    core::matrix4 matrix = shadow->projection * shadow->view;
    // The inverse view goes on the right so that it acts first, turning a view-space position back
    // into world space before the light's view and projection apply.
    if (Convert)
        matrix =
            matrix * keInverseOrSelf(services->getVideoDriver()->getTransform(video::ETS_VIEW));
    keFxSetMatrix(services, constant, matrix, bindData[1] != 0);
}

// A semantic is head, light number, tail. The matrix field tells getBindFunction whether the
// transpose flag has any meaning for the row.
struct SIndexed
{
    std::string_view head;
    std::string_view tail;
    KeFxBindFunction function;
    bool matrix;
};

// Several rows share the head Light[ and are told apart by the tail alone, so a new row needs a
// pair of its own; the first match wins.
constexpr SIndexed kIndexed[] = {
    {"LightPos", "", &sendPosition, false},
    {"LightDir", "", &sendDirection, false},
    {"LightDiffuse", "", &sendDiffuse, false},
    {"Light[", "].Position", &sendPosition, false},
    {"Light[", "].Direction", &sendDirection, false},
    {"Light[", "].Params", &sendParams, false},
    {"Light[", "].LightView", &sendShadowMatrix<false>, true},
    {"Light[", "].ViewConvert", &sendShadowMatrix<true>, true},
};

} // namespace

CKeEffectBindLight::CKeEffectBindLight(std::shared_ptr<const SKeBindSources> sources)
    : sources_(std::move(sources))
{
}

KeFxBindFunction CKeEffectBindLight::getBindFunction(const SKeFxConstBind& constant,
                                                     int bindData[2])
{
    // The ambient semantic carries no light number, so it is settled before the table and leaves
    // bindData untouched.
    if (constant.semantic == "LightAmbient")
        return &sendAmbient;
    for (const SIndexed& entry : kIndexed)
        if (const auto index = keSemanticIndex(constant.semantic, entry.head, entry.tail))
        {
            bindData[0] = *index;
            bindData[1] = entry.matrix && keFxTransposesMatrix(constant) ? 1 : 0;
            return entry.function;
        }
    return nullptr;
}

scene::ILightSceneNode* keBindLight(const SKeBindSources& sources, int index)
{
    // keIsLightNode filters the children that are counted, which is what makes the downcast below
    // valid; a null node stays null through it.
    scene::ISceneNode* node = keRootChild(sceneOf(sources), index, &keIsLightNode);
    if (!node)
        keLogError("CKeEffectBindLight : Light index %d not found ", index);
    return static_cast<scene::ILightSceneNode*>(node);
}
