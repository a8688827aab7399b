#include "platform/KeIsolated.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KE_ISOLATED_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KE_ISOLATED_UNDER_ASAN 1
#endif

namespace
{
// Short enough that a quick child costs little more than its fork.
constexpr std::chrono::milliseconds kFirstPoll{1};
constexpr std::chrono::milliseconds kLongestPoll{20};

void silenceStandardStreams()
{
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return;
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
}

[[noreturn]] void runChild(const std::function<int()>& body, const SKeIsolatedLimits& limits)
{
    silenceStandardStreams();
    if (keIsolatedLimitsAddressSpace() && limits.addressSpaceBytes > 0)
    {
        const rlimit limit{limits.addressSpaceBytes, limits.addressSpaceBytes};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    // A callable that throws must not unwind into the parent's copy of main.
    int status = 1;
    try
    {
        status = body();
    }
    catch (...)
    {
        status = 1;
    }
    ::_exit(status & 0xFF);
}

EKeIsolatedResult resultOf(int status)
{
    if (WIFSIGNALED(status))
        return EKeIsolatedResult::Crashed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return EKeIsolatedResult::Ok;
    return EKeIsolatedResult::Failed;
}

// Waits for the child without blocking past the deadline; -1 when it is
// still running then.
int waitUntil(pid_t child, std::chrono::steady_clock::time_point deadline)
{
    auto pause = kFirstPoll;
    for (;;)
    {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return status;
        if (done < 0 && errno != EINTR)
            return -1;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return -1;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPoll);
    }
}
} // namespace

bool keIsolatedLimitsAddressSpace()
{
#ifdef KE_ISOLATED_UNDER_ASAN
    return false;
#else
    return true;
#endif
}

EKeIsolatedResult keRunIsolated(const std::function<int()>& body, const SKeIsolatedLimits& limits)
{
    const pid_t child = ::fork();
    if (child < 0)
        return EKeIsolatedResult::Failed;
    if (child == 0)
        runChild(body, limits);
    const int status = waitUntil(child, std::chrono::steady_clock::now() + limits.time);
    if (status >= 0)
        return resultOf(status);
    ::kill(child, SIGKILL);
    int reaped = 0;
    while (::waitpid(child, &reaped, 0) < 0 && errno == EINTR)
    {
    }
    // It may have ended on its own between the last poll and the kill.
    if (WIFEXITED(reaped))
        return resultOf(reaped);
    return EKeIsolatedResult::TimedOut;
}
