// The camera commands on a running engine's camera and its ride animator.
#include "scene/KeCamera.h"

#include "render/IKeSceneNodeAnimatorCamera.h"
#include "render/KeRendering.h"
#include "render/SKeRenderSettings.h"
#include "scene/KeObjects.h"
#include "tests/support/KeTestEngine.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace irr;

namespace
{

// Checks what the camera commands leave behind on the camera, its animator and the render
// settings, reading state back through getters rather than pixels, so the null driver is enough.
// The commands take no camera argument: they act on the running engine, which must therefore be
// started first and stay alive for the whole test. Each test builds its own CameraEngine, so modes
// and ranges set in one are not carried over by a shared fixture.
constexpr f32 kDegree = 3.14159265f / 180.0f;

struct CameraEngine
{
    // If the engine does not start, camera stays null; the tests assert on it before they issue a
    // command. The window size matters only where the aspect ratio does.
    explicit CameraEngine(u32 width = 64, u32 height = 64)
    {
        if (engine.start(video::EDT_NULL, width, height))
            camera = engine.running()->camera;
    }
    // Needs a non-null camera. Each comparison adds 0 or 1, so the result is the number of
    // collision animators attached.
    size_t collisionResponses() const
    {
        size_t count = 0;
        for (scene::ISceneNodeAnimator* animator : camera->getAnimators())
            count += animator->getType() == scene::ESNAT_COLLISION_RESPONSE;
        return count;
    }
    KeTestEngine engine;
    scene::ICameraSceneNode* camera = nullptr;
};

TEST(CameraCommands, TheBootstrapGivesTheCameraItsRideAnimatorPlacingIt)
{
    CameraEngine e;
    ASSERT_TRUE(e.camera);
    IKeSceneNodeAnimatorCamera* animator = keFindCameraAnimator(e.camera);
    ASSERT_TRUE(animator);
    // The animator found by searching the camera and the one the engine remembers must be the same
    // object.
    EXPECT_EQ(animator, e.engine.running()->rideAnimator);
    EXPECT_EQ(animator->getMode(), EKeCameraMode::Placed);
    EXPECT_EQ(animator->getMoveSpeed(), 0.01f);
    EXPECT_EQ(animator->getRotateSpeed(), 100.0f);
    EXPECT_EQ(animator->getJumpSpeed(), 0.0f);

    // Kinds 1 and 2 start a ride and 0 ends it. Kind 7 is tried when the mode is already Placed,
    // so it shows that an unknown kind starts no ride.
    for (const auto& [kind, mode] : {std::pair{1, EKeCameraMode::RideCursor},
                                     {2, EKeCameraMode::RideDrag},
                                     {0, EKeCameraMode::Placed},
                                     {7, EKeCameraMode::Placed}})
    {
        keSetCameraMode(kind);
        EXPECT_EQ(animator->getMode(), mode) << kind;
    }
    keSetCameraMoveSpeed(0.5f);
    keSetCameraJumpSpeed(0.05f);
    EXPECT_EQ(animator->getMoveSpeed(), 0.5f);
    EXPECT_EQ(animator->getJumpSpeed(), 0.05f);
}

TEST(CameraCommands, PlacementIsImmediateOutsideARideAndWaitsDuringOne)
{
    CameraEngine e;
    ASSERT_TRUE(e.camera);
    kePositionCamera(1, 2, 3);
    keRotateCamera(0, 90, 0);
    EXPECT_EQ(e.camera->getPosition(), core::vector3df(1, 2, 3));
    // A yaw of 90 degrees turns the view from +Z to +X, and the target lies one unit ahead: 1 + 1
    // = 2. The tolerance absorbs the rounding of the rotation.
    EXPECT_NEAR(e.camera->getTarget().X, 2.0f, 1e-5f);

    keSetCameraMode(2);
    kePositionCamera(9, 9, 9);
    EXPECT_EQ(e.camera->getPosition(), core::vector3df(1, 2, 3)) << "the ride keeps the camera";
    keSetCameraMode(0);
    // The position is given again after the ride, so this does not tell what became of the one
    // given during it.
    kePositionCamera(9, 9, 9);
    EXPECT_EQ(e.camera->getPosition(), core::vector3df(9, 9, 9));
}

TEST(CameraCommands, RangeAndHorizontalFieldOfView)
{
    CameraEngine e(200, 100);
    ASSERT_TRUE(e.camera);
    keSetCameraRange(1, 50);
    EXPECT_EQ(e.camera->getNearValue(), 1.0f);
    EXPECT_EQ(e.camera->getFarValue(), 50.0f);
    // A range with no depth is replaced by the defaults 0.1 and 1000; the earlier 1 to 50 is not
    // kept.
    keSetCameraRange(5, 5);
    EXPECT_EQ(e.camera->getNearValue(), 0.1f);
    EXPECT_EQ(e.camera->getFarValue(), 1000.0f);

    // 90 degrees across a window twice as wide as high: atan(0.5) each side.
    keSetCameraFOV(90);
    // Irrlicht keeps the vertical angle in radians, while the command takes the horizontal one in
    // degrees. Half of 90 has tangent 1; scaled by 100/200 it is 0.5, and 2 * atan(0.5) is 53.13
    // degrees.
    EXPECT_NEAR(e.camera->getFOV(), 2.0f * std::atan(0.5f), 1e-5f);
    EXPECT_NEAR(e.camera->getFOV() / kDegree, 53.13f, 0.01f);
}

TEST(CameraCommands, DepthOfFieldAndStereoGoToTheRenderSettings)
{
    CameraEngine e;
    ASSERT_TRUE(e.camera);
    keSetCameraDOF(1, 12.5f, 2.8f);
    // Comes after the basic call and must leave the focal distance and f-stop set there untouched.
    keSetCameraAdvancedDOF(1, 1, 2, 3, 0.5f);
    keSetCameraStereo(1, 0.06f, 1, 4);
    const SKeAppRenderSettings* settings = keAppRenderSettings();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->render.dofEnabled);
    EXPECT_EQ(settings->render.dofFocalDistance, 12.5f);
    EXPECT_EQ(settings->render.dofFStop, 2.8f);
    EXPECT_EQ(settings->render.dofAdvanced, 1.0f);
    EXPECT_EQ(settings->render.dofRangeMin, 1.0f);
    EXPECT_EQ(settings->render.dofRangeFocused, 2.0f);
    EXPECT_EQ(settings->render.dofRangeMax, 3.0f);
    EXPECT_EQ(settings->render.dofRadiusScale, 0.5f);
    EXPECT_TRUE(settings->stereo.enabled);
    EXPECT_EQ(settings->stereo.separation, 0.06f);
    EXPECT_TRUE(settings->stereo.useConvergencePoint);
    EXPECT_EQ(settings->stereo.convergencePoint, 4.0f);
}

