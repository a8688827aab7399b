// Setting the engine up from the setup file, a dialog or a script's values.
#pragma once

#include "app/KeBootstrap.h"
#include "app/KeCommandLine.h"
#include "app/SKeSettings.h"

#include <optional>
#include <string>
#include <string_view>

class KeIniFile;

// Reads the setup file (known-location search from baseDir), applies the
// settings the command line gave and sets the engine up; 0 or -1.
int keSetupFromFile(const char* fileName, const char* baseDir, const SKeSettings* given,
                    bool isDemo);
int keSetup(const SKeSettings& settings);
// Ends the engine if it is set up; always succeeds.
void keTerm();
// Whether keSetup has succeeded and keTerm has not run since.
bool keIsSetup();

// -- parts, exposed for tests -------------------------------------------------

// Exactly "1", or "yes" / "y" in any case: 1 (windowed); any other text: 0.
int32_t keParseSetupWindowed(std::string_view text);
// "opengl" or "null" in any case; anything else: EKeDriver::Default.
EKeDriver keParseDriverName(std::string_view text);
// The keys of section Setup over the start values (camera range 0.1 / 1000).
SKeSettings keReadSetupValues(const KeIniFile& ini);
