// A scratch folder, the watches lent for the test, the log captured, and a
// wait for what a worker thread reports.
#pragma once

#include "core/KeLog.h"
#include "tests/pack/KeTestZip.h"
#include "tests/support/KeTestEngine.h"
#include "watch/KeWatches.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

class KeWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::weakly_canonical(keTestTempDir("kest-watch"));
        keUseWatches(&watches_);
        keSetPrintSink([this](std::string_view line) { log_ += std::string(line); });
    }
    void TearDown() override
    {
        watches_.release();
        keUseWatches(nullptr);
        keSetPrintSink({});
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string path(const std::string& relative) const
    {
        return (dir_ / relative).generic_string();
    }
    // Writes the whole file and closes it.
    std::string write(const std::string& relative, const std::string& text)
    {
        const auto file = dir_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return file.generic_string();
    }
    // Moves the file's last-write time by `delta` from now.
    static void setAge(const std::string& file, std::chrono::seconds ago)
    {
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - ago);
    }

    // Polls until the condition holds (true) or two seconds have passed.
    static bool waitFor(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return condition();
    }
    static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    int count(const std::string& text) const
    {
        int n = 0;
        for (size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1))
            ++n;
        return n;
    }

    KeTestEngine engine_; // its file layer: plain files
    KeWatches watches_;
    std::filesystem::path dir_;
    std::string log_;
};
