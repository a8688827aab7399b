/*
 * Sorts a path by one stat call; an empty path and every stat failure, denied access included,
 * count as Missing.
 */
#include "platform/KeFileKind.h"

#include <sys/stat.h>

EKeFileKind keFileKind(const std::string& path)
{
    struct stat info = {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return EKeFileKind::Missing;
    if (S_ISREG(info.st_mode))
        return EKeFileKind::Regular;
    if (S_ISDIR(info.st_mode))
        return EKeFileKind::Directory;
    return EKeFileKind::Other;
}
