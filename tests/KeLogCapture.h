// Collects every text the engine prints, and what it passes to the debugger
// output alone, while it lives; printed text does not reach standard output
// meanwhile. Shared by the test suites.
#pragma once

#include "core/KeLog.h"

#include <string>
#include <string_view>
#include <vector>

class KeLogCapture
{
public:
    KeLogCapture()
    {
        // Every printed text passes the debugger output first.
        keSetDebugOutputHook([this](std::string_view line) { lines.emplace_back(line); });
        keSetPrintSink([](std::string_view) {});
    }
    ~KeLogCapture()
    {
        keSetPrintSink({});
        keSetDebugOutputHook({});
    }
    KeLogCapture(const KeLogCapture&) = delete;
    KeLogCapture& operator=(const KeLogCapture&) = delete;

    // Everything printed, in order.
    std::string text() const
    {
        std::string out;
        for (const std::string& line : lines)
            out += line;
        return out;
    }

    bool contains(std::string_view needle) const
    {
        for (const std::string& line : lines)
            if (line.find(needle) != std::string::npos)
                return true;
        return false;
    }

    // How many printed lines hold the needle.
    int count(std::string_view needle) const
    {
        int n = 0;
        for (const std::string& line : lines)
            n += line.find(needle) != std::string::npos ? 1 : 0;
        return n;
    }

    std::vector<std::string> lines;
};
