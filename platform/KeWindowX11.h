// Window operations Irrlicht's X11 device does not offer: placing the window
// after creation, hiding and showing it.
#pragma once

#include "platform/KeX11.h"

bool keX11MoveWindow(const KeNativeWindow& window, int x, int y);
bool keX11ShowWindow(const KeNativeWindow& window, bool show);
