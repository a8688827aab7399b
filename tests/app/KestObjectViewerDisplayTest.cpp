// The single-object viewer as a user runs it: a window with the mesh, closed
// by Escape from the keyboard.
#include "platform/KeProcess.h"
#include "platform/KeWindowX11.h"
#include "platform/KeX11.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace
{

TEST(KestObjectViewer, OpensAMeshOfTheExamplesAndEndsOnEscape)
{
    // `timeout` ends a viewer that ignores the key, so the test fails instead of hanging.
    auto viewer = std::async(std::launch::async,
                             []
                             {
                                 return keRunProgram({"timeout", "60", KEST_PROGRAM,
                                                      KEST_SOURCE_DIR "/examples/hello/cube.obj"});
                             });
    // The window shows the crate over the backdrop before Escape closes it.
    KeX11Connection x;
    ASSERT_TRUE(x);
    unsigned long window = 0;
    for (int i = 0; i < 300 && !window; ++i)
    {
        if (viewer.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready)
            break;
        window = keX11FindWindow(x.display(), [](std::string_view title)
                                 { return title.find("Kest") != std::string_view::npos; });
    }
    ASSERT_NE(window, 0u) << "no Kest window";
    // The first frames may take a while on a busy machine: wait for the
    // backdrop rather than for a fixed time.
    uint32_t corner = 0, centre = 0;
    for (int i = 0; i < 150 && (corner & 0xffffff) != 0x113366u; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(keX11ReadPixel({x.display(), window}, 2, 2, corner));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(keX11ReadPixel({x.display(), window}, 320, 240, centre));
    EXPECT_EQ(corner & 0xffffff, 0x113366u);
    EXPECT_NE(centre & 0xffffff, 0x113366u);
    const bool sent =
        keRunProgram({KEST_LAYOUT_PEER, "key", "--title", "Kest", "Escape"}).exitCode == 0;
    EXPECT_TRUE(sent) << "the Kest window did not take the key";
    const KeProcessResult result = viewer.get();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
}

TEST(KestObjectViewer, AFileThatDoesNotLoadFailsWithTheObjectNamed)
{
    // The failure's message box would wait for a user.
    setenv("KEST_NO_MESSAGE_BOXES", "1", 1);
    const KeProcessResult result =
        keRunProgram({"timeout", "60", KEST_PROGRAM, KEST_SOURCE_DIR "/examples/hello/none.obj"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(
        result.output.find("Failed to load object " KEST_SOURCE_DIR "/examples/hello/none.obj"),
        std::string::npos)
        << result.output;
}

} // namespace
