#include "platform/KeWindowX11.h"

#include <X11/Xlib.h>

namespace
{

Display* dpy(const KeNativeWindow& window)
{
    return static_cast<Display*>(window.display);
}

} // namespace

bool keX11MoveWindow(const KeNativeWindow& window, int x, int y)
{
    if (!window)
        return false;
    XMoveWindow(dpy(window), window.window, x, y);
    XSync(dpy(window), False);
    return true;
}

bool keX11ShowWindow(const KeNativeWindow& window, bool show)
{
    if (!window)
        return false;
    if (show)
        XMapRaised(dpy(window), window.window);
    else
        XUnmapWindow(dpy(window), window.window);
    XSync(dpy(window), False);
    return true;
}
