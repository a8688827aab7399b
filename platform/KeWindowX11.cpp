/*
 * Carries out window requests on the caller's own display connection, except keX11DesktopMode,
 * which opens a short-lived one. Operations on a window return false for an empty handle before
 * touching Xlib. Those that change something end with XSync, so the server has handled the
 * request, and any error has reached the handler, by the time they return.
 */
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
    // The x and y in the attributes are relative to the parent, which may be a window manager's
    // frame, so the corner (0, 0) is translated to root coordinates instead.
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
    // A place outside the window is an X error. With reportXError installed the process goes on
    // and XGetImage returns null.
    XImage* image = XGetImage(dpy(window), window.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    // Scales a channel of any width to 0..255 by shifting mask and value down together. With mask
    // 0x07E0 and pixel 0x0400 they become 63 and 32, and 32 * 255 / 63 gives 129. A zero mask
    // would never end the loop, hence the early return.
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

// Xlib ignores the return value; returning at all is what keeps the process alive. No X requests
// may be made from here.
int reportXError(Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text - 1);
    std::fprintf(stderr, "X error ignored: %s (request %d.%d)\n", text, error->request_code,
                 error->minor_code);
    return 0;
}

} // namespace

// The handler is global to the process, so it covers every display connection, not one window.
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
    // False when the pointer is on another screen.
    return XQueryPointer(dpy(window), window.window, &root, &child, &rootX, &rootY, &x, &y, &mask);
}

bool keX11WarpPointer(const KeNativeWindow& window, int x, int y)
{
    if (!window)
        return false;
    // With None as source the move does not depend on where the pointer is now.
    XWarpPointer(dpy(window), None, window.window, 0, 0, 0, 0, x, y);
    XSync(dpy(window), False);
    return true;
}

bool keX11SetIcon(const KeNativeWindow& window, int width, int height,
                  const std::vector<uint32_t>& argb)
{
    if (!window || width <= 0 || height <= 0 ||
        argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    // Format 32 properties travel as longs, whatever their size.
    std::vector<unsigned long> data;
    // Width and height go in front of the pixels: a 16 x 16 icon makes 258 items.
    data.reserve(argb.size() + 2);
    data.push_back(static_cast<unsigned long>(width));
    data.push_back(static_cast<unsigned long>(height));
    data.insert(data.end(), argb.begin(), argb.end());
    const Atom icon = XInternAtom(dpy(window), "_NET_WM_ICON", False);
    const Atom cardinal = XInternAtom(dpy(window), "CARDINAL", False);
    XChangeProperty(dpy(window), window.window, icon, cardinal, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
    XSync(dpy(window), False);
    return true;
}

bool keX11IconSize(const KeNativeWindow& window, int& width, int& height)
{
    if (!window)
        return false;
    const Atom icon = XInternAtom(dpy(window), "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for two 32-bit units, just the width and height, however large the icon is.
    if (XGetWindowProperty(dpy(window), window.window, icon, 0, 2, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success)
        return false;
    // A missing property comes back as Success with format 0, so the format and count have to be
    // checked too.
    const bool found = data && format == 32 && count == 2;
    if (found)
    {
        const auto* words = reinterpret_cast<const unsigned long*>(data);
        width = static_cast<int>(words[0]);
        height = static_cast<int>(words[1]);
    }
    if (data)
        XFree(data);
    return found;
}
