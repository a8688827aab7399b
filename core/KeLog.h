// One reporting channel for the whole engine: formatting, the level
// threshold, the last error (with the script argument that caused it),
// message boxes and the one text printer everything goes through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#define KE_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

enum KeLogLevel : int
{
    KE_LOG_DEBUG = 0,
    KE_LOG_INFO = 1,
    KE_LOG_WARN = 2,
    KE_LOG_ERROR = 3,
    KE_LOG_NONE = 4,
};

// A report kind: the level in the low 16 bits plus these flags.
constexpr uint32_t KE_REPORT_KEEP = 1u << 16; // keep as the last error
constexpr uint32_t KE_REPORT_BOX = 1u << 17;  // show a message box (when enabled)

// Longest text a report, print or message box keeps after formatting.
constexpr size_t KE_MAX_MESSAGE = 1023;

const char* keLogLevelName(int level);

void keReport(uint32_t kind, int argIndex, const char* format, ...) KE_PRINTF(3, 4);
void keLog(int level, const char* format, ...) KE_PRINTF(2, 3);
void keLogArgError(int argIndex, const char* format, ...) KE_PRINTF(2, 3);
void keLogFatal(int argIndex, const char* format, ...) KE_PRINTF(2, 3);
void keLogError(const char* format, ...) KE_PRINTF(1, 2);

void keSetLogLevel(int level);
int keGetLogLevel();
void keDisableMessageBoxes();
void keEnableMessageBoxes();
bool keMessageBoxesEnabled();

// The last error text, or null when there is none; argIndex gets -1 then.
const char* keGetLastError(int* argIndex);
void keClearLastError();

void keMessageBox(const char* format, ...) KE_PRINTF(1, 2);
void kePrint(const char* format, ...) KE_PRINTF(1, 2);

// The debugger output: the hook, and standard error. A printed line already
// reaches standard output, so its debugger copy skips standard error when both
// are the same stream (a terminal would show every line twice) or when a
// print sink has taken over where printed text goes; `always`
// writes to standard error regardless.
void keDebugOutput(std::string_view text, bool always = false);

// The last bootstrap message and the last engine-layer initialisation message.
void keSetBootstrapMessage(const char* format, ...) KE_PRINTF(1, 2);
const char* keGetBootstrapMessage();
void keSetEngineInitMessage(const char* format, ...) KE_PRINTF(1, 2);
const char* keGetEngineInitMessage();

// Reports that a run mode or service is not part of this build; returns -1.
int keNotAvailable(const char* what);

// Hooks. Each replaces a default; an empty function restores it.
using KeTextSink = std::function<void(std::string_view)>;
// Where printed text goes (default: standard output, text then one newline).
void keSetPrintSink(KeTextSink sink);
// Extra receiver of the debugger output (tests read it).
void keSetDebugOutputHook(KeTextSink hook);
// What shows a message box (default: the platform's, see keSetLogPlatform).
void keSetMessageBoxHandler(KeTextSink handler);
// Hides and shows the engine window around a message box (set by the window layer).
void keSetMessageBoxWindowHooks(std::function<void()> hide, std::function<void()> show);

// What the log needs of the operating system; the application installs it at
// start. Until then no box is shown and the debugger copy always goes to
// standard error.
struct SKeLogPlatform
{
    // Shows a message box titled "Kest"; never blocks a run without a display.
    KeTextSink showBox;
    // True when standard output and standard error are the same open file.
    std::function<bool()> stdoutSharesStderr;
};
void keSetLogPlatform(SKeLogPlatform platform);
