// Camera cuts against a previous view the driver really kept (the null
// driver keeps no transforms, so its previous view is always identity).
#include "render/CKeLastFrameInfo.h"
#include "tests/render/KeTestDevice.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace irr;

namespace
{
core::matrix4 lookAt(core::vector3df target)
{
    core::matrix4 m;
    m.buildCameraLookAtMatrixLH({0, 0, 0}, target, {0, 1, 0});
    return m;
}

core::matrix4 tilted(float degrees)
{
    const float r = degrees / 57.295776f;
    return lookAt({std::cos(r), std::sin(r), 0});
}

// Looking along x and tilting up turns the camera about the world's z axis:
// the world z axis as the camera sees it stays put, its own forward axis
// turns, and only that shows the turn.
TEST(LastFrameInfoDisplay, TiltingAboutTheWorldZAxisIsACutPastTwentyDegrees)
{
    const KeIrrPtr<IrrlichtDevice> device = keTestDevice(video::EDT_OPENGL);
    ASSERT_TRUE(device) << "no OpenGL device";
    const auto info =
        KeIrrPtr<CKeLastFrameInfo>::adopt(new CKeLastFrameInfo(device.get(), nullptr));
    device->getVideoDriver()->setTransform(video::ETS_VIEW, tilted(0));
    info->frameUpdate(false);
    EXPECT_EQ(info->getPrevView(), tilted(0));
    EXPECT_FALSE(info->isCameraCut(tilted(0), 1, 20));
    EXPECT_FALSE(info->isCameraCut(tilted(15), 1, 20));
    EXPECT_TRUE(info->isCameraCut(tilted(25), 1, 20));
    EXPECT_TRUE(info->isCameraCut(tilted(-25), 1, 20));
}
} // namespace
