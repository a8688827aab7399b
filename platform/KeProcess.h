// Starting desktop helper programs without a shell.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Whether an X display is named in the environment.
bool keHasDisplay();

// Full path of a program found on PATH, or nothing.
std::optional<std::string> keFindProgram(const std::string& name);

struct KeProcessResult
{
    int exitCode = -1;  // -1 when it could not be started or did not exit normally
    std::string output; // what it wrote on standard output
};

// Runs argv[0] (looked up on PATH unless it holds a '/') with the arguments as given, no shell,
// standard input from /dev/null; waits for it and collects its output.
KeProcessResult keRunProgram(const std::vector<std::string>& argv);
