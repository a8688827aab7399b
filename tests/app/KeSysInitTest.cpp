/*
 * Checks what the program records about its own start, and its link to the Layout program: the
 * frame number that messages bring in and the rule for telling Layout's window by its title. The
 * recorded values are shared by the whole process, so each test sets what it reads.
 */
#include "app/KeSysInit.h"

#include <gtest/gtest.h>

namespace
{

TEST(SysInit, RecordsExecutableAndArguments)
{
    char name[] = "kest";
    char opt[] = "-paused";
    char* argv[] = {name, opt, nullptr};
    ASSERT_EQ(keSysInit(2, argv), 0);
    const std::string path = keGetExePath();
    const std::string dir = keGetExeDir();
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(dir.back(), '/');
    // A search limited to position 0 tests that the path begins with the directory.
    EXPECT_EQ(path.rfind(dir, 0), 0u);
    EXPECT_EQ(keGetArgc(), 2);
    // The pointer itself is kept, not a copy, so the caller's array must live as long as it is
    // used.
    EXPECT_EQ(keGetArgv(), argv);
}

TEST(SysInit, DirectoryOfAFile)
{
    EXPECT_EQ(keGetDirOfFile("/a/b/script.lua"), "/a/b/");
    // Dots are resolved, and a relative name becomes absolute.
    EXPECT_EQ(keGetDirOfFile("/a/./b/../c/x.lua"), "/a/c/");
    const std::string relative = keGetDirOfFile("x.lua");
    EXPECT_EQ(relative.front(), '/');
    EXPECT_EQ(relative.back(), '/');
}

TEST(SysInit, OnlyFrameMessagesMoveLayoutFrame)
{
    keOnUserEvent(KE_LAYOUT_FRAME_MESSAGE, 42);
    EXPECT_EQ(keLayoutFrame(), 42);
    keOnUserEvent(0x7001, 7);
    keOnUserEvent(0, 8);
    EXPECT_EQ(keLayoutFrame(), 42);
    keOnUserEvent(KE_LAYOUT_FRAME_MESSAGE, -3);
    EXPECT_EQ(keLayoutFrame(), -3);
}

TEST(SysInit, LayoutWindowTitles)
{
    struct Case
    {
        const char* title;
        bool layout;
    };
    // All three words must appear, in any order, and a title ending in .exe is refused.
    const Case cases[] = {
        {"LightWave 3D NewTek Layout", true},
        {"Layout - NewTek LightWave 2020 [scene.lws]", true},
        {"NewTek LightWave Layout.exe", false},
        {"LightWave Modeler NewTek", false},
        {"lightwave newtek layout", false}, // words are compared as written
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keIsLayoutWindowTitle(c.title), c.layout) << c.title;
}

TEST(SysInit, WithoutAnEngineWindowLayoutCannotOwnIt)
{
    keSetEngineWindow({});
    EXPECT_EQ(keAttachToLayout(), -1);
    keMakeTopmost(); // no window: nothing to do, and no crash
}

} // namespace
