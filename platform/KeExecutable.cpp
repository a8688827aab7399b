/*
 * Finds the running program through /proc and reworks paths purely as text, asking the system only
 * for the executable link and the current directory.
 */
#include "platform/KeExecutable.h"

#include <climits>
#include <unistd.h>
#include <vector>

std::string keExecutablePath()
{
    char buffer[PATH_MAX];
    // readlink adds no terminating null, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<size_t>(n));
}

std::string keAbsolutePath(const std::string& path)
{
    std::string full;
    if (!path.empty() && path[0] == '/')
        full = path;
    else
    {
        char cwd[PATH_MAX];
        // With no current directory to build on, the path comes back unchanged and still relative.
        if (!getcwd(cwd, sizeof cwd))
            return path;
        full = std::string(cwd) + "/" + path;
    }

    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= full.size())
    {
        size_t end = full.find('/', start);
        if (end == std::string::npos)
            end = full.size();
        const std::string part = full.substr(start, end - start);
        // Drops the last kept part, so "/a/./b/../c" gives "/a/c"; at the root there is nothing to
        // drop and "/.." gives "/".
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    std::string result;
    for (const auto& part : parts)
        result += "/" + part;
    return result.empty() ? "/" : result;
}

std::string keDirectoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "./";
    return path.substr(0, slash + 1);
}
