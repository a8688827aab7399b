/*
 * Drives a camera node as an Irrlicht animator, either from a stored position and rotation or as a
 * ride steered by keys and mouse. OnEvent just records key, button and cursor state; animateNode
 * later turns that state into movement. A ride splits the elapsed time into steps: the look input
 * is read once per update, and step() smooths it, moves the camera and sets its target. Heading
 * and pitch are not stored but read back from the camera's target, so target and position have to
 * move together.
 */
#include "render/CKeSceneNodeAnimatorCamera.h"

#include <algorithm>
#include <cmath>

using namespace irr;

namespace
{

constexpr std::array<EKEY_CODE, KE_RIDE_ACTION_COUNT> kDefaultKeys = {KEY_UP, KEY_DOWN, KEY_LEFT,
                                                                      KEY_RIGHT, KEY_RCONTROL};

size_t slot(EKeRideAction action)
{
    return static_cast<size_t>(action);
}

// Degrees in [0, 360) as a signed angle in (-180, 180].
f32 signedAngle(f32 degrees)
{
    // Lets a pitch be clamped around zero: 350 becomes -10, a slight upward look, where the raw
    // value would be clamped to the downward limit.
    return degrees > 180.0f ? degrees - 360.0f : degrees;
}

core::vector3df rotated(const core::vector3df& rotationDegrees, core::vector3df v)
{
    core::matrix4 m;
    m.setRotationDegrees(rotationDegrees);
    m.rotateVect(v);
    return v;
}

} // namespace

IKeSceneNodeAnimatorCamera* keFindCameraAnimator(const scene::ISceneNode* node)
{
    if (!node)
        return nullptr;
    // The type value is the sole proof that the cast is valid, so no other animator class may
    // report this type.
    for (scene::ISceneNodeAnimator* animator : node->getAnimators())
        if (animator &&
            animator->getType() == scene::ESCENE_NODE_ANIMATOR_TYPE(KE_CAMERA_ANIMATOR_TYPE))
            return static_cast<IKeSceneNodeAnimatorCamera*>(animator);
    return nullptr;
}

CKeSceneNodeAnimatorCamera::CKeSceneNodeAnimatorCamera(IrrlichtDevice* device,
                                                       gui::ICursorControl* cursor, f32 rotateSpeed,
                                                       f32 moveSpeed, f32 jumpSpeed,
                                                       const SKeyMap* keyMap, u32 keyMapSize,
                                                       bool verticalMovement, bool invertMouse)
    : device_(device), cursor_(KeIrrPtr<gui::ICursorControl>::share(cursor)),
      rotateSpeed_(rotateSpeed), moveSpeed_(moveSpeed), jumpSpeed_(jumpSpeed),
      mouseYDirection_(invertMouse ? -1.0f : 1.0f), verticalMovement_(verticalMovement)
{
    setKeyMap(keyMap, keyMapSize);
}

void CKeSceneNodeAnimatorCamera::setKeyMap(const SKeyMap* map, u32 count)
{
    if (!map || count == 0)
    {
        keys_ = kDefaultKeys;
        return;
    }
    // KEY_KEY_CODES_COUNT marks an action as unbound. A custom map replaces the whole set, so
    // actions it does not name have no key; if it names one twice, the later entry wins, and
    // unknown actions are ignored.
    keys_.fill(KEY_KEY_CODES_COUNT);
    for (u32 i = 0; i < count; ++i)
    {
        const auto action = static_cast<long long>(map[i].Action);
        if (action >= 0 && action < KE_RIDE_ACTION_COUNT)
            keys_[static_cast<size_t>(action)] = map[i].KeyCode;
    }
    // A key held under the old map may match no slot when it is released, and its action would
    // then stay held.
    held_.fill(false);
}

EKEY_CODE CKeSceneNodeAnimatorCamera::getKey(EKeRideAction action) const
{
    return slot(action) < keys_.size() ? keys_[slot(action)] : KEY_KEY_CODES_COUNT;
}

bool CKeSceneNodeAnimatorCamera::isRide(EKeCameraMode mode)
{
    return mode == EKeCameraMode::RideCursor || mode == EKeCameraMode::RideDrag;
}

void CKeSceneNodeAnimatorCamera::setMode(EKeCameraMode mode)
{
    // Entering a ride from another mode asks for a fresh start at the next animation. A change
    // between the two ride modes keeps the running ride and its velocities.
    if (isRide(mode) && !isRide(mode_))
        rideStarting_ = true;
    mode_ = mode;
}

bool CKeSceneNodeAnimatorCamera::isHeld(EKeRideAction action) const
{
    return held_[slot(action)];
}

bool CKeSceneNodeAnimatorCamera::windowFocused() const
{
    return !device_ || device_->isWindowFocused();
}

