/*
 * Drives the object viewer's state step by step with made-up input, without a window. A state
 * starts from the object's radius and frame count, and each step compares the new mouse position
 * with the one kept from the step before, so the order of steps matters.
 */
#include "app/KeObjectViewer.h"

#include <gtest/gtest.h>

namespace
{

TEST(ObjectViewer, StartsOneAndAHalfRadiiInFrontWithTwentyForAFlatObject)
{
    EXPECT_FLOAT_EQ(keObjectViewerStart(4, 1, 0).cameraZ, -6);
    // A radius of 0 would put the camera inside the object, so 20 is used instead: 1.5 * 20 = 30.
    const SKeObjectViewerState flat = keObjectViewerStart(0, 1, 0);
    EXPECT_FLOAT_EQ(flat.radius, 20);
    EXPECT_FLOAT_EQ(flat.cameraZ, -30);
}

// One step from a state that has seen the mouse at (100, 100) with the left
// button held and the wheel at 0; radius 40.
TEST(ObjectViewer, InputTurnsTheObjectAndMovesTheCamera)
{
    struct Case
    {
        const char* what;
        SKeObjectViewerInput input;
        float rotationX, rotationY, cameraZ;
    };
    const float z = -60;
    // Dragging turns half a degree per pixel: 10 across gives -5 and 4 down gives -2. Keys move by
    // 1 per step.
    const Case cases[] = {
        {"drag right and down", {true, 110, 104, 0}, -2, -5, z},
        {"move without the button", {false, 110, 104, 0}, 0, 0, z},
        {"Left key", {false, 100, 100, 0, true}, 0, 1, z},
        {"Right key", {false, 100, 100, 0, false, true}, 0, -1, z},
        {"wheel two units", {false, 100, 100, 2}, 0, 0, z + 4},
        {"Up key", {false, 100, 100, 0, false, false, true}, 0, 0, z - 1},
        {"Down key", {false, 100, 100, 0, false, false, false, true}, 0, 0, z + 1},
    };
    for (const Case& c : cases)
    {
        SKeObjectViewerState state = keObjectViewerStart(40, 1, 0);
        // This first step only sets the mouse position to compare with.
        keStepObjectViewer(state, {true, 100, 100, 0}, 0);
        keStepObjectViewer(state, c.input, 0.016f);
        EXPECT_FLOAT_EQ(state.rotationX, c.rotationX) << c.what;
        EXPECT_FLOAT_EQ(state.rotationY, c.rotationY) << c.what;
        EXPECT_FLOAT_EQ(state.cameraZ, c.cameraZ) << c.what;
    }
}

TEST(ObjectViewer, APressOfTheButtonDoesNotJumpFromWhereTheMouseWasBefore)
{
    SKeObjectViewerState state = keObjectViewerStart(40, 1, 0);
    keStepObjectViewer(state, {false, 10, 10, 0}, 0);
    // The mouse is 290 pixels further right, yet only movement after the press counts.
    keStepObjectViewer(state, {true, 300, 200, 0}, 0);
    EXPECT_FLOAT_EQ(state.rotationY, 0);
    keStepObjectViewer(state, {true, 302, 200, 0}, 0);
    EXPECT_FLOAT_EQ(state.rotationY, -1);
}

TEST(ObjectViewer, AnAnimatedObjectLoopsAtThirtyFramesPerSecond)
{
    SKeObjectViewerState state = keObjectViewerStart(1, 10, 0);
    // 0.2 s at 30 frames per second is 6 frames; the next 6 make 12, which wraps to 2 in a loop of
    // 10.
    keStepObjectViewer(state, {}, 0.2f);
    EXPECT_NEAR(state.frame, 6, 1e-4);
    keStepObjectViewer(state, {}, 0.2f);
    EXPECT_NEAR(state.frame, 2, 1e-4);
    SKeObjectViewerState still = keObjectViewerStart(1, 1, 0);
    keStepObjectViewer(still, {}, 0.2f);
    EXPECT_FLOAT_EQ(still.frame, 0);
}

} // namespace
