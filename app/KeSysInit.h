// What every run mode needs first: where the executable lives, the argument
// vector, the output channel (standard output, the terminal, or the socket
// towards Layout), and the other ties with LightWave Layout.
#pragma once

#include "platform/KeX11.h"

#include <cstdint>
#include <string>

int keSysInit(int argc, char** argv);

const char* keGetExePath();
const char* keGetExeDir();
int keGetArgc();
char** keGetArgv();

// Directory of the absolute form of a path, ending with '/'.
std::string keGetDirOfFile(const char* path);

// The frame message from Layout: a user event whose first word is 0x7000
// carries the frame number in its second word.
constexpr int32_t KE_LAYOUT_FRAME_MESSAGE = 0x7000;
int keLayoutFrame();
// Called for every user event the engine window receives.
void keOnUserEvent(int32_t word0, int32_t word1);

// Layout's main window is the first top-level window whose title holds
// "LightWave", "NewTek" and "Layout" but not ".exe".
bool keIsLayoutWindowTitle(std::string_view title);

// The engine window, set by the bootstrap once the device exists.
void keSetEngineWindow(const KeNativeWindow& window);
int keAttachToLayout();
void keMakeTopmost();

// "PLAYSYNC" on the debugger output (standard error), never on standard output.
void kePlaySyncNotice();
