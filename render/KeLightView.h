// What a light looks like to the effects: its world position and direction,
// the radius it reaches, and the view and projection its shadow map is drawn
// with. The light binds and the shadow passes share these rules.
#pragma once

#include "core/KeIrrlicht.h"

#include <optional>

struct SKeLightValues
{
    irr::video::E_LIGHT_TYPE type = irr::video::ELT_POINT;
    irr::core::vector3df position;
    irr::core::vector3df direction{0, 0, 1};
    irr::video::SColorf diffuse;
    irr::f32 radius = 0;          // Irrlicht's radius
    irr::f32 effectiveRadius = 0; // what the falloff reaches
    irr::s32 falloff = 1;
    irr::f32 innerCone = 0; // degrees
    irr::f32 outerCone = 0; // degrees
};

// Read from the node's absolute transform (the light data's own position
// and direction lag by a frame) and its extension, when it has one.
SKeLightValues keLightValues(irr::scene::ILightSceneNode* light);

struct SKeLightView
{
    irr::core::matrix4 view;
    irr::core::matrix4 projection;
    irr::f32 nearValue = 0.01f;
    irr::f32 farValue = 5000.0f;
    bool perspective = false;
};

// The widest field of view a spot light's shadow view takes, in degrees: a
// perspective view cannot reach 180 degrees, so wider cones are clamped.
constexpr irr::f32 KE_MAX_SPOT_SHADOW_FOV = 170.0f;

// The shadow view of a spot or directional light: a spot looks along its
// direction with a field of view twice its outer cone and reaches the
// smaller of 5000 and its effective radius; a directional light looks
// through an orthographic box (its extension's width and height, 30 × 30
// without one; depth 0.01 to 5000) centred on the light, or ahead of the
// camera when the box follows it, from the centre moved back along the
// light's direction by its distance. Point lights cast no shadow: none.
// A spot's field of view stops at KE_MAX_SPOT_SHADOW_FOV.
std::optional<SKeLightView> keLightShadowView(irr::scene::ILightSceneNode* light,
                                              const irr::scene::ICameraSceneNode* camera);
