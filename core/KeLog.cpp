/*
 * Formats messages into bounded text and routes them to the print output, the debug output, a
 * message box and the stored last error. The reporting calls meet in reportText, which updates the
 * shared state and decides under the lock, then prints and shows boxes after releasing it.
 * Callbacks are likewise copied under the lock and run outside it, so they can call back into the
 * log or be replaced while running. Printed text goes to the debug output first, then to the sink
 * or stdout.
 */
#include "core/KeLog.h"

#include "core/KeLastError.h"

#include <cstdarg>
#include <cstdio>
#include <atomic>
#include <mutex>

namespace
{

struct LogState
{
    // Guards every field here except lastErrorPending, which is atomic so that it can be read
    // without waiting.
    std::recursive_mutex mutex;
    int threshold = KE_LOG_INFO;
    bool boxesEnabled = true;
    bool hasLastError = false;
    // The same, readable without the lock (keHasLastError).
    std::atomic<bool> lastErrorPending{false};
    // -1 means that no argument is to blame.
    int lastErrorArg = -1;
    std::string lastError;
    std::string bootstrapMessage;
    std::string engineInitMessage;
    KeTextSink printSink;
    KeTextSink debugHook;
    KeTextSink boxHandler;
    SKeLogPlatform platform;
    std::function<void()> hideWindow;
    std::function<void()> showWindow;
};

// The log must work before any engine exists and after the last one ends,
// so its state is the process's own.
LogState& state()
{
    // Built on the first call, so even a static constructor in another source file can log.
    static LogState s;
    return s;
}

// vsnprintf into a bounded buffer: longer texts are cut at KE_MAX_MESSAGE.
std::string formatBounded(const char* format, va_list args) KE_PRINTF(1, 0);
std::string formatBounded(const char* format, va_list args)
{
    char buffer[KE_MAX_MESSAGE + 1];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0)
        return {};
    // vsnprintf returns the length the full text would have had, so without the min a cut message
    // would read past the buffer.
    return std::string(buffer, std::min(static_cast<size_t>(n), KE_MAX_MESSAGE));
}

void reportText(uint32_t kind, int argIndex, const std::string& text)
{
    auto& s = state();
    // kind carries the level in its low 16 bits and the KE_REPORT flags beside it.
    const int level = static_cast<int>(kind & 0xffffu);
    bool box = false;
    bool print = false;
    {
        std::lock_guard lock(s.mutex);
        // The error is kept even when the threshold stops it from being printed or boxes are
        // disabled.
        if (kind & KE_REPORT_KEEP)
        {
            s.hasLastError = true;
            s.lastErrorArg = argIndex;
            s.lastError = text;
            s.lastErrorPending.store(true, std::memory_order_release);
        }
        box = (kind & KE_REPORT_BOX) && s.boxesEnabled;
        print = level >= s.threshold;
    }
    // The text goes through "%s", so a percent sign inside it is not read as a format. kePrint
    // formats again, so level name and text together are cut at KE_MAX_MESSAGE.
    if (print)
        kePrint("%s : %s\n", keLogLevelName(level), text.c_str());
    if (box)
        keMessageBox("%s", text.c_str());
}

