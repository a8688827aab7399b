// The demo timeline: one step per frame works out the demo time (from the
// music while it plays, or the capture time), switches parts, starts music,
// shows scenes, extras, shaders and fades in their windows, animates the
// current scene and presents the frame.
#pragma once

#include "demo/KeDemo.h"

#include <functional>

struct SKeDemoClock
{
    int base = 0;       // origin of the demo clock, ms of the engine timer
    int musicStart = 0; // demo time at which the playing music started
    int part = -1;
    int musicId = -1;
    int paletteId = -1;
    int sceneId = -1;
    bool finished = false;
};

// How a step ends the frame.
enum class EKeDemoPresent
{
    // Drawn and presented.
    Draw,
    // Only advanced: the frame is neither drawn nor presented (capturing a
    // range of frames steps through the ones before it this way).
    Skip,
};

struct SKeDemoStepOptions
{
    EKeDemoPresent present = EKeDemoPresent::Draw;
    // Sees the finished frame before it is presented (capture saves it).
    std::function<void()> beforePresent;
};

// The demo time of a step: `time` is the capture time, or -1 live (the
// engine timer, or the playing music's position).
int keDemoTime(const SKeDemoClock& clock, int time);
// One frame of the timeline; 0.
int keDemoStep(SKeDemo& demo, SKeDemoClock& clock, int time,
               const SKeDemoStepOptions& options = {});
// Stands the clock at the start part's time with its music playing there;
// 0, or -1 when startPart is not below the number of sections.
int keDemoStartAt(SKeDemo& demo, SKeDemoClock& clock, int startPart);

// Loads the demo for playing or capturing (every scene's render prepared,
// the driver given a first frame); 0, -1 on failure, 1 when the user ended
// the load. Anything but 0 leaves nothing loaded.
int keDemoLoadForPlaying(SKeDemo& demo, const char* path);

// Loads and plays the demo live until its end marker, Escape or the window
// closing; 0 or -1 (load failure). startPart -1: none given.
int keDemoPlay(const char* path, int startPart);
