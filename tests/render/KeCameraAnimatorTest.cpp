// The ride camera against its promises: distance covered at a known speed,
// the pitch limit, gliding to a stop, and a long frame integrated as the
// 60 Hz steps it stands for.
#include "render/CKeSceneNodeAnimatorCamera.h"
#include "tests/render/KeTestDevice.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace irr;

namespace
{

// A cursor the test moves by hand; the ride puts it back to the centre.
class FakeCursor final : public gui::ICursorControl
{
public:
    void setVisible(bool) override {}
    bool isVisible() const override { return true; }
    void setPosition(const core::position2d<f32>& pos) override { at = pos; }
    void setPosition(f32 x, f32 y) override { at = core::position2d<f32>(x, y); }
    void setPosition(const core::position2d<s32>&) override {}
    void setPosition(s32, s32) override {}
    const core::position2d<s32>& getPosition() override { return pixel; }
    core::position2d<f32> getRelativePosition() override { return at; }
    void setReferenceRect(core::rect<s32>*) override {}

    core::position2d<f32> at{0.5f, 0.5f};
    core::position2d<s32> pixel{0, 0};
};

constexpr double kFrame = 1000.0 / 60.0;

class RideCamera : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = keTestDevice(video::EDT_NULL);
        ASSERT_TRUE(device);
        camera = device->getSceneManager()->addCameraSceneNode();
        animator = KeIrrPtr<CKeSceneNodeAnimatorCamera>::adopt(
            new CKeSceneNodeAnimatorCamera(nullptr, &cursor));
        animator->setMode(EKeCameraMode::RideCursor);
    }

    void key(EKEY_CODE code, bool down)
    {
        SEvent event{};
        event.EventType = EET_KEY_INPUT_EVENT;
        event.KeyInput.Key = code;
        event.KeyInput.PressedDown = down;
        animator->OnEvent(event);
    }

    // Frames at 60 Hz from `start` for `seconds`; returns the time reached.
    double run(double start, double seconds)
    {
        double t = start;
        for (int i = 0; i < int(std::lround(seconds * 60.0)); ++i)
        {
            t += kFrame;
            animator->animateNode(camera, u32(std::lround(t)));
        }
        return t;
    }

    f32 signedPitch() const
    {
        const f32 pitch = (camera->getTarget() - camera->getPosition()).getHorizontalAngle().X;
        return pitch > 180 ? pitch - 360 : pitch;
    }

    FakeCursor cursor;
    KeIrrPtr<IrrlichtDevice> device;
    scene::ICameraSceneNode* camera = nullptr;
    KeIrrPtr<CKeSceneNodeAnimatorCamera> animator;
};

TEST_F(RideCamera, CoversCloseToTenUnitsInASecondAtTheDefaultSpeed)
{
    animator->setMoveSpeed(0.01f);
    animator->animateNode(camera, 0); // enters the ride
    key(KEY_UP, true);
    run(0, 1.0);
    const core::vector3df moved = camera->getPosition();
    // The ramp and the smoothing eat a little of the first tenths of a second.
    EXPECT_GT(moved.Z, 8.5f);
    EXPECT_LT(moved.Z, 10.0f);
    EXPECT_NEAR(moved.X, 0.0f, 1e-4f);
    EXPECT_NEAR(moved.Y, 0.0f, 1e-4f);
}

TEST_F(RideCamera, GlidesToAStopOnceTheKeysAreReleased)
{
    animator->animateNode(camera, 0);
    key(KEY_RIGHT, true);
    double t = run(0, 0.5);
    key(KEY_RIGHT, false);
    const f32 atRelease = camera->getPosition().X;
    t = run(t, 0.1);
    const f32 gliding = camera->getPosition().X;
    t = run(t, 1.0);
    const f32 stopped = camera->getPosition().X;
    run(t, 0.5);
    EXPECT_GT(gliding, atRelease + 0.1f) << "no inertia";
    EXPECT_LT(camera->getPosition().X - stopped, 1e-3f) << "still moving";
    EXPECT_GT(atRelease, 0.0f) << "strafe right goes to +X";
}

TEST_F(RideCamera, NeverPitchesPastEightyEightDegrees)
{
    animator->animateNode(camera, 0);
    double t = 0;
    for (const f32 y : {1.0f, 0.0f})
    {
        f32 extreme = 0;
        for (int frame = 0; frame < 120; ++frame)
        {
            cursor.at =
                core::position2d<f32>(0.5f, y); // half a window away from the centre, every frame
            t += kFrame;
            animator->animateNode(camera, u32(std::lround(t)));
            EXPECT_LE(std::fabs(signedPitch()), 88.0f + 1e-3f) << "frame " << frame;
            extreme = std::max(extreme, std::fabs(signedPitch()));
        }
        EXPECT_NEAR(extreme, 88.0f, 1e-3f);
        EXPECT_EQ(cursor.at.X, 0.5f);
        EXPECT_EQ(cursor.at.Y, 0.5f) << "the cursor goes back to the centre";
    }
}

