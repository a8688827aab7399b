// The few X11 window operations the engine needs beyond Irrlicht's device:
// finding a top-level window by title, ownership, "always on top", and the
// client message that carries Layout's frame number.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// An X display connection and a window on it, as Irrlicht exposes them.
struct KeNativeWindow
{
    void* display = nullptr;  // Display*
    unsigned long window = 0; // Window
    explicit operator bool() const { return display && window; }
};

// Owns a connection of its own to the display named by $DISPLAY.
class KeX11Connection
{
public:
    KeX11Connection();
    ~KeX11Connection();
    KeX11Connection(const KeX11Connection&) = delete;
    KeX11Connection& operator=(const KeX11Connection&) = delete;
    void* display() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }

private:
    void* display_ = nullptr;
};

// First top-level window (children of the root, in stacking order, and their
// direct children, where window managers put the client windows) whose title
// (at most 80 characters read) satisfies the predicate; 0 when none.
unsigned long keX11FindWindow(void* display, const std::function<bool(std::string_view)>& match);

// Makes owner the transient-for window of window.
bool keX11SetOwner(const KeNativeWindow& window, unsigned long owner);

// Asks the window manager to keep the window above others and shows it.
bool keX11MakeAbove(const KeNativeWindow& window);

// Sends a 32-bit ClientMessage with data.l[0], data.l[1] to the window.
bool keX11SendClientMessage(void* display, unsigned long window, long word0, long word1);

// Gives a window a title (tests and the Layout peer use it).
// Sends a key press and its release (keysym by X name, "Escape", "Left", "a")
// to a window, as the keyboard would.
bool keX11SendKey(void* display, unsigned long window, const std::string& keyName);

bool keX11SetTitle(void* display, unsigned long window, const std::string& title);

// A plain top-level window with a title, mapped (the Layout peer stands in for
// Layout's main window with it). 0 on failure.
unsigned long keX11CreateWindow(void* display, const std::string& title);

// The transient-for owner of a window, 0 when none.
unsigned long keX11GetOwner(void* display, unsigned long window);

// Waits up to timeoutMs for the next ClientMessage to a window of ours and
// returns its first two words (the peer's self-test uses it).
bool keX11WaitClientMessage(void* display, int timeoutMs, long& word0, long& word1);
