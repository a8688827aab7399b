// The demo run modes the entry point and packed playback start: playing a
// demo description against its music, and capturing it at a fixed rate.
#pragma once

#include "demo/KeCapture.h"

// Plays the demo from startPart (-1: the first part); 0 or -1.
int keRunDemo(const char* demoPath, int startPart);

// Renders the demo at a fixed rate into numbered image files (or a video for
// an .mp4, .mkv or .webm name); 0 or -1.
int keRunDemoCapture(const char* demoPath, const char* baseName, double fps);
// The same with a start part, a range of frames and the progress display.
int keRunDemoCapture(const char* demoPath, const char* baseName,
                     const SKeDemoCaptureOptions& options);
