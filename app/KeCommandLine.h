// The command line as data: run options, the settings it gives, capture,
// packaging commands and the kind of file to open. Pure functions, no I/O.
#pragma once

#include "app/SKeSettings.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum KeRunFlags : int32_t
{
    RUN_VIEWER = 0x001,
    RUN_LOAD_ONLY = 0x002,
    RUN_PAUSED = 0x004,
    RUN_FRAME_START = 0x008,
    RUN_RIDE = 0x010,
    RUN_MUSIC = 0x020,
    RUN_SYNC_UPDATE = 0x040,
    RUN_NO_SYNC_BAKE = 0x080,
    RUN_NO_LW_CHILD = 0x100,
    RUN_NO_IDLE_INACTIVE = 0x200,
};

// Bits of SKeRunOptions::rideOptions.
enum KeRideOptions : int32_t
{
    RIDE_COLLISION = 0x1,
    RIDE_GRAVITY = 0x2,
    RIDE_FIRST_PERSON = 0x4,
};

struct SKeRunOptions
{
    int32_t flags = RUN_VIEWER | RUN_MUSIC;
    int32_t frameStart = 0;
    int32_t rideSpeed = 0;
    int32_t rideOptions = 0;
};

constexpr double KE_DEFAULT_CAPTURE_FPS = 30.0;

// Frame numbers FIRST to LAST of a capture, both included.
struct SKeFrameRange
{
    int32_t first = 0;
    int32_t last = 0;
};

struct SKeCapture
{
    std::optional<std::string> baseName;
    double rate = KE_DEFAULT_CAPTURE_FPS;
    // -capframes: only these frames are written.
    std::optional<SKeFrameRange> frames;
    // -capframes was given a value that is not FIRST-LAST (0 <= FIRST <= LAST).
    bool framesInvalid = false;
};

enum class KeFileKind
{
    Object,
    Viewer,
    Demo,
    Script,
    Unsupported,
};

// Everything the option scan found.
struct SKeCommandLine
{
    SKeRunOptions run;
    // Only what was given; -1 elsewhere, so setup keeps the file's value.
    SKeSettings settings;
    SKeCapture capture;
    int32_t startPart = -1;
    bool userLog = false;
    std::optional<std::string> file;
    // Options that need a value but were the last argument.
    std::vector<std::string> missingValues;
};

using KeArgs = std::span<const std::string_view>; // the arguments after the program name

// "Plain decimal conversion": optional blanks and sign, digits up to the first
// other character; text that is not a number gives 0. Saturates at int32.
int32_t keParseDecimal(std::string_view text);
// Floating point the same way (strtod); not a number gives 0.
double keParseFloat(std::string_view text);
// "FIRST-LAST" with 0 <= FIRST <= LAST.
std::optional<SKeFrameRange> keParseFrameRange(std::string_view text);
// "%dx%d" and "%d,%d": both numbers must be read.
std::optional<std::pair<int32_t, int32_t>> keParsePair(std::string_view text, char separator);

// A packaging command of the command line (-demoexe, -dirdat, ...).
enum class KePackagingKind
{
    DemoExe,
    DemoDat,
    DirExe,
    DirListExe,
    DirDat,
    DirListDat,
    ExeRsc,
};

struct KePackagingCommand
{
    KePackagingKind kind;
    std::string target;
    std::string source; // empty for ExeRsc
};

// -binary as the first argument: the viewer in load-only mode.
bool keIsLoadOnlyRequest(KeArgs args);
// A packaging command, only in its exact argument count.
std::optional<KePackagingCommand> keFindPackagingCommand(KeArgs args);
// Exactly "-extract" alone.
bool keIsExtractRequest(KeArgs args);
// -cap / -capfps anywhere (the only options a packed executable honours).
SKeCapture keScanCapture(KeArgs args, std::vector<std::string>* missingValues = nullptr);
// The full scan: options in table order, the first free argument is the file.
SKeCommandLine keParseCommandLine(KeArgs args);
// Rules for the file to open; the first that matches wins.
KeFileKind keClassifyFile(std::string_view path);

// Usage text for --help: the option table and the file kinds.
std::string keUsageText();
