// Starting desktop helper programs without a shell.
#pragma once

#include <cstddef>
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

// A program that reads what we write to its standard input (an encoder fed
// frame by frame); its standard output goes to our standard error.
class KeProgramInput
{
public:
    KeProgramInput() = default;
    ~KeProgramInput();
    KeProgramInput(const KeProgramInput&) = delete;
    KeProgramInput& operator=(const KeProgramInput&) = delete;

    // Starts argv[0] (looked up on PATH unless it holds a '/'), no shell.
    bool start(const std::vector<std::string>& argv);
    // False once the program stopped reading.
    bool write(const void* data, size_t size);
    // Closes its input and waits for it: its exit code, or -1.
    int finish();
    bool running() const { return pid_ > 0; }

private:
    int pid_ = -1;
    int fd_ = -1;
};

// Whether standard error is a terminal (progress lines are only for one).
bool keStderrIsTerminal();
