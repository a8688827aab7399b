// Setting the engine up from the setup file, a dialog or a script's values.
#pragma once

#include "app/KeCommandLine.h"

// Reads the setup file (known-location search from baseDir), applies the
// overrides and sets the engine up; 0 or -1.
int keSetupFromFile(const char* fileName, const char* baseDir, const SetupOverrides* overrides,
                    bool isDemo);

// Ends the engine if it is set up; always succeeds.
void keTerm();

// Whether keSetup has succeeded and keTerm has not run since.
bool keIsSetup();