TEST(CameraCommands, APointAheadLandsInTheMiddleOfTheScreen)
{
    CameraEngine e;
    ASSERT_TRUE(e.camera);
    kePositionCamera(0, 0, 0);
    keRotateCamera(0, 0, 0);
    const SKeScreenPoint ahead = kePositionToScreen(0, 0, 10);
    EXPECT_EQ(ahead.x, 32);
    EXPECT_EQ(ahead.y, 32);
    // Plain projection would put this point in the middle of the screen too, since its x and y are
    // 0. The value -10000 is what tells a point behind the camera from one ahead.
    const SKeScreenPoint behind = kePositionToScreen(0, 0, -10);
    EXPECT_EQ(behind.x, -10000);
}

TEST(CameraCommands, OneCollisionResponseOverTheObjectsSet)
{
    CameraEngine e;
    ASSERT_TRUE(e.camera);
    ASSERT_EQ(keLoadObject(KEST_SOURCE_DIR "/examples/hello/cube.obj", 1), 0);
    keSetObjectCollisionOn(1);
    scene::ITriangleSelector* selector = keGetObjectNode(1)->getTriangleSelector();
    ASSERT_TRUE(selector);
    keSetObjectCollisionOn(1); // a node with a selector keeps it
    EXPECT_EQ(keGetObjectNode(1)->getTriangleSelector(), selector);
    // An unknown ID must simply be passed over; nothing is returned to check.
    keSetObjectCollisionOn(2); // no such object

    keAutomaticCameraCollisionOn(0.2f, 0.05f, 0.6f);
    // Switching on again replaces the earlier response. Were a second one added, the count would
    // be 2 and the camera would be collided twice per frame.
    keAutomaticCameraCollisionOn(0.2f, 0.0f, 0.0f);
    EXPECT_EQ(e.collisionResponses(), 1u);
    keAutomaticCameraCollisionOff();
    EXPECT_EQ(e.collisionResponses(), 0u);
    keDeleteObject(1);
}

} // namespace
