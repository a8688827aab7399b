// Every setting of a run in one record: the command line fills what it is
// given, setup completes the rest from kest-setup.ini (or the screen-mode
// dialog), keResolveSettings turns what is still "not given" into the
// defaults, and the running engine keeps the result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Which Irrlicht video driver the engine runs on.
enum class EKeDriver
{
    Default, // not given: OpenGL
    OpenGL,
    Null, // headless: no window, no rendering
};

// -1 means "not given" until resolved.
struct SKeSettings
{
    std::optional<std::string> dataDir; // none: keep the base data directory
    float cameraNear = 0.1f;
    float cameraFar = 1000.0f;
    int32_t width = -1;    // 640
    int32_t height = -1;   // 480
    int32_t bits = -1;     // 32
    int32_t windowed = -1; // 0: full screen, anything else: windowed
    int32_t windowX = -1;  // -1: placed by the system
    int32_t windowY = -1;
    int32_t vsync = -1;        // 0: off, anything else: on
    int32_t fps = -1;          // carried for the demo player
    int32_t antialias = -1;    // 0: off, anything else: on
    int32_t lightPrePass = -1; // 0: off, anything else: on
    int32_t hideMouse = -1;    // neither -1 nor 0: hide the cursor
    int32_t shaders = -1;      // carried for the demo player
    int32_t stereo = -1;       // -1: 0
    // Most memory decoded images may take, in MiB (-1 or below 1: 512): a
    // file whose pixels would pass it is refused before it is decoded.
    int32_t imageMemoryMiB = -1;
    EKeDriver driver = EKeDriver::Default;
};

// What is still not given becomes the default; on/off values become 0 or 1,
// the driver OpenGL or null. Resolving resolved settings changes nothing.
SKeSettings keResolveSettings(const SKeSettings& settings);
// Each value the command line can give (width, height, bits, windowed,
// window position, vsync, fps, antialias, shaders, stereo, driver) replaces
// the one in settings unless it is -1.
void keApplyGivenSettings(SKeSettings& settings, const SKeSettings& given);
