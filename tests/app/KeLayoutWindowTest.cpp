// The window side of the Layout link on a real X server: finding Layout's
// main window by title, becoming its owned window, and the frame message.
#include "app/KeSysInit.h"
#include "platform/KeProcess.h"
#include "platform/KeX11.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace
{

// Polls because the peer's window appears at some time after its process starts. Gives up after
// 300 tries with 10 ms between them, about three seconds, and returns 0.
unsigned long waitForWindow(void* display, const std::function<bool(std::string_view)>& match)
{
    for (int i = 0; i < 300; ++i)
    {
        if (const unsigned long w = keX11FindWindow(display, match))
            return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

TEST(LayoutWindow, EngineWindowBecomesOwnedByLayout)
{
    KeX11Connection x;
    ASSERT_TRUE(x) << "needs an X server";
    // This title holds all the words looked for but ends in .exe, so a search by words alone could
    // pick the wrong window.
    std::thread decoy(
        []
        {
            keRunProgram({KEST_LAYOUT_PEER, "window", "--title", "NewTek LightWave Layout.exe",
                          "--seconds", "3"});
        });
    std::thread layout(
        []
        {
            keRunProgram({KEST_LAYOUT_PEER, "window", "--title", "LightWave 3D - NewTek Layout",
                          "--seconds", "3"});
        });
    const unsigned long layoutWindow = waitForWindow(
        x.display(), [](std::string_view t) { return t == "LightWave 3D - NewTek Layout"; });
    ASSERT_NE(layoutWindow, 0u);
    // The decoy has to be up before attaching, or the test would not show that it is passed over.
    ASSERT_NE(waitForWindow(x.display(), [](std::string_view t) { return t.ends_with(".exe"); }),
              0u);

    const unsigned long engine = keX11CreateWindow(x.display(), "Kest");
    ASSERT_NE(engine, 0u);
    keSetEngineWindow({x.display(), engine});
    EXPECT_EQ(keAttachToLayout(), 0);
    EXPECT_EQ(keX11GetOwner(x.display(), engine), layoutWindow);
    keMakeTopmost();
    // Makes the engine forget the window before the connection x closes.
    keSetEngineWindow({});
    // Both threads must be joined before they go out of scope, or the program would terminate.
    // This waits until the peers' three seconds are over.
    decoy.join();
    layout.join();
}

TEST(LayoutWindow, PeerSendsTheFrameMessageToTheWindowByTitle)
{
    KeX11Connection x;
    ASSERT_TRUE(x);
    const unsigned long engine = keX11CreateWindow(x.display(), "Kest frame target");
    ASSERT_NE(engine, 0u);
    const auto sent =
        keRunProgram({KEST_LAYOUT_PEER, "frame", "--title", "Kest frame target", "123"});
    EXPECT_EQ(sent.exitCode, 0);
    long word0 = 0, word1 = 0;
    ASSERT_TRUE(keX11WaitClientMessage(x.display(), 2000, word0, word1));
    EXPECT_EQ(word0, KE_LAYOUT_FRAME_MESSAGE);
    EXPECT_EQ(word1, 123);
    // No engine loop runs here, so the test passes the two received words on itself.
    keOnUserEvent(static_cast<int32_t>(word0), static_cast<int32_t>(word1));
    EXPECT_EQ(keLayoutFrame(), 123);

    const auto missing =
        keRunProgram({KEST_LAYOUT_PEER, "frame", "--title", "no such window", "1"});
    EXPECT_EQ(missing.exitCode, 1);
}

} // namespace
