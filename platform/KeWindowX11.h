// Window operations Irrlicht's X11 device does not offer: placing the window
// after creation, hiding and showing it.
#pragma once

#include "platform/KeX11.h"

#include <cstdint>
#include <vector>

bool keX11MoveWindow(const KeNativeWindow& window, int x, int y);
bool keX11ShowWindow(const KeNativeWindow& window, bool show);

struct KeWindowGeometry
{
    int x = 0; // of the window's top-left corner on the root window
    int y = 0;
    int width = 0;
    int height = 0;
};
// Where the window is on screen; false when it cannot be asked.
bool keX11WindowGeometry(const KeNativeWindow& window, KeWindowGeometry& out);
// The window's pixel as 0xAARRGGBB (alpha 0xFF); false when it cannot be read.
bool keX11ReadPixel(const KeNativeWindow& window, int x, int y, uint32_t& argb);

// X protocol errors are reported on standard error instead of ending the
// process (Xlib's default): a GL driver feature a server lacks (swap control
// on Xvfb, for one) must not take the engine down.
void keX11KeepErrorsNonFatal();

// The default screen's size and depth on the display named by $DISPLAY.
bool keX11DesktopMode(int& width, int& height, int& depth);
// The pointer relative to the window's top-left corner (may lie outside it).
bool keX11PointerPosition(const KeNativeWindow& window, int& x, int& y);
// Moves the pointer to a place relative to the window (tests use it).
bool keX11WarpPointer(const KeNativeWindow& window, int x, int y);

// Gives the window an icon (_NET_WM_ICON): width x height pixels, 0xAARRGGBB,
// row by row.
bool keX11SetIcon(const KeNativeWindow& window, int width, int height,
                  const std::vector<uint32_t>& argb);
// The first icon's size as the window carries it; false when it has none.
bool keX11IconSize(const KeNativeWindow& window, int& width, int& height);
