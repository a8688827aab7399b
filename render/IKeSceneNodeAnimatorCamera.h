// The engine camera's animator: fixed placement from the position and
// rotation the commands store, or a ride through the scene by keyboard and
// mouse. The bootstrap attaches one to the engine camera.
#pragma once

#include "core/KeIrrlicht.h"

#include <cstdint>

constexpr int32_t KE_CAMERA_ANIMATOR_TYPE = 10001;

// What the animator does with the camera each frame.
enum class EKeCameraMode
{
    Direct = 1,     // stored position and rotation set on the node as they are
    Placed = 2,     // stored position, target and up vector from the stored rotation
    RideCursor = 3, // ride; the cursor is captured at the window centre for looking
    RideDrag = 4,   // ride; looking while the left button drags
};

// Movement actions of the key map, in Irrlicht's numbering (EKEY_ACTION).
enum class EKeRideAction
{
    Forward = 0,
    Backward = 1,
    StrafeLeft = 2,
    StrafeRight = 3,
    Jump = 4,
};
constexpr int KE_RIDE_ACTION_COUNT = 5;

class IKeSceneNodeAnimatorCamera : public irr::scene::ISceneNodeAnimator
{
public:
    // Replaces the key map; entries whose action is not 0-4 are ignored.
    // Null or an empty map gives the default map.
    virtual void setKeyMap(const irr::SKeyMap* map, irr::u32 count) = 0;
    // The key code of an action (KEY_KEY_CODES_COUNT when it has none).
    virtual irr::EKEY_CODE getKey(EKeRideAction action) const = 0;

    // Scene units per millisecond.
    virtual void setMoveSpeed(irr::f32 speed) = 0;
    virtual irr::f32 getMoveSpeed() const = 0;
    // Degrees per full-window cursor movement.
    virtual void setRotateSpeed(irr::f32 speed) = 0;
    virtual irr::f32 getRotateSpeed() const = 0;
    // Handed to the collision response's jump.
    virtual void setJumpSpeed(irr::f32 speed) = 0;
    virtual irr::f32 getJumpSpeed() const = 0;

    virtual void setVerticalMovement(bool allow) = 0;
    virtual void setInvertMouse(bool invert) = 0;
    virtual void setMode(EKeCameraMode mode) = 0;
    virtual EKeCameraMode getMode() const = 0;
    virtual void setPosition(const irr::core::vector3df& position) = 0;
    virtual const irr::core::vector3df& getPosition() const = 0;
    // Degrees.
    virtual void setRotation(const irr::core::vector3df& rotation) = 0;
    virtual const irr::core::vector3df& getRotation() const = 0;

    irr::scene::ESCENE_NODE_ANIMATOR_TYPE getType() const override
    {
        return irr::scene::ESCENE_NODE_ANIMATOR_TYPE(KE_CAMERA_ANIMATOR_TYPE);
    }
};

// The engine animator a node carries, or null.
IKeSceneNodeAnimatorCamera* keFindCameraAnimator(const irr::scene::ISceneNode* node);
