// The viewer's clock frame by frame: keys, the scene's ends, loops and the
// music that drives it.
#include "app/KeViewerClock.h"

#include "audio/KeMusic.h"
#include "tests/support/KeTestEngine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// The scene's length in milliseconds, like all times given to the clock.
constexpr int kLength = 2000;

// A music whose position the test sets; records what the clock asked.
class FakeMusic final : public KeViewerMusic
{
public:
    // Time stands still here: play and resume do not move the position, so whatever the clock
    // shows can be traced to a value the test or the clock has set.
    int position() override { return at; }
    void setPosition(int ms) override
    {
        at = ms;
        calls.push_back("set " + std::to_string(ms));
    }
    void play() override { calls.push_back("play"); }
    void pause() override { calls.push_back("pause"); }
    void resume() override { calls.push_back("resume"); }

    int at = -1;
    std::vector<std::string> calls;
};

// Takes a pointer to the member so that a table of cases can name the key to press; the others
// stay up.
SKeViewerKeys pressed(bool SKeViewerKeys::*key)
{
    SKeViewerKeys keys;
    keys.*key = true;
    return keys;
}

TEST(ViewerClock, SeeksEitherWayAreTheUsersAndMoveByTheirSteps)
{
    struct Case
    {
        bool paused;
        bool SKeViewerKeys::*key;
        bool shift;
        int expected;
    };
    // Starting from 1000, a seek moves by 5 while paused and by 10 while running, and shift makes
    // either ten times as large.
    const Case cases[] = {
        {true, &SKeViewerKeys::forward, false, 1005},  {true, &SKeViewerKeys::forward, true, 1050},
        {true, &SKeViewerKeys::backward, false, 995},  {true, &SKeViewerKeys::backward, true, 950},
        {false, &SKeViewerKeys::forward, false, 1010}, {false, &SKeViewerKeys::forward, true, 1100},
        {false, &SKeViewerKeys::backward, false, 990}, {false, &SKeViewerKeys::backward, true, 900},
    };
    for (const Case& c : cases)
    {
        KeViewerClock clock(kLength, nullptr, 0);
        clock.start(5000, 1000, c.paused);
        SKeViewerKeys keys = pressed(c.key);
        keys.shift = c.shift;
        // The timer stays at 5000, the value the clock started with, so the whole change comes
        // from the key.
        clock.frame(5000, keys);
        EXPECT_TRUE(clock.takeUserSeek()) << c.expected;
        EXPECT_FALSE(clock.takeUserSeek()) << "taking it clears it";
        if (c.paused)
        {
            EXPECT_EQ(clock.shownTime(), c.expected) << "shown in the frame of the key";
        }
        // A running clock is checked only after this second frame, without keys; a paused one
        // already shows the new time in the frame of the key.
        clock.frame(5000, {});
        EXPECT_EQ(clock.shownTime(), c.expected);
    }
}

TEST(ViewerClock, PausesAtTheEndAndSpaceThereRestartsFromZero)
{
    KeViewerClock clock(kLength, nullptr, 0);
    clock.start(0, 0, false);
    // 2500 lies past the end, so the time is held at 2000 and the clock pauses.
    clock.frame(2500, {});
    EXPECT_TRUE(clock.isPaused());
    EXPECT_EQ(clock.shownTime(), kLength);
    clock.frame(3000, pressed(&SKeViewerKeys::togglePause));
    EXPECT_FALSE(clock.isPaused());
    // The clock restarted at timer 3000, so 3100 is scene time 100, whatever passed before.
    clock.frame(3100, {});
    EXPECT_EQ(clock.shownTime(), 100);
}

TEST(ViewerClock, SeekingBackBeforeZeroWhileRunningPausesAtZero)
{
    FakeMusic music;
    KeViewerClock clock(kLength, &music, 0);
    clock.start(0, 0, false);
    // At time 5 a step of 10 back would give -5. The clock stops at 0 instead, and the timer's
    // later 500 no longer moves it.
    clock.frame(5, pressed(&SKeViewerKeys::backward));
    EXPECT_TRUE(clock.isPaused());
    EXPECT_TRUE(clock.isDirty());
    clock.frame(500, {});
    EXPECT_EQ(clock.shownTime(), 0);
    EXPECT_EQ(music.calls.back(), "pause");
}