bool CKeSceneNodeAnimatorCamera::OnEvent(const SEvent& event)
{
    if (event.EventType == EET_KEY_INPUT_EVENT)
    {
        // The loop does not stop at the first match, as one key may be bound to several actions.
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] == event.KeyInput.Key)
                held_[i] = event.KeyInput.PressedDown;
    }
    else if (event.EventType == EET_MOUSE_INPUT_EVENT)
    {
        if (event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN)
            leftButton_ = true;
        else if (event.MouseInput.Event == EMIE_LMOUSE_LEFT_UP)
            leftButton_ = false;
        else if (event.MouseInput.Event == EMIE_MOUSE_MOVED && cursor_)
            cursorPos_ = cursor_->getRelativePosition();
    }
    // Everyone else still sees the event.
    return false;
}

void CKeSceneNodeAnimatorCamera::animateNode(scene::ISceneNode* node, u32 timeMs)
{
    if (!node || node->getType() != scene::ESNT_CAMERA)
        return;
    auto& camera = *static_cast<scene::ICameraSceneNode*>(node);
    switch (mode_)
    {
    case EKeCameraMode::Direct:
        camera.setPosition(position_);
        // The bound target follows the absolute position, which must be current.
        camera.updateAbsolutePosition();
        camera.bindTargetAndRotation(true);
        camera.setRotation(rotation_);
        break;
    case EKeCameraMode::RideCursor:
    case EKeCameraMode::RideDrag:
        ride(camera, timeMs);
        break;
    case EKeCameraMode::Placed:
    default:
        placeFixed(camera);
        break;
    }
}

void CKeSceneNodeAnimatorCamera::placeFixed(scene::ICameraSceneNode& camera) const
{
    // Unbinding lets target and up vector be set freely; the up vector is what carries roll. With
    // rotation (0, 90, 0) the target lies at position + (1, 0, 0) and up stays (0, 1, 0).
    camera.bindTargetAndRotation(false);
    camera.setPosition(position_);
    camera.updateAbsolutePosition();
    camera.setTarget(position_ + rotated(rotation_, {0, 0, 1}));
    camera.setUpVector(rotated(rotation_, {0, 1, 0}));
}

void CKeSceneNodeAnimatorCamera::ride(scene::ICameraSceneNode& camera, u32 timeMs)
{
    const double now = timeMs;
    // A timer set back (capture mode) restarts the ride where it stands.
    if (rideStarting_ || now < lastStep_)
    {
        // A fresh ride starts from the stored position and rotation with no leftover motion. A
        // clock that merely went back skips this, so camera and velocities stay as they are.
        if (rideStarting_)
        {
            placeFixed(camera);
            lookVelocity_ = core::vector2df(0, 0);
            moveVelocity_ = core::vector3df(0, 0, 0);
            wasMoving_ = false;
            lastCursorKnown_ = false;
            if (mode_ == EKeCameraMode::RideCursor && cursor_ && windowFocused())
                cursor_->setPosition(0.5f, 0.5f);
        }
        rideStarting_ = false;
        lastStep_ = now;
        // With the old press time, a clock set back would give a negative ramp in step() and push
        // the camera the wrong way.
        keyPressTime_ = now;
        return;
    }
    // lastStep_ is left alone here, so very short frames add up until they make a step.
    if (now - lastStep_ < kShortestStepMs)
        return;
    core::vector2df look = readLook();
    // If the step were 10 ms and the shortest 5, a gap of 27 would give steps of 10, 10 and 7, and
    // a gap of 23 steps of 10 and 13. The last step ends exactly at `now`, which ends the loop.
    // The look input goes into the first step alone, or it would be applied several times.
    while (now - lastStep_ >= kShortestStepMs)
    {
        double end = lastStep_ + kStepMs;
        // The remainder joins the last step rather than waiting a frame.
        if (now - end < kShortestStepMs)
            end = now;
        step(camera, lastStep_, end, look);
        look = core::vector2df(0, 0);
        lastStep_ = end;
    }
    jump(camera);
}

core::vector2df CKeSceneNodeAnimatorCamera::readLook()
{
    core::vector2df look;
    if (!windowFocused())
    {
        // Forgetting the last cursor keeps a drag from jumping by the distance the pointer
        // travelled while the window had no focus.
        lastCursorKnown_ = false;
        return look;
    }
    if (mode_ == EKeCameraMode::RideCursor && cursor_)
    {
        const core::vector2df at = cursor_->getRelativePosition();
        // Putting the cursor back in the centre makes the next offset the movement since this
        // read. At a rotate speed of 100, a cursor at (0.6, 0.5) gives a look of (10, 0).
        look = (at - core::vector2df(0.5f, 0.5f)) * rotateSpeed_;
        cursor_->setPosition(0.5f, 0.5f);
    }
    else if (mode_ == EKeCameraMode::RideDrag)
    {
        if (leftButton_ && lastCursorKnown_)
            look = (cursorPos_ - lastCursor_) * rotateSpeed_;
        // The position is stored even while the button is up, so a new drag starts from where the
        // cursor is now.
        lastCursor_ = cursorPos_;
        lastCursorKnown_ = true;
    }
    look.Y *= mouseYDirection_;
    return look;
}

