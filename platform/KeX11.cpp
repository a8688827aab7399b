/*
 * Finds, creates and labels windows and passes messages and keys between clients over a plain
 * display pointer. A typical exchange creates a window on one connection, finds its id by title
 * from another, sends it two words with keX11SendClientMessage and collects them with
 * keX11WaitClientMessage on the creating connection. Null displays and zero windows are refused up
 * front. Most senders just flush, so a true result means the request was sent off, not that it
 * took effect.
 */
#include "platform/KeX11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{

Display* dpy(void* display)
{
    return static_cast<Display*>(display);
}

// A window without a title gives an empty string, which the matcher still gets to see. Longer
// titles are cut to 80 bytes, so a match on text beyond that fails.
std::string windowTitle(Display* display, Window window)
{
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name)
    {
        title.assign(name, strnlen(name, 80));
        XFree(name);
    }
    return title;
}

// Stops at the first child for which visit returns true and passes that on, so calls can be
// nested. A failed query looks the same as no match.
template <class Visit> bool forEachChild(Display* display, Window parent, Visit&& visit)
{
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count))
        return false;
    bool stop = false;
    for (unsigned int i = 0; i < count && !stop; ++i)
        stop = visit(children[i]);
    if (children)
        XFree(children);
    return stop;
}

} // namespace

// A null name means the display in $DISPLAY; display_ stays null when it cannot be opened.
KeX11Connection::KeX11Connection() : display_(XOpenDisplay(nullptr)) {}

KeX11Connection::~KeX11Connection()
{
    if (display_)
        XCloseDisplay(dpy(display_));
}

unsigned long keX11FindWindow(void* display, const std::function<bool(std::string_view)>& match)
{
    if (!display)
        return 0;
    Display* d = dpy(display);
    Window found = 0;
    forEachChild(d, DefaultRootWindow(d),
                 [&](Window top)
                 {
                     if (match(windowTitle(d, top)))
                     {
                         found = top;
                         return true;
                     }
                     // Window managers often wrap a client in a frame of their own, so the titled
                     // window may sit one level down. Deeper levels are not searched.
                     return forEachChild(d, top,
                                         [&](Window child)
                                         {
                                             if (match(windowTitle(d, child)))
                                             {
                                                 found = child;
                                                 return true;
                                             }
                                             return false;
                                         });
                 });
    return found;
}

bool keX11SetOwner(const KeNativeWindow& window, unsigned long owner)
{
    if (!window || !owner)
        return false;
    XSetTransientForHint(dpy(window.display), window.window, owner);
    XFlush(dpy(window.display));
    return true;
}

bool keX11MakeAbove(const KeNativeWindow& window)
{
    if (!window)
        return false;
    Display* d = dpy(window.display);
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
    XEvent event;
    // Unset fields must be zero: data.l[2] would otherwise name a second state to change.
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window.window;
    event.xclient.message_type = state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // _NET_WM_STATE_ADD
    event.xclient.data.l[1] = static_cast<long>(above);
    // Marks the request as coming from a normal application.
    event.xclient.data.l[3] = 1;
    // Sent to the root window with these masks so that the window manager, which listens there,
    // receives it.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    // Without a window manager the property itself is the best we can say.
    XChangeProperty(d, window.window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&above), 1);
    XMapRaised(d, window.window);
    XFlush(d);
    return true;
}

bool keX11SendClientMessage(void* display, unsigned long window, long word0, long word1)
{
    if (!display || !window)
        return false;
    Display* d = dpy(display);
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "KEST_LAYOUT_FRAME", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = word0;
    event.xclient.data.l[1] = word1;
    // With an empty event mask the event goes to the client that created the window, whatever
    // events it selected.
    const Status ok = XSendEvent(d, window, False, NoEventMask, &event);
    XFlush(d);
    return ok != 0;
}

bool keX11SendKey(void* display, unsigned long window, const std::string& keyName)
{
    if (!display || !window)
        return false;
    Display* d = dpy(display);
    const KeySym symbol = XStringToKeysym(keyName.c_str());
    // The symbol must be on the current keyboard mapping; an unknown name or an unmapped symbol
    // ends in false with nothing sent.
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(d, symbol);
    if (!code)
        return false;
    bool ok = true;
    for (const int type : {KeyPress, KeyRelease})
    {
        XEvent event;
        std::memset(&event, 0, sizeof event);
        // The modifier state stays 0, so a capital letter arrives as its key without Shift.
        event.xkey.type = type;
        event.xkey.display = d;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(d);
        event.xkey.keycode = code;
        event.xkey.same_screen = True;
        event.xkey.time = CurrentTime;
        const long mask = type == KeyPress ? KeyPressMask : KeyReleaseMask;
        // XSendEvent stands before `&& ok` so that the release is sent even if the press failed;
        // otherwise the receiver could see a key held down.
        ok = XSendEvent(d, window, True, mask, &event) != 0 && ok;
    }
    XFlush(d);
    return ok;
}

bool keX11SetTitle(void* display, unsigned long window, const std::string& title)
{
    if (!display || !window)
        return false;
    XStoreName(dpy(display), window, title.c_str());
    XFlush(dpy(display));
    return true;
}

unsigned long keX11CreateWindow(void* display, const std::string& title)
{
    if (!display)
        return 0;
    Display* d = dpy(display);
    const int screen = DefaultScreen(d);
    const Window window = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 64, 64, 0,
                                              BlackPixel(d, screen), BlackPixel(d, screen));
    if (!window)
        return 0;
    XStoreName(d, window, title.c_str());
    XSelectInput(d, window, StructureNotifyMask);
    XMapWindow(d, window);
    // Makes sure the server has created the window before its id is handed out for use from other
    // connections.
    XSync(d, False);
    return window;
}

unsigned long keX11GetOwner(void* display, unsigned long window)
{
    if (!display || !window)
        return 0;
    Window owner = 0;
    if (!XGetTransientForHint(dpy(display), window, &owner))
        return 0;
    return owner;
}

// Polls about every 5 ms: a timeout of 12 looks at roughly 0, 5 and 10 ms, then gives up. Zero or
// less returns false without looking. The words are left untouched on a timeout.
bool keX11WaitClientMessage(void* display, int timeoutMs, long& word0, long& word1)
{
    if (!display)
        return false;
    Display* d = dpy(display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline)
    {
        while (XPending(d) > 0)
        {
            XEvent event;
            XNextEvent(d, &event);
            // Takes a client message of any type. Other events are dropped from the queue, so
            // nothing else on this connection should be waiting for them.
            if (event.type == ClientMessage)
            {
                word0 = event.xclient.data.l[0];
                word1 = event.xclient.data.l[1];
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
