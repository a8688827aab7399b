/*
 * Shows dialogs by running a desktop helper through keRunProgram, which waits for it to end, so
 * the caller is held until the user answers. Both entry points first check that someone can be
 * there to answer.
 */
#include "platform/KeMessageBox.h"

#include "platform/KeProcess.h"

#include <cstdlib>

namespace
{

bool interactiveDesktop()
{
    if (std::getenv("KEST_NO_MESSAGE_BOXES") || std::getenv("CI"))
        return false;
    return keHasDisplay();
}

} // namespace

bool keShowMessageBox(std::string_view title, std::string_view text)
{
    if (!interactiveDesktop())
        return false;
    std::string t(title);
    std::string body(text);
    // Exit statuses run from 0 to 255, so closing the box in whatever way counts as shown. Without
    // --no-markup, a "<" or "&" in the text would be read as markup.
    if (keFindProgram("zenity"))
        return keRunProgram({"zenity", "--error", "--no-markup", "--title=" + t, "--text=" + body})
                   .exitCode >= 0;
    if (keFindProgram("xmessage"))
        return keRunProgram({"xmessage", "-center", "-title", t, body}).exitCode >= 0;
    return false;
}

std::optional<std::string> keOpenFileDialog(std::string_view title,
                                            const std::vector<KeFileFilter>& filters)
{
    if (!interactiveDesktop() || !keFindProgram("zenity"))
        return std::nullopt;
    std::vector<std::string> argv{"zenity", "--file-selection", "--title=" + std::string(title)};
    for (const auto& filter : filters)
    {
        // Label "Images" with patterns *.png and *.jpg becomes "--file-filter=Images | *.png
        // *.jpg".
        std::string arg = "--file-filter=" + filter.label + " |";
        for (const auto& pattern : filter.patterns)
            arg += " " + pattern;
        argv.push_back(arg);
    }
    auto result = keRunProgram(argv);
    if (result.exitCode != 0)
        return std::nullopt;
    // The helper ends the path with a newline, which would otherwise become part of the file name.
    while (!result.output.empty() && (result.output.back() == '\n' || result.output.back() == '\r'))
        result.output.pop_back();
    if (result.output.empty())
        return std::nullopt;
    return result.output;
}
