// Text as the fonts draw it: UTF-8 from scripts and the engine widened to
// Irrlicht's wide strings.
#pragma once

#include "core/KeIrrlicht.h"

// Decodes UTF-8 into out (reusing its storage); a byte that does not start
// or continue a valid sequence stands for itself, as in Latin-1, so any text
// shows something and nothing is read past its end.
void keWidenText(const char* text, irr::core::stringw& out);
