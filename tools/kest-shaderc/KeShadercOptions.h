// The command line of kest-shaderc:
//   kest-shaderc --cache DIR [-I DIR]... [-D NAME[=DEF]]... FILE --vs ENTRY --ps ENTRY
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SKeShadercOptions
{
    std::string cacheDir;
    std::vector<std::string> includeDirs;
    std::vector<std::pair<std::string, std::string>> defines;
    std::string file;
    std::string vertexEntry;
    std::string pixelEntry;
};

// The options, or nothing with the reason in `error`.
std::optional<SKeShadercOptions> keParseShadercOptions(const std::vector<std::string>& args,
                                                       std::string& error);

extern const char* const kKeShadercUsage;
