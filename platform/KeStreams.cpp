/*
 * Compares the standard streams by device and inode, and repoints all three at /dev/tty on
 * request.
 */
#include "platform/KeStreams.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool keStdoutSharesStderr()
{
    struct stat out
    {
    };
    struct stat err
    {
    };
    if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0)
        return false;
    return out.st_dev == err.st_dev && out.st_ino == err.st_ino && out.st_rdev == err.st_rdev;
}

bool keAttachToConsole()
{
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0)
        return false;
    // Text still buffered belongs to the old destinations, so it must leave before dup2 switches
    // the descriptors beneath stdio.
    std::fflush(stdout);
    std::fflush(stderr);
    const bool ok = dup2(tty, STDIN_FILENO) >= 0 && dup2(tty, STDOUT_FILENO) >= 0 &&
                    dup2(tty, STDERR_FILENO) >= 0;
    close(tty);
    return ok;
}
