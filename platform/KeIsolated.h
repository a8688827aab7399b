// Running code we cannot trust not to crash or hang (a third-party parser of
// file bytes) in a forked child, so the viewer survives whatever it does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

enum class EKeIsolatedResult
{
    Ok,       // the callable returned 0
    Failed,   // it returned another value, or the child could not start
    Crashed,  // the child ended on a signal (segfault, abort, out of memory)
    TimedOut, // it ran past the time limit and was killed
};

struct SKeIsolatedLimits
{
    std::chrono::milliseconds time{10000};
    // Address space the child may add to what it inherits from this process
    // (a viewer with a GL driver loaded already maps hundreds of megabytes);
    // ignored under AddressSanitizer, whose shadow memory alone reserves
    // terabytes of it. 0: no limit.
    uint64_t addressSpaceBytes = 0;
};

// Runs the callable in a forked child and returns how it ended; its return
// value is the child's exit status. The child sees a copy of this process's
// memory, ends with _exit (no atexit handler or destructor of the parent's
// runs there), writes nothing to the parent's standard streams and must not
// touch the parent's X connection or GL context.
EKeIsolatedResult keRunIsolated(const std::function<int()>& body, const SKeIsolatedLimits& limits);

// Whether the address-space limit is applied in this build.
bool keCanLimitIsolatedAddressSpace();
