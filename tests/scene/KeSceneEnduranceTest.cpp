// A thousand lives of the sample scene on one null-driver engine: load,
// animate, reload in place with a changed object, animate again, delete.
// Under the asan preset LeakSanitizer checks at exit that nothing of it
// leaked; in an optimised build without sanitizers resident memory after the
// last cycle must stay within a small margin of what it was after the tenth,
// which is where caches (meshes, textures, the allocator's pools) have filled.
#include "scene/KeObjects.h"
#include "scene/KeSceneRegistry.h"
#include "tests/scene/KeSceneTestContext.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <limits>
#include <string>

using namespace irr;

namespace
{
const std::string kHello = KEST_SOURCE_DIR "/examples/hello";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

#ifdef NDEBUG
constexpr bool kOptimised = true;
#else
constexpr bool kOptimised = false;
#endif

// Resident set size in bytes (VmRSS of /proc/self/status), -1 when unknown.
long residentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string key; status >> key;)
    {
        long kilobytes = 0;
        if (key == "VmRSS:" && status >> kilobytes)
            return kilobytes * 1024;
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return -1;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SceneEnduranceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.device);
        context.scene()->addCameraSceneNode();
        previous = fileSystem()->getWorkingDirectory();
        fileSystem()->changeWorkingDirectoryTo(kHello.c_str());
        original = readFile(kHello + "/hello.lws.ini");
        changed = original;
        const std::string from = "position FP 2.5 0 0";
        const size_t at = changed.find(from);
        ASSERT_NE(at, std::string::npos);
        changed.replace(at, from.size(), "position FP -3 1 0");
        file = std::filesystem::temp_directory_path() /
               ("kest-endurance-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".lws.ini");
    }
    void TearDown() override
    {
        if (context.device)
            fileSystem()->changeWorkingDirectoryTo(previous);
        std::filesystem::remove(file);
    }
    io::IFileSystem* fileSystem() { return context.device->getFileSystem(); }
    void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

    // One life of the scene; false (with a test failure) when a step fails.
    bool cycle()
    {
        write(original);
        if (keLoadScene(0, file.c_str(), "hello", {}) != 0)
        {
            ADD_FAILURE() << "load failed";
            return false;
        }
        keShowScene(0);
        for (const int ms : {0, 500, 1500})
            keAnimateScene(0, ms);
        write(changed);
        if (keReloadScene(file.c_str(), 0, 0) != 0)
        {
            ADD_FAILURE() << "reload failed";
            return false;
        }
        keAnimateScene(0, 500);
        const scene::ISceneNode* pyramid = keGetObjectNode(1);
        if (!pyramid || pyramid->getPosition() != core::vector3df(-3, 1, 0))
        {
            ADD_FAILURE() << "the reload did not move the changed object";
            return false;
        }
        keDeleteScene(0);
        if (keSceneExist(0) != 0 || keObjectExist(0) != 0 || keLightExist(0) != 0)
        {
            ADD_FAILURE() << "the delete left the scene or its objects behind";
            return false;
        }
        return true;
    }

    KeSceneTestContext context;
    io::path previous;
    std::string original;
    std::string changed;
    std::filesystem::path file;
};

TEST_F(SceneEnduranceTest, AThousandLoadReloadDeleteCyclesKeepMemoryFlat)
{
    constexpr int kCycles = 1000;
    constexpr int kSettled = 10;
    // Some slack for the allocator's own bookkeeping; a leak of even a few
    // hundred bytes a cycle crosses it.
    constexpr long kMargin = 512 * 1024;
    long settled = 0;
    for (int i = 1; i <= kCycles; ++i)
    {
        ASSERT_TRUE(cycle()) << "cycle " << i;
        if (i == kSettled)
            settled = residentBytes();
    }
    const long last = residentBytes();
    std::cout << "resident after cycle " << kSettled << ": " << settled << " bytes, after cycle "
              << kCycles << ": " << last << " bytes\n";
    // A sanitizer holds freed memory back on purpose and a debug build keeps
    // more of its own: there LeakSanitizer's check at exit is the measure.
    if (kSanitized || !kOptimised)
        return;
    ASSERT_GT(settled, 0);
    EXPECT_LE(last, settled + kMargin)
        << "after cycle 10: " << settled << " bytes, after cycle 1000: " << last << " bytes";
}
} // namespace
