// Building packed executables and archives from the command line.
#pragma once

#include <string>

enum class KePackagingKind
{
    DemoExe,
    DemoDat,
    DirExe,
    DirListExe,
    DirDat,
    DirListDat,
    ExeRsc,
};

struct KePackagingCommand
{
    KePackagingKind kind;
    std::string target;
    std::string source; // empty for ExeRsc
};

const char* kePackagingOption(KePackagingKind kind);

// Runs one packaging command; 0 on success, -1 on failure (already reported).
int keRunPackagingCommand(const KePackagingCommand& command);
