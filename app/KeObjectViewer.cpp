/*
 * Shows one mesh in the engine's window and lets the user turn it and move the camera.
 * keRunObjectViewer loads the object and then loops: readInput gathers the devices' state,
 * keStepObjectViewer turns it and the elapsed seconds into a new state, and show passes that state
 * to the object and camera commands before the frame is drawn. The step works on its arguments
 * alone and makes no engine calls.
 */
#include "app/KeObjectViewer.h"

#include "app/KeEngine.h"
#include "app/KeInput.h"
#include "core/KeIrrlicht.h"
#include "core/KeLog.h"
#include "render/KeRendering.h"
#include "scene/KeCamera.h"
#include "scene/KeLights.h"
#include "scene/KeObjects.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr int kObjectId = 1;
constexpr int kLightId = 1;
constexpr uint32_t kBackdrop = 0x113366;
constexpr float kDegreesPerPixel = 0.5f;
constexpr float kDegreesPerKeyFrame = 1.0f;
constexpr float kFramesPerSecond = 30.0f;

SKeObjectViewerInput readInput()
{
    SKeObjectViewerInput input;
    input.leftButtonOnly = keMouseClick() == 1;
    input.mouseX = keMouseX();
    input.mouseY = keMouseY();
    input.wheel = keMouseZ();
    input.left = keLeftKey();
    input.right = keRightKey();
    input.up = keUpKey();
    input.down = keDownKey();
    return input;
}

void show(const SKeObjectViewerState& state)
{
    keRotateObject(kObjectId, state.rotationX, state.rotationY, 0);
    if (state.frameCount > 1)
        keSetObjectFrame(kObjectId, state.frame);
    // On the Z axis looking along it, at the object in the origin.
    kePositionCamera(0, 0, state.cameraZ);
    keRotateCamera(0, 0, 0);
}
} // namespace

SKeObjectViewerState keObjectViewerStart(float radius, int frameCount, int wheel)
{
    SKeObjectViewerState state;
    // A radius of 0 would put the camera in the origin and make its steps zero. Radius 20 starts
    // it at -30.
    state.radius = radius > 0 ? radius : 20.0f;
    state.cameraZ = -1.5f * state.radius;
    state.frameCount = frameCount > 1 ? frameCount : 1;
    // The wheel is a running total, so its present value is the baseline; otherwise earlier
    // scrolling would move the camera in the first step.
    state.lastWheel = wheel;
    return state;
}

void keStepObjectViewer(SKeObjectViewerState& state, const SKeObjectViewerInput& input,
                        float seconds)
{
    // The first frame of a press only records the position, so the object does not jump. Pressed
    // at x 100 and moved to 110, rotationY falls by 5 degrees.
    if (input.leftButtonOnly && state.dragging)
    {
        state.rotationY -= kDegreesPerPixel * static_cast<float>(input.mouseX - state.lastMouseX);
        state.rotationX -= kDegreesPerPixel * static_cast<float>(input.mouseY - state.lastMouseY);
    }
    state.dragging = input.leftButtonOnly;
    state.lastMouseX = input.mouseX;
    state.lastMouseY = input.mouseY;

    if (input.left)
        state.rotationY += kDegreesPerKeyFrame;
    if (input.right)
        state.rotationY -= kDegreesPerKeyFrame;

    // Only the change since the last frame counts: with radius 20, three units move the camera
    // from -30 to -27, nearer to the object.
    state.cameraZ += state.radius / 20.0f * static_cast<float>(input.wheel - state.lastWheel);
    state.lastWheel = input.wheel;
    if (input.up)
        state.cameraZ -= state.radius / 40.0f;
    if (input.down)
        state.cameraZ += state.radius / 40.0f;

    // The remainder keeps the fraction when looping: of 100 frames, 99.5 plus 0.1 seconds (3
    // frames) gives 2.5.
    if (state.frameCount > 1)
        state.frame = std::fmod(state.frame + seconds * kFramesPerSecond,
                                static_cast<float>(state.frameCount));
}

int keRunObjectViewer(const char* objectPath)
{
    if (keLoadObject(objectPath, kObjectId) != 0)
    {
        keReport(KE_LOG_ERROR | KE_REPORT_BOX, -1, "Failed to load object %s\n", objectPath);
        return -1;
    }
    KeEngineDevice* engine = keEngineDevice();
    if (!engine || !engine->device)
        return -1;
    SKeObjectViewerState state = keObjectViewerStart(keGetObjectRadius(kObjectId),
                                                     keTotalObjectFrames(kObjectId), keMouseZ());
    keMakeLight(kLightId);
    keSetDirectionalLight(kLightId, 0, 0, 1);
    keColorBackdrop(kBackdrop);
    keRotateObject(kObjectId, 0, 0, 0);

    using Clock = std::chrono::steady_clock;
    // Started after loading, so the load time does not enter the first animation step.
    Clock::time_point last = Clock::now();
    while (engine->device->run() && !keEscapeKeyEverPressed())
    {
        const Clock::time_point now = Clock::now();
        const float seconds = std::chrono::duration<float>(now - last).count();
        last = now;
        keStepObjectViewer(state, readInput(), seconds);
        show(state);
        keRenderFrame();
        // Without focus the loop is held to under 50 frames a second. The animation keeps its
        // speed, as it goes by elapsed time.
        if (!engine->device->isWindowActive())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    keDeleteObject(kObjectId);
    return 0;
}
