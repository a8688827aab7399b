// The screen-mode dialog a demo without a setup file starts with: the
// display's video modes, full screen or windowed, and "Start".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct KeVideoMode
{
    int width = 0;
    int height = 0;
    int bits = 0;
    int refresh = 0; // 0 where the system does not say
    bool operator==(const KeVideoMode&) const = default;
};

enum class KeScreenModeStatus
{
    Chosen,
    Cancelled,
    NotShown, // no display, or a run that must not wait for an answer
};

struct KeScreenModeChoice
{
    KeScreenModeStatus status = KeScreenModeStatus::NotShown;
    KeVideoMode mode;
    bool windowed = false;
};

// Shows the dialog where a display exists and answers can be given;
// never blocks a run without a display.
KeScreenModeChoice keScreenModeDialog();
// The last confirmed choice (for the script's screen-mode option).
const KeScreenModeChoice& keLastScreenModeChoice();

// Modes of 32 or more bits, without repeats of width, height and bits,
// sorted by width, height, bits, refresh.
std::vector<KeVideoMode> keScreenModeList(const std::vector<KeVideoMode>& modes);
// The entry equal to the desktop's size and depth, else 1920 x 1080 x 32,
// else none.
std::optional<size_t> keScreenModeDefault(const std::vector<KeVideoMode>& list,
                                          const KeVideoMode& desktop);
// "%4d x %4d".
std::string keScreenModeLabel(const KeVideoMode& mode);

// What a test (or an automated run) can do with the open dialog; called
// once per frame while the dialog is up.
class KeScreenModeDialogView
{
public:
    virtual ~KeScreenModeDialogView() = default;
    virtual const std::vector<KeVideoMode>& modes() const = 0;
    virtual std::optional<size_t> selected() const = 0;
    virtual bool windowed() const = 0;
    virtual void select(size_t index) = 0;
    virtual void setWindowed(bool windowed) = 0;
    virtual void pressStart() = 0;
    virtual void close() = 0;
};
void keSetScreenModeDialogHook(std::function<void(KeScreenModeDialogView&)> hook);
