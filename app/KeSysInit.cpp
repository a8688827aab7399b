#include "app/KeSysInit.h"

#include "core/KeLog.h"
#include "platform/KeExecutable.h"
#include "platform/KeLayoutSocket.h"
#include "platform/KeMessageBox.h"
#include "platform/KeStreams.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

// Process-wide records of where we run from; paths are kept whole, whatever
// their length. They exist before any engine (keSysInit runs first) and the
// Layout link lives as long as the process, so they stay outside the engine
// object; the engine sets and clears the window it ties to Layout.
struct SystemState
{
    std::string exePath;
    std::string exeDir;
    int argc = 0;
    char** argv = nullptr;
    std::atomic<int32_t> layoutFrame{0};
    KeNativeWindow engineWindow;
};

SystemState& system()
{
    static SystemState s;
    return s;
}

enum class OutputChoice
{
    Standard,
    Console,
    LayoutSocket
};

OutputChoice outputChoice(int argc, char** argv)
{
    bool console = false;
    bool pipe = false;
    for (int i = 1; i < argc; ++i)
    {
        if (!argv[i] || argv[i][0] != '-')
            continue;
        if (std::strcmp(argv[i], "-console") == 0)
            console = true;
        else if (std::strcmp(argv[i], "-namedpipe") == 0)
            pipe = true;
    }
    if (console)
        return OutputChoice::Console;
    return pipe ? OutputChoice::LayoutSocket : OutputChoice::Standard;
}

void openOutputChannel(OutputChoice choice)
{
    if (choice == OutputChoice::Console)
    {
        // The terminal we were started from; when there is none the standard
        // streams already go where the parent wanted them.
        keAttachToConsole();
        return;
    }
    if (choice == OutputChoice::LayoutSocket)
    {
        std::string why;
        if (!keRedirectStdoutToLayout(&why))
            keLog(KE_LOG_WARN,
                  "Cannot reach the Layout plug-in (%s); output stays on standard output",
                  why.c_str());
    }
}

} // namespace

int keSysInit(int argc, char** argv)
{
    keSetLogPlatform(
        {[](std::string_view text) { keShowMessageBox("Kest", text); }, keStdoutSharesStderr});
    auto& s = system();
    std::string path = keExecutablePath();
    if (path.empty() && argc >= 1 && argv && argv[0])
        path = keAbsolutePath(argv[0]);
    if (path.empty())
    {
        std::fprintf(stderr, "Cannot find the executable path (errno %d)\n", errno);
        return -1;
    }
    s.exePath = path;
    s.exeDir = keDirectoryOf(path);

    openOutputChannel(outputChoice(argc, argv));
    s.argc = argc;
    s.argv = argv;
    return 0;
}

const char* keGetExePath()
{
    return system().exePath.c_str();
}
const char* keGetExeDir()
{
    return system().exeDir.c_str();
}
int keGetArgc()
{
    return system().argc;
}
char** keGetArgv()
{
    return system().argv;
}

std::string keGetDirOfFile(const char* path)
{
    if (!path)
        return {};
    return keDirectoryOf(keAbsolutePath(path));
}

int keLayoutFrame()
{
    return system().layoutFrame.load();
}

void keOnUserEvent(int32_t word0, int32_t word1)
{
    if (word0 == KE_LAYOUT_FRAME_MESSAGE)
        system().layoutFrame = word1;
}

bool keIsLayoutWindowTitle(std::string_view title)
{
    title = title.substr(0, 80);
    auto has = [&](std::string_view word) { return title.find(word) != std::string_view::npos; };
    return has("LightWave") && has("NewTek") && has("Layout") && !has(".exe");
}

void keSetEngineWindow(const KeNativeWindow& window)
{
    system().engineWindow = window;
}

int keAttachToLayout()
{
    const auto& window = system().engineWindow;
    if (!window)
        return -1;
    const unsigned long layout = keX11FindWindow(window.display, keIsLayoutWindowTitle);
    if (!layout || !keX11SetOwner(window, layout))
        return -1;
    return 0;
}

void keMakeTopmost()
{
    keX11MakeAbove(system().engineWindow);
}

void kePlaySyncNotice()
{
    keDebugOutput("PLAYSYNC", true);
}
