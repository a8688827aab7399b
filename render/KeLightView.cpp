/*
 * Gathers a light's world-space values and derives from them the view and projection for its
 * shadow map. Spot lights get a perspective frustum and directional lights an orthographic box;
 * other types get no view. An attached light extension refines the radius, falloff and box.
 */
#include "render/KeLightView.h"

#include "render/CKeLightSceneNodeExt.h"

#include <algorithm>
#include <cmath>

using namespace irr;

namespace
{
constexpr f32 kShadowNear = 0.01f;
constexpr f32 kShadowFar = 5000.0f;

// An up vector parallel to the view direction would leave the look-at matrix without a sideways
// axis. The test expects a unit direction; 0.999 is about 2.6 degrees from vertical.
core::vector3df upFor(const core::vector3df& direction)
{
    // A light pointing straight up or down needs another up vector.
    return std::fabs(direction.Y) > 0.999f ? core::vector3df(0, 0, 1) : core::vector3df(0, 1, 0);
}
} // namespace

SKeLightValues keLightValues(scene::ILightSceneNode* light)
{
    SKeLightValues values;
    const video::SLight& data = light->getLightData();
    values.type = data.Type;
    values.position = light->getAbsolutePosition();
    // Rotates the default direction of the values in place by the node's world transform, without
    // its translation. Scale in that transform can change the length, so it is normalised
    // afterwards.
    light->getAbsoluteTransformation().rotateVect(values.direction);
    values.direction.normalize();
    values.diffuse = data.DiffuseColor;
    values.radius = data.Radius;
    values.innerCone = data.InnerCone;
    values.outerCone = data.OuterCone;
    // The plain radius serves lights without an extension.
    values.effectiveRadius = data.Radius;
    if (const CKeLightSceneNodeExt* ext = keFindLightExt(light))
    {
        values.falloff = ext->settings().falloff;
        values.effectiveRadius = ext->effectiveRadius(data.Radius);
    }
    return values;
}

std::optional<SKeLightView> keLightShadowView(scene::ILightSceneNode* light,
                                              const scene::ICameraSceneNode* camera)
{
    const SKeLightValues values = keLightValues(light);
    SKeLightView view;
    if (values.type == video::ELT_SPOT)
    {
        // The far plane stops at the light's reach, so depth precision is not spent beyond it.
        const f32 far = std::min(kShadowFar, values.effectiveRadius);
        // The outer cone is measured from the axis, so it is doubled for the full angle: 30
        // degrees gives 60, unless the cap is lower.
        const f32 fov = std::min(2.0f * values.outerCone, KE_MAX_SPOT_SHADOW_FOV);
        view.projection.buildProjectionMatrixPerspectiveFovLH(fov * core::DEGTORAD, 1.0f,
                                                              kShadowNear, far);
        view.nearValue = kShadowNear;
        view.farValue = far;
        view.perspective = true;
        view.view.buildCameraLookAtMatrixLH(values.position, values.position + values.direction,
                                            upFor(values.direction));
        return view;
    }
    if (values.type != video::ELT_DIRECTIONAL)
        return std::nullopt;
    f32 width = 30.0f;
    f32 height = 30.0f;
    f32 distance = 1.0f;
    core::vector3df centre = values.position;
    if (const CKeLightSceneNodeExt* ext = keFindLightExt(light))
    {
        const SKeLightSettings& settings = ext->settings();
        width = settings.directionalWidth;
        height = settings.directionalHeight;
        distance = settings.directionalDistance;
        if (settings.directionalBoxFixed && camera)
        {
            // Moves the box ahead of the camera at the camera's height. With width 40, a camera at
            // (0, 10, 0) facing +Z gives the centre (0, 10, 20). Looking straight down leaves a
            // zero vector, so the centre stays at the camera.
            core::vector3df ahead = camera->getTarget() - camera->getAbsolutePosition();
            ahead.Y = 0;
            ahead.normalize();
            centre = camera->getAbsolutePosition() + ahead * (width * 0.5f);
        }
    }
    // Steps back against the light direction; whatever lies behind this point is cut off by the
    // near plane.
    const core::vector3df eye = centre - values.direction * distance;
    view.projection.buildProjectionMatrixOrthoLH(width, height, kShadowNear, kShadowFar);
    view.nearValue = kShadowNear;
    view.farValue = kShadowFar;
    view.view.buildCameraLookAtMatrixLH(eye, centre, upFor(values.direction));
    return view;
}
