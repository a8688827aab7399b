// Fixed-rate capture: the engine clock taken out of real time, so that
// everything animated by time sees exactly the frame's time, and each frame
// written as a numbered image, or fed to ffmpeg as a video with the demo's
// music.
#pragma once

#include "app/KeCommandLine.h"

#include <optional>
#include <string>

// The -cap value split at the last "." of its file name (not of a folder
// before it): the base keeps the folders; no "." gives the extension "bmp".
struct SKeCaptureName
{
    std::string base;
    std::string extension;
};
SKeCaptureName keSplitCaptureName(const std::string& name);
// "%s_%06d.%s".
std::string keCaptureFrameFile(const SKeCaptureName& name, int frame);
// frame × 1000 / fps in double precision, truncated; fps 0 (or less) is 30.
int keCaptureFrameTime(int frame, double fps);
// Whether the extension asks for a video (mp4, mkv, webm; any case).
bool keCaptureIsVideo(const std::string& extension);

// On: the device timer stops (unless capture mode already stopped it) and
// reads 0, and the engine clock (keTimer) reads the timer as it is set.
// Off: the timer runs again from where capture left it.
void keSetCaptureMode(bool on);
bool keCaptureMode();
// Sets the device timer (and so the engine clock) to ms.
void keSetCaptureTime(int ms);

struct SKeDemoCaptureOptions
{
    int startPart = -1;
    double fps = 30.0; // 0: 30
    // Only these frames are written; the ones before are stepped through
    // without drawing, so each written frame equals the full capture's.
    std::optional<SKeFrameRange> frames;
    // Progress lines on standard error, when it is a terminal.
    bool progress = true;
};

// Loads the demo and captures it; 0, or -1 when it does not load or a frame
// cannot be written. The timer runs again and the demo is unloaded whatever
// happened.
int keDemoCapture(const char* path, const char* name, const SKeDemoCaptureOptions& options);
int keDemoCapture(const char* path, int startPart, const char* name, double fps);
