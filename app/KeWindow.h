// Window queries and controls of the engine window.
#pragma once

#include "core/KeIrrlicht.h"
#include "platform/KeX11.h"

// The X11 window behind the device; empty without a window (null driver).
KeNativeWindow keEngineNativeWindow();

void keHideWindow();
void keShowWindow();
void keMaximizeWindow();
void keMinimizeWindow();
void keRestoreWindow();
// Gives the window the engine's small icon.
void keSetEngineIcon();
// Shows the window and takes it out of a minimised or maximised state.
void keShowAndRestoreWindow();
bool keIsWindowActive();
// True when full screen.
bool keWindowMode();
int keScreenWidth();
int keScreenHeight();
int keScreenDepth();

// Bits per pixel of a colour format.
int keColorFormatDepth(irr::video::ECOLOR_FORMAT format);
