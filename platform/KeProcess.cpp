/*
 * Finds programs on PATH and runs them without a shell, so arguments need no quoting. keRunProgram
 * collects a child's standard output until it ends, then waits for its exit status. KeProgramInput
 * works the other way round: start opens a pipe to the child's standard input, write feeds it, and
 * finish closes the pipe and waits. Both launch paths share the PATH search and the same handling
 * of spawn actions.
 */
#include "platform/KeProcess.h"

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool keHasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

std::optional<std::string> keFindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos)
        return std::nullopt;
    std::string dirs = path;
    size_t start = 0;
    // Empty entries are skipped instead of meaning the current directory. With "/bin::/usr/bin"
    // the starts are 0, 5 and 6; the last entry sets start to 15, past the length of 14, which
    // ends the loop.
    while (start <= dirs.size())
    {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start);
        if (!candidate.empty())
        {
            candidate += '/';
            candidate += name;
            struct stat st
            {
            };
            // Directories usually carry the execute bit too, so access alone would accept one.
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

namespace
{

// Ties the actions to a scope, so they are destroyed on each return path.
struct SpawnActions
{
    posix_spawn_file_actions_t actions{};
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

} // namespace

KeProcessResult keRunProgram(const std::vector<std::string>& argv)
{
    KeProcessResult result;
    if (argv.empty())
        return result;
    const auto program = argv[0].find('/') != std::string::npos
                             ? std::optional<std::string>(argv[0])
                             : keFindProgram(argv[0]);
    if (!program)
        return result;

    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the new program. The dup2 action makes a copy
    // without that flag, so only the child's standard output survives.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;

    SpawnActions spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, pipeFds[1], STDOUT_FILENO);

    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, program->c_str(), &spawn.actions, nullptr, args.data(), environ);
    // The parent's copy of the write end must go, or the read loop below would never see the end
    // of the output.
    close(pipeFds[1]);
    if (rc != 0)
    {
        close(pipeFds[0]);
        return result;
    }

    char buffer[4096];
    // Reading comes before waitpid: a child that fills the pipe blocks until someone reads, and
    // waiting first would then hang both.
    for (;;)
    {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0)
            result.output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(pipeFds[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    // A child ended by a signal has no exit status, so exitCode keeps its initial value while the
    // output read so far is still returned.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

bool KeProgramInput::start(const std::vector<std::string>& argv)
{
    if (running() || argv.empty())
        return false;
    const auto program = argv[0].find('/') != std::string::npos
                             ? std::optional<std::string>(argv[0])
                             : keFindProgram(argv[0]);
    if (!program)
        return false;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    SpawnActions spawn;
    posix_spawn_file_actions_adddup2(&spawn.actions, pipeFds[0], STDIN_FILENO);
    // The child's standard output is sent to standard error, so its messages do not mix with what
    // this process prints.
    posix_spawn_file_actions_adddup2(&spawn.actions, STDERR_FILENO, STDOUT_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, program->c_str(), &spawn.actions, nullptr, args.data(), environ);
    // Only the child may hold the read end; with a copy open here, a write after the child's exit
    // would not fail and could block on a full pipe.
    close(pipeFds[0]);
    if (rc != 0)
    {
        close(pipeFds[1]);
        return false;
    }
    // A reader that goes away must fail our write, not end our process.
    std::signal(SIGPIPE, SIG_IGN);
    pid_ = pid;
    fd_ = pipeFds[1];
    return true;
}

bool KeProgramInput::write(const void* data, size_t size)
{
    if (fd_ < 0)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        // A pipe may take only part of the data, so the loop moves on by what was accepted. It
        // blocks while the child is slow to read.
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int KeProgramInput::finish()
{
    // The pipe is closed before the wait, because a child that reads to the end of its input exits
    // only once it sees that end.
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (pid_ <= 0)
        return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR)
    {
    }
    // Clearing pid_ makes a second call, such as the destructor's after an explicit finish, return
    // -1 without waiting on a process already reaped.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

KeProgramInput::~KeProgramInput()
{
    // Destruction therefore blocks until the child has exited.
    finish();
}

bool keStderrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}