TEST(ViewerClock, ALoopWrapsWithoutPausingAndTakesTheMusicRound)
{
    FakeMusic music;
    // The music is 300 ms ahead of the scene: scene time 0 is music position 300.
    KeViewerClock clock(kLength, &music, 300);
    clock.start(0, 0, false);
    EXPECT_EQ(music.calls, (std::vector<std::string>{"set 300", "play"}));
    clock.frame(10, pressed(&SKeViewerKeys::toggleLoop));
    EXPECT_TRUE(clock.isLooping());
    // The position 2400 is scene time 2100, which wraps to 100 in a scene of 2000. The music is
    // therefore sent to 100 + 300 = 400.
    music.at = 300 + 2100; // the music ran past the scene's end
    clock.frame(2100, {});
    EXPECT_FALSE(clock.isPaused());
    EXPECT_EQ(music.calls.back(), "set 400") << "back to scene time 100";
    // The timer has gone on by 50 but the music still stands at 400, so the time shown stays 100.
    clock.frame(2150, {});
    EXPECT_EQ(clock.shownTime(), 100) << "the music drives the clock again";
}

TEST(ViewerClock, SpaceResumesAPausedMusicAndPlaysOneNeverStarted)
{
    FakeMusic music;
    KeViewerClock clock(kLength, &music, 0);
    // A paused start does not touch the music, so the first press of space has to set its position
    // and play it. Once it has been played and paused, resuming is enough.
    clock.start(0, 500, true);
    EXPECT_TRUE(music.calls.empty());
    clock.frame(100, pressed(&SKeViewerKeys::togglePause));
    EXPECT_EQ(music.calls, (std::vector<std::string>{"set 500", "play"}));
    music.at = 600;
    clock.frame(200, pressed(&SKeViewerKeys::togglePause));
    EXPECT_EQ(clock.pausedTime(), 600);
    clock.frame(300, pressed(&SKeViewerKeys::togglePause));
    EXPECT_EQ(music.calls.back(), "resume");
}

TEST(ViewerClock, AFrameRateOfZeroNeverDivides)
{
    // Without a usable rate, zero or not a number, a frame becomes time 0 and a time becomes the
    // first frame, 15 in the last line.
    EXPECT_EQ(keViewerFrameToMs(30, 0, 0.0f), 0.0);
    EXPECT_EQ(keViewerFrameToMs(30, 0, std::numeric_limits<float>::quiet_NaN()), 0.0);
    EXPECT_EQ(keViewerFrameToMs(30, 0, 30.0f), 1000.0);
    // Frames count from the scene's first one: (45 - 15) / 30 is one second, and the way back adds
    // the 15 again.
    EXPECT_EQ(keViewerFrameToMs(45, 15, 30.0f), 1000.0);
    EXPECT_EQ(keViewerMsToFrame(1000, 15, 30.0f), 45.0);
    EXPECT_EQ(keViewerMsToFrame(1000, 15, 0.0f), 15.0);
}

// The scene's music as the viewer plays it: music 1 of the engine's table.
class TableMusic final : public KeViewerMusic
{
public:
    int position() override { return keGetMusicPosition(1); }
    void setPosition(int ms) override { keSetMusicPosition(1, ms); }
    void play() override { kePlayMusic(1); }
    void pause() override { kePauseMusic(1); }
    void resume() override { keResumeMusic(1); }
};

TEST(ViewerClock, AMusicFilesPositionDrivesTheClock)
{
    KeTestEngine engine;
    ASSERT_TRUE(engine.start());
    ASSERT_EQ(keCreateMusicTable(), 0);
    ASSERT_EQ(keLoadMusic(KEST_SOURCE_DIR "/examples/music/hello.mp3", 1), 0);
    TableMusic music;
    // With an offset of 250, the music position 1250 set below is scene time 1000, while the timer
    // alone would say 10.
    KeViewerClock clock(10000, &music, 250);
    clock.start(0, 0, false);
    // Wherever the timer says the clock is, the music's position wins.
    ASSERT_EQ(keSetMusicPosition(1, 1250), 0);
    const int at = keGetMusicPosition(1);
    // The file is really playing, so the position may already have moved on; only a lower bound
    // can be checked.
    ASSERT_GE(at, 1250);
    clock.frame(10, {});
    EXPECT_GE(clock.shownTime(), 1000);
    EXPECT_LT(clock.shownTime(), 1000 + 200) << "the music ran on for a moment at most";
    // The music and its table are released while the engine, declared first, is still there.
    keDeleteMusic(1);
    keReleaseMusicTable();
}

} // namespace
