/*
 * Gives pixel shaders an array of lights chosen for the current draw, and their number.
 * onSetMaterial collects the lights under the scene root, picks the ones to use through
 * keSelectLights and keeps them in lights_. sendCount and sendParams only read that list, so
 * onSetMaterial has to run before them for each draw, or they send an earlier draw's choice.
 */
#include "render/CKeEffectBindLightParams.h"

#include "effects/SKePassUse.h"
#include "render/KeBindSupport.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace irr;

CKeEffectBindLightParams::CKeEffectBindLightParams(std::shared_ptr<const SKeBindSources> sources)
    : sources_(std::move(sources))
{
}

bool CKeEffectBindLightParams::onSetMaterial(const video::SMaterial&, const SKePassUse& passUse,
                                             int)
{
    // Cleared before the scene check, so a draw without a scene reports a count of 0 instead of
    // the previous draw's lights.
    lights_.clear();
    scene::ISceneManager* scene = sources_->device ? sources_->device->getSceneManager() : nullptr;
    if (!scene)
        return true;
    std::vector<SKeLightValues> all;
    // Only direct children of the root are looked at; a light parented to another node is not
    // collected.
    for (scene::ISceneNode* child : scene->getRootSceneNode()->getChildren())
        if (keIsLightNode(child))
            all.push_back(keLightValues(static_cast<scene::ILightSceneNode*>(child)));
    // The reference point is the drawn node, else the active camera, else the origin, which is
    // what the vector's default holds.
    core::vector3df at;
    if (passUse.node)
        at = passUse.node->getAbsolutePosition();
    else if (const scene::ICameraSceneNode* camera = scene->getActiveCamera())
        at = camera->getAbsolutePosition();
    lights_ = keSelectLights(std::move(all), at, kMaxLights);
    return true;
}

KeFxBindFunction CKeEffectBindLightParams::getBindFunction(const SKeFxConstBind& constant, int*)
{
    // Both senders write through setPixelShaderConstant, so a constant of another stage is refused
    // even when its semantic matches.
    if (constant.stage != EKeFxShaderStage::Pixel)
        return nullptr;
    if (constant.semantic == "LightsNum")
        return &sendCount;
    if (constant.semantic == "LightParams")
        return &sendParams;
    return nullptr;
}

void CKeEffectBindLightParams::sendCount(IKeEffectBind& bind,
                                         video::IMaterialRendererServices* services,
                                         const SKeFxConstBind&, const int*)
{
    const auto& self = static_cast<CKeEffectBindLightParams&>(bind);
    const float count[1] = {float(self.lights_.size())};
    // The name is fixed, so the shader variable itself must be called LightsNum; the constant's
    // symbol is not consulted.
    services->setPixelShaderConstant("LightsNum", count, 1);
}

// Every slot is set: the unused ones to zeros, so no light of an earlier
// draw stays behind.
void CKeEffectBindLightParams::sendParams(IKeEffectBind& bind,
                                          video::IMaterialRendererServices* services,
                                          const SKeFxConstBind&, const int*)
{
    const auto& self = static_cast<CKeEffectBindLightParams&>(bind);
    for (int slot = 0; slot < kMaxLights; ++slot)
    {
        SKeLightValues v;
        v.direction = {0, 0, 0};
        v.diffuse = video::SColorf(0, 0, 0, 0);
        v.falloff = 0;
        // Cones of 90 degrees have a cosine of about 0, so an unused slot's SpotlightAngles come
        // out as practically zero as well.
        v.innerCone = 90;
        v.outerCone = 90;
        // A chosen light replaces the whole record, so none of the blank values above leak into a
        // used slot.
        if (size_t(slot) < self.lights_.size())
            v = self.lights_[size_t(slot)];
        const std::string head = "LightParams[" + std::to_string(slot) + "].";
        // Joins slot and member into one name, such as LightParams[3].LightRadius. The pointer
        // from c_str() lives only until the call ends.
        auto set = [&](const char* member, const float* data, int count)
        { services->setPixelShaderConstant((head + member).c_str(), data, count); };
        const float type[1] = {float(v.type)};
        const float falloff[1] = {float(v.falloff)};
        const float color[3] = {v.diffuse.r, v.diffuse.g, v.diffuse.b};
        const float position[3] = {v.position.X, v.position.Y, v.position.Z};
        const float direction[3] = {v.direction.X, v.direction.Y, v.direction.Z};
        const float radius[1] = {v.radius};
        const float radius2[1] = {v.effectiveRadius};
        const float angles[2] = {std::cos(v.innerCone * core::DEGTORAD),
                                 std::cos(v.outerCone * core::DEGTORAD)};
        set("LightType", type, 1);
        set("LightFalloff", falloff, 1);
        set("LightColor", color, 3);
        set("LightPosition", position, 3);
        set("LightDirection", direction, 3);
        set("LightRadius", radius, 1);
        set("LightRadius2", radius2, 1);
        set("SpotlightAngles", angles, 2);
    }
}

// The list is taken by value, so reordering and cutting it does not touch the caller's copy. With
// limit 5, two directional lights and four others, both directional ones stay and the farthest of
// the others is dropped.
std::vector<SKeLightValues> keSelectLights(std::vector<SKeLightValues> lights,
                                           const core::vector3df& at, size_t limit)
{
    // Stable: child order is kept within each group.
    std::stable_partition(lights.begin(), lights.end(),
                          [](const SKeLightValues& v) { return v.type == video::ELT_DIRECTIONAL; });
    if (lights.size() > limit)
    {
        // Sorting starts after the directional group, so distance never moves those. If they alone
        // exceed the limit, this range is cut off entirely, along with the last directional ones
        // in child order.
        const auto firstOther =
            std::find_if(lights.begin(), lights.end(),
                         [](const SKeLightValues& v) { return v.type != video::ELT_DIRECTIONAL; });
        // Squared distances order the same way as real ones and spare the square root.
        auto nearer = [&at](const SKeLightValues& a, const SKeLightValues& b)
        { return a.position.getDistanceFromSQ(at) < b.position.getDistanceFromSQ(at); };
        std::stable_sort(firstOther, lights.end(), nearer);
        lights.resize(limit);
    }
    return lights;
}