TEST_F(RideCamera, IntegratesAHundredMillisecondGapAsSixSteps)
{
    // Two rides from the same state: one sees six 60 Hz frames, the other
    // one frame 100 ms later. Damping per step makes one long step land
    // elsewhere, so equal positions mean six steps.
    CKeSceneNodeAnimatorCamera* animators[2] = {animator.get(),
                                                new CKeSceneNodeAnimatorCamera(nullptr, &cursor)};
    const auto second = KeIrrPtr<CKeSceneNodeAnimatorCamera>::adopt(animators[1]);
    second->setMode(EKeCameraMode::RideCursor);
    scene::ICameraSceneNode* cameras[2] = {camera, device->getSceneManager()->addCameraSceneNode()};
    for (int i = 0; i < 2; ++i)
    {
        SEvent event{};
        event.EventType = EET_KEY_INPUT_EVENT;
        event.KeyInput.Key = KEY_UP;
        event.KeyInput.PressedDown = true;
        animators[i]->animateNode(cameras[i], 1000);
        animators[i]->OnEvent(event);
        animators[i]->animateNode(cameras[i], 1200); // past the ramp
    }
    for (int frame = 1; frame <= 6; ++frame)
        animators[0]->animateNode(cameras[0], u32(1200 + std::lround(frame * kFrame)));
    animators[1]->animateNode(cameras[1], 1300);
    // The frames fall on whole milliseconds, the steps do not: a little apart.
    EXPECT_NEAR(cameras[0]->getPosition().Z, cameras[1]->getPosition().Z, 1e-3f);
    EXPECT_GT(cameras[1]->getPosition().Z, 1.5f);
}

TEST(CameraAnimator, PlacesTheCameraFromTheStoredPositionAndRotation)
{
    const auto device = keTestDevice(video::EDT_NULL);
    ASSERT_TRUE(device);
    scene::ICameraSceneNode* camera = device->getSceneManager()->addCameraSceneNode();
    const auto animator = KeIrrPtr<CKeSceneNodeAnimatorCamera>::adopt(
        new CKeSceneNodeAnimatorCamera(nullptr, nullptr));
    EXPECT_EQ(animator->getType(), scene::ESCENE_NODE_ANIMATOR_TYPE(10001));
    camera->addAnimator(animator.get());
    EXPECT_EQ(keFindCameraAnimator(camera), animator.get());

    animator->setPosition({1, 2, 3});
    animator->setRotation({0, 90, 0}); // turned right
    animator->animateNode(camera, 0);
    EXPECT_EQ(camera->getPosition(), core::vector3df(1, 2, 3));
    core::vector3df look = camera->getTarget() - camera->getPosition();
    EXPECT_NEAR(look.X, 1.0f, 1e-5f);
    EXPECT_NEAR(look.Z, 0.0f, 1e-5f);
    EXPECT_NEAR(camera->getUpVector().Y, 1.0f, 1e-5f);

    animator->setRotation({0, 0, 90}); // rolled: the look stays, the up vector turns
    animator->animateNode(camera, 0);
    look = camera->getTarget() - camera->getPosition();
    EXPECT_NEAR(look.Z, 1.0f, 1e-5f);
    EXPECT_NEAR(camera->getUpVector().Y, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(camera->getUpVector().X), 1.0f, 1e-5f);
}

TEST(CameraAnimator, TakesTheActionsOfAGivenKeyMapOnly)
{
    const SKeyMap map[] = {
        {EKA_MOVE_FORWARD, KEY_KEY_W}, {EKA_CROUCH, KEY_KEY_C}, {EKA_JUMP_UP, KEY_SPACE}};
    const auto animator = KeIrrPtr<CKeSceneNodeAnimatorCamera>::adopt(
        new CKeSceneNodeAnimatorCamera(nullptr, nullptr, 100, 0.01f, 0, map, 3));
    EXPECT_EQ(animator->getKey(EKeRideAction::Forward), KEY_KEY_W);
    EXPECT_EQ(animator->getKey(EKeRideAction::Jump), KEY_SPACE);
    EXPECT_EQ(animator->getKey(EKeRideAction::Backward), KEY_KEY_CODES_COUNT);
    animator->setKeyMap(nullptr, 0);
    EXPECT_EQ(animator->getKey(EKeRideAction::Forward), KEY_UP);
    EXPECT_EQ(animator->getKey(EKeRideAction::Jump), KEY_RCONTROL);
}

} // namespace
