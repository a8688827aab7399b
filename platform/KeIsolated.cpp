#include "platform/KeIsolated.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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
#ifdef KE_ISOLATED_UNDER_ASAN
#include <sanitizer/common_interface_defs.h>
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

// The child's mapped address space from /proc/self/statm; 0 if unknown.
uint64_t mappedBytes()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    uint64_t pages = 0;
    for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + uint64_t(text[i] - '0');
    return pages * uint64_t(::sysconf(_SC_PAGESIZE));
}

void limitAddressSpace(uint64_t extraBytes)
{
    if (!keCanLimitIsolatedAddressSpace() || extraBytes == 0)
        return;
    const rlim_t total = mappedBytes() + extraBytes;
    const rlimit limit{total, total};
    ::setrlimit(RLIMIT_AS, &limit);
}

// A crash handler of the parent (a crash report, a fuzzer's) would describe
// the parent for the child's crash, or write its files; the child just dies.
void restoreDeadlySignals()
{
    for (const int deadly : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
        std::signal(deadly, SIG_DFL);
#ifdef KE_ISOLATED_UNDER_ASAN
    // AddressSanitizer keeps its own handlers and ends a faulting process
    // with exit status 1; its report is a crash all the same.
    __sanitizer_set_death_callback([] { ::raise(SIGKILL); });
#endif
}

[[noreturn]] void runChild(const std::function<int()>& body, const SKeIsolatedLimits& limits)
{
    restoreDeadlySignals();
    silenceStandardStreams();
    limitAddressSpace(limits.addressSpaceBytes);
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

// Sleeps until the child ends or the deadline passes, woken at once by a
// pidfd; without one (kernels before 5.3) it polls.
void sleepUntilEnded(pid_t child, std::chrono::steady_clock::time_point deadline)
{
    const int pidfd = int(::syscall(SYS_pidfd_open, child, 0));
    auto pause = kFirstPoll;
    for (;;)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (pidfd >= 0)
        {
            pollfd ended{pidfd, POLLIN, 0};
            const int ready = ::poll(&ended, 1, int(std::min<int64_t>(left.count(), INT_MAX)));
            if (ready != 0 && !(ready < 0 && errno == EINTR))
                break;
            continue;
        }
        siginfo_t info{};
        if (::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != 0)
            break;
        std::this_thread::sleep_for(std::min(pause, left));
        pause = std::min(pause * 2, kLongestPoll);
    }
    if (pidfd >= 0)
        ::close(pidfd);
}

// The child's wait status, or -1 when it is still running at the deadline.
int waitUntil(pid_t child, std::chrono::steady_clock::time_point deadline)
{
    sleepUntilEnded(child, deadline);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) < 0 && errno == EINTR)
    {
    }
    return done == child ? status : -1;
}
} // namespace

bool keCanLimitIsolatedAddressSpace()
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
