// Where the running executable lives.
#pragma once

#include <string>

// Absolute path of the running executable (/proc/self/exe), or empty.
std::string keExecutablePath();

// Absolute form of a path against the current directory, "." and ".."
// resolved textually (the file need not exist).
std::string keAbsolutePath(const std::string& path);

// Directory part of a path, ending with '/': "/a/b/c" gives "/a/b/".
std::string keDirectoryOf(const std::string& path);
