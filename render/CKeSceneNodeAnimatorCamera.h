// The engine camera's animator. In the fixed modes it places the camera where
// the camera commands put it; in the ride modes the user flies: mouse look
// with smoothing, movement with inertia and a ramp to full speed, integrated
// in fixed 60 Hz steps so the ride feels the same at any frame rate.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/IKeSceneNodeAnimatorCamera.h"

#include <array>

class CKeSceneNodeAnimatorCamera final : public IKeSceneNodeAnimatorCamera
{
public:
    static constexpr irr::f32 kDefaultRotateSpeed = 100.0f;
    static constexpr irr::f32 kDefaultMoveSpeed = 0.01f;
    static constexpr irr::f32 kMaxVerticalAngle = 88.0f;
    static constexpr irr::f32 kLookDamping = 0.7f;
    static constexpr irr::f32 kMoveDamping = 0.85f;
    static constexpr irr::f32 kRampTime = 100.0f;   // ms from key press to full speed
    static constexpr double kStepMs = 16.666666;    // one integration step
    static constexpr double kShortestStepMs = 16.0; // less than this waits for the next frame

    // The device answers whether the window has the focus (none: it has);
    // without a cursor control there is no mouse look.
    CKeSceneNodeAnimatorCamera(irr::IrrlichtDevice* device, irr::gui::ICursorControl* cursor,
                               irr::f32 rotateSpeed = kDefaultRotateSpeed,
                               irr::f32 moveSpeed = kDefaultMoveSpeed, irr::f32 jumpSpeed = 0.0f,
                               const irr::SKeyMap* keyMap = nullptr, irr::u32 keyMapSize = 0,
                               bool verticalMovement = true, bool invertMouse = false);

    void animateNode(irr::scene::ISceneNode* node, irr::u32 timeMs) override;
    irr::scene::ISceneNodeAnimator* createClone(irr::scene::ISceneNode* node,
                                                irr::scene::ISceneManager* newManager) override;
    bool isEventReceiverEnabled() const override { return true; }
    bool OnEvent(const irr::SEvent& event) override;

    void setKeyMap(const irr::SKeyMap* map, irr::u32 count) override;
    irr::EKEY_CODE getKey(EKeRideAction action) const override;
    void setMoveSpeed(irr::f32 speed) override { moveSpeed_ = speed; }
    irr::f32 getMoveSpeed() const override { return moveSpeed_; }
    void setRotateSpeed(irr::f32 speed) override { rotateSpeed_ = speed; }
    irr::f32 getRotateSpeed() const override { return rotateSpeed_; }
    void setJumpSpeed(irr::f32 speed) override { jumpSpeed_ = speed; }
    irr::f32 getJumpSpeed() const override { return jumpSpeed_; }
    void setVerticalMovement(bool allow) override { verticalMovement_ = allow; }
    void setInvertMouse(bool invert) override { mouseYDirection_ = invert ? -1.0f : 1.0f; }
    void setMode(EKeCameraMode mode) override;
    EKeCameraMode getMode() const override { return mode_; }
    void setPosition(const irr::core::vector3df& position) override { position_ = position; }
    const irr::core::vector3df& getPosition() const override { return position_; }
    void setRotation(const irr::core::vector3df& rotation) override { rotation_ = rotation; }
    const irr::core::vector3df& getRotation() const override { return rotation_; }

private:
    static bool isRide(EKeCameraMode mode);
    bool isHeld(EKeRideAction action) const;
    bool windowFocused() const;
    void placeFixed(irr::scene::ICameraSceneNode& camera) const;
    void ride(irr::scene::ICameraSceneNode& camera, irr::u32 timeMs);
    // The look input of this frame, in degrees (heading, pitch).
    irr::core::vector2df readLook();
    void step(irr::scene::ICameraSceneNode& camera, double start, double end,
              irr::core::vector2df look);
    void jump(irr::scene::ICameraSceneNode& camera) const;

    // Not held: the device owns the camera that holds this animator.
    irr::IrrlichtDevice* device_;
    KeIrrPtr<irr::gui::ICursorControl> cursor_;
    irr::f32 rotateSpeed_;
    irr::f32 moveSpeed_;
    irr::f32 jumpSpeed_;
    irr::f32 mouseYDirection_;
    bool verticalMovement_;
    std::array<irr::EKEY_CODE, KE_RIDE_ACTION_COUNT> keys_{};
    std::array<bool, KE_RIDE_ACTION_COUNT> held_{};
    EKeCameraMode mode_ = EKeCameraMode::Placed;
    irr::core::vector3df position_;
    irr::core::vector3df rotation_;

    // Ride state.
    bool rideStarting_ = true;
    irr::core::vector2df lookVelocity_;
    irr::core::vector3df moveVelocity_;
    double lastStep_ = 0;
    double keyPressTime_ = 0;
    bool wasMoving_ = false;
    bool leftButton_ = false;
    irr::core::vector2df cursorPos_{0.5f, 0.5f};
    irr::core::vector2df lastCursor_{0.5f, 0.5f};
    bool lastCursorKnown_ = false;
};
