/*
 * Starts the system, reads the command line and runs one mode, turning the outcome into the
 * process exit status. keMain tests the requests in a fixed order: version and help, load-only,
 * packaging commands, a packed executable, and last an ordinary file run through runFile. The
 * first match returns, so a later step can rely on the earlier ones not applying. The KeEngine
 * object is a local of keMain created before the modes, so it outlives them.
 */
#include "main/KeMain.h"

#include "app/KeCommandLine.h"
#include "app/KeEngine.h"
#include "app/KeObjectViewer.h"
#include "app/KeSetup.h"
#include "app/KeSysInit.h"
#include "app/KeVersion.h"
#include "app/KeViewer.h"
#include "app/KeWindow.h"
#include "core/KeLog.h"
#include "demo/KeDemoPlayer.h"
#include "package/KePackaging.h"
#include "package/KePacked.h"
#include "platform/KeMessageBox.h"
#include "script/KeScriptHost.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Exit statuses beyond the entry point's own 0 / -1.
constexpr int kModeFailed = 1;
constexpr int kUsageError = 2;

// Folds a mode's non-zero result into 1: a -1 from a viewer exits with 1, which leaves -1 for
// failures before a mode has run, such as a failed setup.
int modeStatus(int result)
{
    return result == 0 ? 0 : kModeFailed;
}

// True when an option lacked its value, which the callers turn into kUsageError. The help hint is
// printed once, after the errors.
bool reportMissingValues(const std::vector<std::string>& missing)
{
    for (const auto& option : missing)
        keLogError("Option '%s' needs a value", option.c_str());
    if (!missing.empty())
        kePrint("Run 'kest --help' for the options.");
    return !missing.empty();
}

// Line by line: a single print is cut at the printer's message length.
void printUsage()
{
    const std::string usage = keUsageText();
    size_t start = 0;
    // A text of "a\n\nb" prints a, an empty line and b. A line break at the very end adds no empty
    // line, as start then equals the size.
    while (start < usage.size())
    {
        size_t end = usage.find('\n', start);
        if (end == std::string::npos)
            end = usage.size();
        kePrint("%s", usage.substr(start, end - start).c_str());
        start = end + 1;
    }
}

std::optional<std::string> askForFile()
{
    const std::vector<KeFileFilter> filters = {
        {"All supported", {"*.kscn", "*.x", "*.demo.ini", "*.lua", "*.klua"}},
        {"Kest Scene (.kscn)", {"*.kscn"}},
        {"Kest Demo (demo.ini)", {"*.demo.ini"}},
        {"DirectX Object(.x)", {"*.x"}},
        {"Lua script(.lua)", {"*.lua", "*.klua"}},
        {"All", {"*"}},
    };
    return keOpenFileDialog("Open Kest file", filters);
}

int runFile(const std::string& file, const SKeCommandLine& line)
{
    const KeFileKind kind = keClassifyFile(file);
    if (kind == KeFileKind::Unsupported)
    {
        keLogError("File format of '%s' is not supported", file.c_str());
        return -1;
    }

    if (kind == KeFileKind::Script)
    {
        // The script sets the engine up itself; --driver still chooses how.
        SKeScriptRun run;
        run.driver = line.settings.driver;
        return modeStatus(keRunScript(file.c_str(), run));
    }

    // A failed setup returns without keTerm. Once setup has succeeded, a mode in the switch must
    // break rather than return, or keTerm is skipped.
    if (keSetupFromFile("kest-setup.ini", keGetExeDir(), &line.settings,
                        kind == KeFileKind::Demo) != 0)
        return -1;
    keShowAndRestoreWindow();

    int result = 0;
    switch (kind)
    {
    case KeFileKind::Object:
        result = keRunObjectViewer(file.c_str());
        break;
    case KeFileKind::Viewer:
        result = keViewScene(file.c_str(), line.run);
        break;
    case KeFileKind::Demo:
        if (line.capture.baseName)
        {
            SKeDemoCaptureOptions capture;
            capture.startPart = line.startPart;
            capture.fps = line.capture.rate;
            capture.frames = line.capture.frames;
            result = keRunDemoCapture(file.c_str(), line.capture.baseName->c_str(), capture);
        }
        else
            result = keRunDemo(file.c_str(), line.startPart);
        break;
    default:
        break;
    }
    keTerm();
    return modeStatus(result);
}

} // namespace

int keMain(int argc, char** argv)
{
    if (keSysInit(argc, argv) != 0)
    {
        kePrint("keSysInit Failed\n");
        return -1;
    }
    // The one engine object; every run mode below works through it.
    KeEngine engine;
    // argv[0], the program name, is left out, so args[0] is the first real argument. argc must be
    // at least 1.
    const std::vector<std::string_view> argList(argv + 1, argv + argc);
    const KeArgs args(argList);

    if (!args.empty() && args[0] == "--version")
    {
        kePrint("kest %s", KEST_VERSION_STRING);
        return 0;
    }
    if (!args.empty() && args[0] == "--help")
    {
        printUsage();
        return 0;
    }

    if (keIsLoadOnlyRequest(args))
    {
        SKeRunOptions options;
        options.flags = RUN_VIEWER | RUN_LOAD_ONLY | RUN_MUSIC;
        // The scene is optional: without a second argument the viewer gets a null path, not an
        // empty one.
        const std::string scene = args.size() > 1 ? std::string(args[1]) : std::string();
        // Loading a scene needs an engine: a headless one, as nothing is shown.
        SKeSettings headless;
        headless.driver = EKeDriver::Null;
        if (keSetupFromFile("kest-setup.ini", keGetExeDir(), &headless, false) != 0)
            return -1;
        const int result = keViewScene(scene.empty() ? nullptr : scene.c_str(), options);
        keTerm();
        return modeStatus(result);
    }

    if (const auto command = keFindPackagingCommand(args))
        return modeStatus(keRunPackagingCommand(*command));

    const std::string exePath = keGetExePath();
    const bool packed = keIsPacked(exePath);
    if (packed && keIsExtractRequest(args))
        return modeStatus(keExtract(exePath));

    std::vector<std::string> missing;
    // This scan serves the packed run, which takes the base name and the rate; an ordinary run
    // uses the capture from the full parse below.
    const SKeCapture capture = keScanCapture(args, &missing);
    if (packed)
    {
        if (reportMissingValues(missing))
            return kUsageError;
        return modeStatus(kePlayPacked(
            exePath, capture.baseName ? capture.baseName->c_str() : nullptr, capture.rate));
    }

    const SKeCommandLine line = keParseCommandLine(args);
    // Done before the checks below, so that the errors they log already come under these settings.
    if (line.userLog)
    {
        keSetLogLevel(KE_LOG_WARN);
        keDisableMessageBoxes();
    }
    if (reportMissingValues(line.missingValues))
        return kUsageError;
    if (line.capture.framesInvalid)
    {
        keLogError("Option '-capframes' needs FIRST-LAST, two frame numbers with FIRST <= LAST");
        return kUsageError;
    }

    // A file on the command line wins over the dialog. When the dialog gives none either, the run
    // ends with -1.
    std::optional<std::string> file = line.file;
    if (!file)
        file = askForFile();
    if (!file)
    {
        keLog(KE_LOG_ERROR, "no file given");
        printUsage();
        return -1;
    }
    return runFile(*file, line);
}