void printText(const std::string& text)
{
    keDebugOutput(text);
    KeTextSink sink;
    {
        std::lock_guard lock(state().mutex);
        sink = state().printSink;
    }
    if (sink)
    {
        sink(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void showBox(const std::string& text)
{
    auto& s = state();
    KeTextSink handler;
    std::function<void()> hide, show;
    {
        std::lock_guard lock(s.mutex);
        handler = s.boxHandler;
        hide = s.hideWindow;
        show = s.showWindow;
    }
    // hide runs before the box and show after it, also when there is no handler and no box
    // appears.
    if (hide)
        hide();
    // A handler that was set explicitly wins; the platform's box is the fallback.
    if (!handler)
    {
        std::lock_guard lock(s.mutex);
        handler = s.platform.showBox;
    }
    if (handler)
        handler(text);
    if (show)
        show();
}

} // namespace

const char* keLogLevelName(int level)
{
    switch (level)
    {
    case KE_LOG_DEBUG:
        return "DEBUG";
    case KE_LOG_INFO:
        return "INFO";
    case KE_LOG_WARN:
        return "WARN";
    case KE_LOG_ERROR:
        return "ERROR";
    case KE_LOG_NONE:
        return "NONE";
    default:
        return "???";
    }
}

// Declares args_ and out in the calling function, so it fits once per scope, and format must be
// the last named parameter. The final va_end has no semicolon because the use supplies it.
#define KE_FORMAT_VA(format, out)                                                                  \
    va_list args_;                                                                                 \
    va_start(args_, format);                                                                       \
    std::string out = formatBounded(format, args_);                                                \
    va_end(args_)

void keReport(uint32_t kind, int argIndex, const char* format, ...)
{
    KE_FORMAT_VA(format, text);
    reportText(kind, argIndex, text);
}

void keLog(int level, const char* format, ...)
{
    KE_FORMAT_VA(format, text);
    // The mask keeps a level from setting report flags, so keLog neither stores a last error nor
    // opens a box.
    reportText(static_cast<uint32_t>(level) & 0xffffu, -1, text);
}

void keLogArgError(int argIndex, const char* format, ...)
{
    KE_FORMAT_VA(format, text);
    reportText(KE_LOG_ERROR | KE_REPORT_KEEP, argIndex, text);
}

void keLogFatal(int argIndex, const char* format, ...)
{
    KE_FORMAT_VA(format, text);
    reportText(KE_LOG_ERROR | KE_REPORT_KEEP | KE_REPORT_BOX, argIndex, text);
}

void keLogError(const char* format, ...)
{
    KE_FORMAT_VA(format, text);
    // Shows a box but is not kept: keGetLastError still returns whatever was stored before.
    reportText(KE_LOG_ERROR | KE_REPORT_BOX, -1, text);
}

void keSetLogLevel(int level)
{
    std::lock_guard lock(state().mutex);
    state().threshold = level;
}

int keGetLogLevel()
{
    std::lock_guard lock(state().mutex);
    return state().threshold;
}

// Silences only the boxes that come with reports; a direct keMessageBox call does not check this
// setting.
void keDisableMessageBoxes()
{
    std::lock_guard lock(state().mutex);
    state().boxesEnabled = false;
}

void keEnableMessageBoxes()
{
    std::lock_guard lock(state().mutex);
    state().boxesEnabled = true;
}

bool keMessageBoxesEnabled()
{
    std::lock_guard lock(state().mutex);
    return state().boxesEnabled;
}

// Returns null when no error is kept. The text belongs to the log and the lock ends with the call,
// so copy it before another error is kept or the last one is cleared.
const char* keGetLastError(int* argIndex)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (argIndex)
        *argIndex = s.hasLastError ? s.lastErrorArg : -1;
    return s.hasLastError ? s.lastError.c_str() : nullptr;
}

bool keHasLastError()
{
    // Pairs with the release stores made when an error is kept or cleared.
    return state().lastErrorPending.load(std::memory_order_acquire);
}

void keClearLastError()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.hasLastError = false;
    s.lastErrorPending.store(false, std::memory_order_release);
    s.lastErrorArg = -1;
    s.lastError.clear();
}

void keMessageBox(const char* format, ...)
{
    KE_FORMAT_VA(format, text);
    showBox(text);
}

void kePrint(const char* format, ...)
{
    KE_FORMAT_VA(format, text);
    printText(text);
}

// The hook gets every text. stderr gets it too when always is set, or when no print sink is
// installed and stdout does not share stderr's destination. Otherwise a text from printText, which
// also writes to stdout, would appear twice on one terminal.
void keDebugOutput(std::string_view text, bool always)
{
    KeTextSink hook;
    bool printRedirected = false;
    std::function<bool()> sharesStderr;
    {
        std::lock_guard lock(state().mutex);
        hook = state().debugHook;
        printRedirected = static_cast<bool>(state().printSink);
        sharesStderr = state().platform.stdoutSharesStderr;
    }
    if (hook)
        hook(text);
    if (always || (!printRedirected && !(sharesStderr && sharesStderr())))
    {
        std::fwrite(text.data(), 1, text.size(), stderr);
        // Keep the stream readable: a debugger shows each text on its own line.
        if (!always && !text.empty() && text.back() != '\n')
            std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}

void keSetBootstrapMessage(const char* format, ...)
{
    KE_FORMAT_VA(format, text);
    // The text is formatted before the lock is taken, so the lock covers just the move.
    std::lock_guard lock(state().mutex);
    state().bootstrapMessage = std::move(text);
}

const char* keGetBootstrapMessage()
{
    std::lock_guard lock(state().mutex);
    // The pointer refers to the stored string and holds until the next keSetBootstrapMessage.
    return state().bootstrapMessage.c_str();
}

void keSetEngineInitMessage(const char* format, ...)
{
    KE_FORMAT_VA(format, text);
    std::lock_guard lock(state().mutex);
    state().engineInitMessage = std::move(text);
}

const char* keGetEngineInitMessage()
{
    std::lock_guard lock(state().mutex);
    return state().engineInitMessage.c_str();
}

// Returns -1 after logging, so a command can report and fail in a single return statement.
int keNotAvailable(const char* what)
{
    keLog(KE_LOG_ERROR, "%s is not available in this build", what);
    return -1;
}

void keSetPrintSink(KeTextSink sink)
{
    // An empty sink sends printed text back to stdout.
    std::lock_guard lock(state().mutex);
    state().printSink = std::move(sink);
}

void keSetDebugOutputHook(KeTextSink hook)
{
    std::lock_guard lock(state().mutex);
    state().debugHook = std::move(hook);
}

void keSetMessageBoxHandler(KeTextSink handler)
{
    std::lock_guard lock(state().mutex);
    state().boxHandler = std::move(handler);
}

void keSetMessageBoxWindowHooks(std::function<void()> hide, std::function<void()> show)
{
    // Both hooks change under one lock, and showBox copies both under one lock, so it never pairs
    // an old hide with a new show.
    std::lock_guard lock(state().mutex);
    state().hideWindow = std::move(hide);
    state().showWindow = std::move(show);
}

void keSetLogPlatform(SKeLogPlatform platform)
{
    std::lock_guard lock(state().mutex);
    state().platform = std::move(platform);
}
