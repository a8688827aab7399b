// The single-object viewer: one mesh file turning under the mouse, lit by
// one directional light, until Escape.
#pragma once

// What the viewer reads of the input devices in one frame.
struct SKeObjectViewerInput
{
    bool leftButtonOnly = false; // the left mouse button held, and no other
    int mouseX = 0;
    int mouseY = 0;
    int wheel = 0; // the wheel's running total
    bool left = false;
    bool right = false;
    bool up = false;
    bool down = false;
};

// Where the object and the camera are, and what the last frame saw.
struct SKeObjectViewerState
{
    float radius = 20;   // of the object's bounding sphere
    float rotationX = 0; // degrees
    float rotationY = 0;
    float cameraZ = 0;
    float frame = 0; // animation frame, looping
    int frameCount = 1;
    bool dragging = false; // the previous frame held the left button
    int lastMouseX = 0;
    int lastMouseY = 0;
    int lastWheel = 0;
};

// The start state for an object of bounding radius `radius` (0 reads as 20)
// and `frameCount` animation frames: camera at -1.5 radii on Z.
SKeObjectViewerState keObjectViewerStart(float radius, int frameCount, int wheel);

// One frame of `seconds`: mouse drags turn the object half a degree per
// pixel, Left/Right keys a degree per frame about Y; the wheel moves the
// camera a twentieth of the radius per unit, Up/Down a fortieth per frame;
// an animated object plays in a loop at 30 frames per second.
void keStepObjectViewer(SKeObjectViewerState& state, const SKeObjectViewerInput& input,
                        float seconds);

// Runs the viewer on a mesh file in the engine's window; 0, or -1 when the
// file does not load.
int keRunObjectViewer(const char* objectPath);
