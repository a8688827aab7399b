// Camera commands on the scene manager's active camera (the engine camera):
// placement through its ride animator, the ride's mode and speeds, clipping
// and field of view, the post settings it carries, collision with objects.
// Angles are degrees.
#pragma once

#include "core/KeIrrlicht.h"

// kind 1: ride with the cursor captured, 2: ride looking by dragging with the
// left button, anything else: placed by kePositionCamera / keRotateCamera.
void keSetCameraMode(int kind);
void keSetCameraMoveSpeed(float speed);
void keSetCameraJumpSpeed(float speed);
// Outside a ride the camera moves at once; while riding the values are kept
// for when the ride ends.
void kePositionCamera(float x, float y, float z);
void keRotateCamera(float x, float y, float z);

// Equal values give 0.1 and 1000.
void keSetCameraRange(float nearValue, float farValue);
// The horizontal field of view; the vertical one follows the window's aspect.
void keSetCameraFOV(float degrees);
// Kept in the application's render settings for the post chain.
void keSetCameraDOF(int enabled, float focalDistance, float fStop);
void keSetCameraAdvancedDOF(int enabled, float rangeMin, float rangeFocused, float rangeMax,
                            float radiusScale);
void keSetCameraStereo(int enabled, float separation, int useConvergencePoint,
                       float convergencePoint);

struct SKeScreenPoint
{
    int x = 0;
    int y = 0;
};
// Where a world point lands on the screen through the active camera;
// (-10000, -10000) behind it or without a camera.
SKeScreenPoint kePositionToScreen(float x, float y, float z);

// Adds the object's triangles to the camera's collision set (once per node).
void keSetObjectCollisionOn(int id);
// Takes the object's triangles out of that set again.
void keSetObjectCollisionOff(int id);
// A collision response over that set on the camera, replacing any other:
// an ellipsoid of the radius, gravity per second, the ellipsoid raised by
// offset above the eye.
void keAutomaticCameraCollisionOn(float radius, float gravity, float offset);
void keAutomaticCameraCollisionOff();
// Takes a node's selector out of the collision set (its object goes away).
void keForgetObjectCollision(irr::scene::ISceneNode* node);
