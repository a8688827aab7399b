#include "platform/KeWindowX11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>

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

bool keX11WindowGeometry(const KeNativeWindow& window, KeWindowGeometry& out)
{
    if (!window)
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy(window), window.window, &attributes))
        return false;
    Window child = 0;
    int rootX = 0, rootY = 0;
    if (!XTranslateCoordinates(dpy(window), window.window, attributes.root, 0, 0, &rootX, &rootY,
                               &child))
        return false;
    out = {rootX, rootY, attributes.width, attributes.height};
    return true;
}

bool keX11ReadPixel(const KeNativeWindow& window, int x, int y, uint32_t& argb)
{
    if (!window)
        return false;
    XImage* image = XGetImage(dpy(window), window.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    auto channel = [&](unsigned long mask)
    {
        if (!mask)
            return 0u;
        unsigned long value = pixel & mask;
        while (!(mask & 1))
        {
            mask >>= 1;
            value >>= 1;
        }
        return static_cast<unsigned>(value * 255 / mask);
    };
    argb = 0xFF000000u | channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
           channel(image->blue_mask);
    XDestroyImage(image);
    return true;
}

namespace
{

int reportXError(Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text - 1);
    std::fprintf(stderr, "X error ignored: %s (request %d.%d)\n", text, error->request_code,
                 error->minor_code);
    return 0;
}

} // namespace

void keX11KeepErrorsNonFatal()
{
    XSetErrorHandler(reportXError);
}

bool keX11DesktopMode(int& width, int& height, int& depth)
{
    KeX11Connection connection;
    if (!connection)
        return false;
    Display* display = static_cast<Display*>(connection.display());
    const int screen = DefaultScreen(display);
    width = DisplayWidth(display, screen);
    height = DisplayHeight(display, screen);
    depth = DefaultDepth(display, screen);
    return true;
}

bool keX11PointerPosition(const KeNativeWindow& window, int& x, int& y)
{
    if (!window)
        return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0;
    unsigned int mask = 0;
    return XQueryPointer(dpy(window), window.window, &root, &child, &rootX, &rootY, &x, &y, &mask);
}

bool keX11WarpPointer(const KeNativeWindow& window, int x, int y)
{
    if (!window)
        return false;
    XWarpPointer(dpy(window), None, window.window, 0, 0, 0, 0, x, y);
    XSync(dpy(window), False);
    return true;
}