void CKeSceneNodeAnimatorCamera::step(scene::ICameraSceneNode& camera, double start, double end,
                                      core::vector2df look)
{
    const f32 dt = static_cast<f32>(end - start);
    const f32 f = dt / static_cast<f32>(kStepMs);
    core::vector3df position = camera.getPosition();

    // Heading and pitch of the current view.
    const core::vector3df angles = (camera.getTarget() - position).getHorizontalAngle();
    f32 heading = angles.Y;
    f32 pitch = signedAngle(angles.X);

    // Smoothed look: the velocity decays per step, the input adds to it.
    if (f > 0.5f)
        lookVelocity_ *= kLookDamping / f;
    else
        lookVelocity_ = core::vector2df(0, 0);
    // While steps are longer than half of kStepMs, the division by f above cancels out here and
    // kLookDamping of the velocity remains. The factor (1 - kLookDamping) below then makes the
    // turns add up to the input: with a damping of 0.5, an input of 10 turns the view by 5, 2.5,
    // 1.25 and so on, towards 10.
    lookVelocity_ = lookVelocity_ * f + look;
    heading += (1.0f - kLookDamping) * lookVelocity_.X;
    pitch += (1.0f - kLookDamping) * lookVelocity_.Y;
    pitch = std::clamp(pitch, -kMaxVerticalAngle, kMaxVerticalAngle);

    const core::vector3df forward = rotated({pitch, heading, 0}, {0, 0, 1}).normalize();
    core::vector3df moveForward = forward;
    // Dropping the height before normalizing keeps the walking speed the same when the view points
    // up or down.
    if (!verticalMovement_)
        moveForward.Y = 0;
    moveForward.normalize();
    // Up crossed with forward gives right in Irrlicht's left-handed space: (0, 1, 0) x (0, 0, 1) =
    // (1, 0, 0).
    core::vector3df right = camera.getUpVector().crossProduct(forward);
    if (!verticalMovement_)
        right.Y = 0;
    right.normalize();

    // Inertia: like the look, the carried velocity is scaled back up by the
    // step's length, so a long final step moves as far as the short steps it
    // stands for and the ride's speed does not depend on the frame rate.
    if (f > 0.5f)
        moveVelocity_ *= kMoveDamping;
    else
        moveVelocity_ = core::vector3df(0, 0, 0);
    const bool moving = isHeld(EKeRideAction::Forward) || isHeld(EKeRideAction::Backward) ||
                        isHeld(EKeRideAction::StrafeLeft) || isHeld(EKeRideAction::StrafeRight);
    // The ramp restarts when movement begins from rest. Changing direction while some movement key
    // stays held does not restart it.
    if (moving && !wasMoving_)
        keyPressTime_ = start;
    wasMoving_ = moving;
    // The push grows linearly from the first key press: if kRampTime were 200, a step ending 50 ms
    // after it would get a quarter of the full push. Measuring to the step's end gives even the
    // first step some push.
    const f32 ramp = std::min(1.0f, static_cast<f32>(end - keyPressTime_) / kRampTime);
    const f32 push = dt * moveSpeed_ * (1.0f - kMoveDamping) * ramp;
    if (isHeld(EKeRideAction::Forward))
        moveVelocity_ += moveForward * push;
    if (isHeld(EKeRideAction::Backward))
        moveVelocity_ -= moveForward * push;
    if (isHeld(EKeRideAction::StrafeLeft))
        moveVelocity_ -= right * push;
    if (isHeld(EKeRideAction::StrafeRight))
        moveVelocity_ += right * push;

    position += moveVelocity_;
    camera.setPosition(position);
    camera.updateAbsolutePosition();
    // The next step reads heading and pitch from this target, so it must be set from the new
    // position.
    camera.setTarget(position + forward);
}

void CKeSceneNodeAnimatorCamera::jump(scene::ICameraSceneNode& camera) const
{
    if (!isHeld(EKeRideAction::Jump))
        return;
    // Jumping is left to the camera's first collision response animator; without one the key does
    // nothing. The isFalling test prevents a second jump in mid-air.
    for (scene::ISceneNodeAnimator* animator : camera.getAnimators())
        if (animator && animator->getType() == scene::ESNAT_COLLISION_RESPONSE)
        {
            auto* response = static_cast<scene::ISceneNodeAnimatorCollisionResponse*>(animator);
            if (!response->isFalling())
                response->jump(jumpSpeed_);
            return;
        }
}

scene::ISceneNodeAnimator* CKeSceneNodeAnimatorCamera::createClone(scene::ISceneNode*,
                                                                   scene::ISceneManager*)
{
    // The null map fills in the default keys, which the copied ones then replace. Settings and
    // pose are copied, but not held keys or velocities, so the clone does not inherit motion. The
    // caller receives the first reference.
    auto* clone =
        new CKeSceneNodeAnimatorCamera(device_, cursor_.get(), rotateSpeed_, moveSpeed_, jumpSpeed_,
                                       nullptr, 0, verticalMovement_, mouseYDirection_ < 0);
    clone->keys_ = keys_;
    clone->mode_ = mode_;
    clone->position_ = position_;
    clone->rotation_ = rotation_;
    return clone;
}
