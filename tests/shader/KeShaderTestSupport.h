// A scratch data folder with a shader folder and a cache folder, the log
// captured, and helpers to write sources and move file times.
#pragma once

#include "core/KeLog.h"
#include "pack/KeFileSystem.h"
#include "tests/support/KeTestEngine.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>

// Each test gets its own folder and log. A derived SetUp has to call this one first, since
// write(), path() and cacheDir() depend on root_.
class KeShaderFolderTest : public testing::Test
{
protected:
    // Its file layer starts plain and goes with the test.
    KeTestEngine engine_;

    void SetUp() override
    {
        std::random_device random;
        // Two random numbers keep tests that run at the same time out of each other's folders.
        root_ = std::filesystem::temp_directory_path() /
                ("kest-effects-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(root_ / "shadersCache");
        keSetLogLevel(KE_LOG_INFO);
        keSetPrintSink([this](std::string_view text) { log_ += text; });
    }

    void TearDown() override
    {
        // The sink captures this fixture and must not outlive it.
        keSetPrintSink({});
        keSetLogLevel(KE_LOG_INFO);
        // With an error code, a failed cleanup doesn't throw.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // A path inside the scratch folder, with forward slashes.
    std::string path(const std::string& relative) const
    {
        return (root_ / relative).generic_string();
    }
    std::string cacheDir() const { return path("shadersCache"); }

    // Replaces any earlier content, and the stream is closed before the path is returned.
    std::string write(const std::string& relative, const std::string& text)
    {
        const auto file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return path(relative);
    }

    // A file that can't be opened reads as an empty string, without an error.
    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static void setTime(const std::string& file, std::filesystem::file_time_type time)
    {
        // This overload throws if the file is missing.
        std::filesystem::last_write_time(file, time);
    }
    static std::filesystem::file_time_type timeOf(const std::string& file)
    {
        return std::filesystem::last_write_time(file);
    }

    // Returns bare names, .inf files included, and sorts them because directory iteration has no
    // fixed order.
    std::vector<std::string> cacheFiles() const
    {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(root_ / "shadersCache"))
            names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Leaves the log empty, so each call returns what was printed since the last.
    std::string takeLog() { return std::exchange(log_, {}); }

    std::filesystem::path root_;
    std::string log_;
};
