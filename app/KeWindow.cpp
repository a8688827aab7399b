/*
 * Answers questions about the engine window and changes its state, looking the engine device up
 * anew on each call so that no pointer outlives it here. Hiding, showing and the icon go through
 * the native X11 handle, while maximising, minimising and restoring go through Irrlicht. Without a
 * device the size is 0 and the yes/no queries are false.
 */
#include "app/KeWindow.h"

#include "app/KeEngine.h"
#include "platform/KeWindowX11.h"

namespace
{

irr::IrrlichtDevice* device()
{
    const KeEngineDevice* engine = keEngineDevice();
    return engine ? engine->device.get() : nullptr;
}

irr::video::IVideoDriver* driver()
{
    const KeEngineDevice* engine = keEngineDevice();
    return engine ? engine->driver : nullptr;
}

} // namespace

KeNativeWindow keEngineNativeWindow()
{
    irr::video::IVideoDriver* video = driver();
    // OpenGLLinux is one member of a union, so it is read only when the OpenGL driver is running.
    // The empty handle returned otherwise is what deviceWithWindow tests for.
    if (!video || video->getDriverType() != irr::video::EDT_OPENGL)
        return {};
    const irr::video::SExposedVideoData& data = video->getExposedVideoData();
    KeNativeWindow window;
    window.display = data.OpenGLLinux.X11Display;
    window.window = static_cast<unsigned long>(data.OpenGLLinux.X11Window);
    return window;
}

namespace
{

// Irrlicht's window operations assume a window: the null driver has none.
irr::IrrlichtDevice* deviceWithWindow()
{
    return keEngineNativeWindow() ? device() : nullptr;
}

} // namespace

void keSetEngineIcon()
{
    // A 16 x 16 "K" in the engine's orange on a dark square.
    static const char* const kShape[16] = {
        "................", ".##.......##....", ".##......##.....", ".##.....##......",
        ".##....##.......", ".##...##........", ".##..##.........", ".##.##..........",
        ".####...........", ".##.##..........", ".##..##.........", ".##...##........",
        ".##....##.......", ".##.....##......", ".##......##.....", "................",
    };
    std::vector<uint32_t> pixels;
    // One 32-bit value per pixel, 256 in all, row by row from the top; the leading FF makes each
    // one opaque.
    pixels.reserve(16 * 16);
    for (const char* row : kShape)
        for (int x = 0; x < 16; ++x)
            pixels.push_back(row[x] == '#' ? 0xFFFF8844u : 0xFF202020u);
    keX11SetIcon(keEngineNativeWindow(), 16, 16, pixels);
}

void keHideWindow()
{
    keX11ShowWindow(keEngineNativeWindow(), false);
}

void keShowWindow()
{
    keX11ShowWindow(keEngineNativeWindow(), true);
}

void keMaximizeWindow()
{
    if (auto* withWindow = deviceWithWindow())
        withWindow->maximizeWindow();
}

void keMinimizeWindow()
{
    if (auto* withWindow = deviceWithWindow())
        withWindow->minimizeWindow();
}

void keRestoreWindow()
{
    if (auto* withWindow = deviceWithWindow())
        withWindow->restoreWindow();
}

void keShowAndRestoreWindow()
{
    keShowWindow();
    keRestoreWindow();
}

bool keIsWindowActive()
{
    return device() && device()->isWindowActive();
}

bool keWindowMode()
{
    return device() && device()->isFullscreen();
}

int keScreenWidth()
{
    // A width of 0 means there is no driver, so callers must check before dividing by it.
    return driver() ? static_cast<int>(driver()->getScreenSize().Width) : 0;
}

int keScreenHeight()
{
    return driver() ? static_cast<int>(driver()->getScreenSize().Height) : 0;
}

int keColorFormatDepth(irr::video::ECOLOR_FORMAT format)
{
    switch (format)
    {
    // One alpha bit with three times 5 colour bits, or 5 + 6 + 5 bits: both fill 16.
    case irr::video::ECF_A1R5G5B5:
    case irr::video::ECF_R5G6B5:
        return 16;
    case irr::video::ECF_R8G8B8:
        return 24;
    // Four channels of 16 bits or two of 32 both make 64.
    case irr::video::ECF_A16B16G16R16F:
    case irr::video::ECF_G32R32F:
        return 64;
    default:
        return 32;
    }
}

int keScreenDepth()
{
    // Without a driver this gives 32, the same as the switch's default.
    return driver() ? keColorFormatDepth(driver()->getColorFormat()) : 32;
}
