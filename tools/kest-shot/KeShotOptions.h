// The command line of kest-shot.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SKeShotOptions
{
    std::string scene;
    int timeMs = 0;
    std::string output; // empty: named after the scene and the time
    int width = 640;
    int height = 360;
    bool nullDriver = false;
};

// False with error set when the arguments do not make a shot.
bool keParseShotOptions(const std::vector<std::string_view>& args, SKeShotOptions& out,
                        std::string& error);
// "<scene without .lws.ini[.bin]>_<ms>.png".
std::string keDefaultShotName(const std::string& scene, int timeMs);

extern const char* const kKeShotUsage;
