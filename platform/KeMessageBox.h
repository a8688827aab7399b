// Message boxes and the open-file dialog through a desktop helper.
// Neither ever blocks a run without a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Shows a modal message box when a display and a helper (zenity, xmessage)
// exist and KEST_NO_MESSAGE_BOXES / CI are not set; otherwise does nothing.
// Returns whether a box was shown.
bool keShowMessageBox(std::string_view title, std::string_view text);

struct KeFileFilter
{
    std::string label;
    std::vector<std::string> patterns;
};

// Asks for an existing file. Nothing when there is no display, no helper, or
// the user cancelled.
std::optional<std::string> keOpenFileDialog(std::string_view title,
                                            const std::vector<KeFileFilter>& filters);
