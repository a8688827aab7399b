// Setting the engine up from the setup file, a dialog or a script's values.
#pragma once

#include "app/KeBootstrap.h"
#include "app/KeCommandLine.h"

#include <optional>
#include <string>
#include <string_view>

class KeIniFile;

// What keSetup takes; -1 means "use the default".
struct SetupParams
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
    int32_t driver = KE_DRIVER_DEFAULT;
};

// Reads the setup file (known-location search from baseDir), applies the
// overrides and sets the engine up; 0 or -1.
int keSetupFromFile(const char* fileName, const char* baseDir, const SetupOverrides* overrides,
                    bool isDemo);
int keSetup(const SetupParams& params);
// Ends the engine if it is set up; always succeeds.
void keTerm();
// Whether keSetup has succeeded and keTerm has not run since.
bool keIsSetup();

// -- parts, exposed for tests -------------------------------------------------

// Automatic base: "0x" hexadecimal, leading "0" octal, else decimal; stops at
// the first character that cannot continue the number; not a number gives 0.
// Saturates at the 32-bit range.
int32_t keParseSetupInteger(std::string_view text);
// Exactly "1", or "yes" / "y" in any case: 1 (windowed); any other text: 0.
int32_t keParseSetupWindowed(std::string_view text);
// "opengl" or "null" in any case; anything else: KE_DRIVER_DEFAULT.
int32_t keParseDriverName(std::string_view text);
// The keys of section Setup over the start values (camera range 0.1 / 1000).
SetupParams keReadSetupValues(const KeIniFile& ini);
// Each override other than -1 replaces the value of the same name.
void keApplySetupOverrides(SetupParams& params, const SetupOverrides& overrides);
// The defaults of SetupParams resolved into what the bootstrap creates.
KeEngineRequest keResolveSetup(const SetupParams& params);
