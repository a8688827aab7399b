/*
 * Turns the command-line words into shot options and builds a picture name from a scene and a
 * time. Options may stand anywhere among the positional words, which are collected first and given
 * their meaning by order after the loop. Parsing stops at the first problem; by then the output
 * struct may be partly filled, so it is usable only after true.
 */
#include "tools/kest-shot/KeShotOptions.h"

#include "core/KeParse.h"

#include <filesystem>

const char* const kKeShotUsage =
    "usage: kest-shot SCENE TIME_MS [OUT.png] [--size WxH] [--driver opengl|null]\n"
    "  Loads SCENE, animates it at TIME_MS milliseconds and renders one frame\n"
    "  into OUT (png, bmp, jpg or tga by extension). With --driver null nothing\n"
    "  is drawn or written: the scene is only loaded and animated.\n";

namespace
{
// Splits at the first 'x', so "640x480" gives 640 and 480. The results can be changed even when
// the size is refused.
bool parseSize(std::string_view text, int& width, int& height)
{
    const size_t x = text.find('x');
    if (x == std::string_view::npos || !keParseInt(text.substr(0, x), width) ||
        !keParseInt(text.substr(x + 1), height))
        return false;
    // Beyond this no driver makes a window, and sizes multiply into buffers.
    constexpr int kMaxSide = 16384;
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}
} // namespace

bool keParseShotOptions(const std::vector<std::string_view>& args, SKeShotOptions& out,
                        std::string& error)
{
    std::vector<std::string_view> positional;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string_view arg = args[i];
        if (arg == "--size" || arg == "--driver")
        {
            // The comma expression stores the message first and then returns false; the returns
            // below work the same way.
            if (i + 1 >= args.size())
                return error = std::string(arg) + " needs a value", false;
            const std::string_view value = args[++i];
            if (arg == "--size" && !parseSize(value, out.width, out.height))
                return error = "bad size '" + std::string(value) + "', expected WxH", false;
            if (arg == "--driver")
            {
                if (value != "opengl" && value != "null")
                    return error = "unknown driver '" + std::string(value) + "'", false;
                out.nullDriver = value == "null";
            }
        }
        else if (arg.starts_with("--"))
            return error = "unknown option '" + std::string(arg) + "'", false;
        else
            positional.push_back(arg);
    }
    // Only "--" marks an option, so a negative time such as -40 arrives here as a positional word.
    if (positional.size() < 2 || positional.size() > 3)
        return error = "expected SCENE TIME_MS [OUT]", false;
    out.scene = positional[0];
    if (!keParseInt(positional[1], out.timeMs))
        return error = "bad time '" + std::string(positional[1]) + "'", false;
    out.output = positional.size() == 3 ? std::string(positional[2]) : "";
    return true;
}

// Drops the folder and a known extension: "scenes/intro.lws" at 1500 gives "intro_1500.png".
std::string keDefaultShotName(const std::string& scene, int timeMs)
{
    std::string stem = std::filesystem::path(scene).filename().string();
    // Suffixes are tried once each, in this order: "a.ini.bin" loses both, "a.bin.ini" only the
    // last. A name that is nothing but a suffix is kept, so the stem does not become empty.
    for (const char* suffix : {".bin", ".ini", ".lws"})
        if (stem.size() > std::string_view(suffix).size() && stem.ends_with(suffix))
            stem.resize(stem.size() - std::string_view(suffix).size());
    return stem + "_" + std::to_string(timeMs) + ".png";
}
