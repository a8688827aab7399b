// Music through the engine: the table keSetup makes, files from a mounted
// archive, and positions that are the samples the output has played.
#include "audio/KeMusic.h"

#include "app/KeSetup.h"
#include "core/KeLog.h"
#include "pack/KeFileSystem.h"
#include "tests/KeLogCapture.h"
#include "tests/pack/KeTestZip.h"
#include "tests/support/KeTestEngine.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

namespace
{

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr int kRate = 44100;
constexpr int kLengthMs = 10000;

std::string exampleMusic()
{
    std::ifstream in(KEST_EXAMPLE_MUSIC, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

SKeSettings headless()
{
    SKeSettings params;
    params.driver = EKeDriver::Null;
    params.width = 64;
    params.height = 64;
    return params;
}

// An engine set up on the null driver over an archive that holds the example
// music and a file that is no music.
class Music : public ::testing::Test
{
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        dir_ = keTestTempDir("kest-music");
        const KeZipEntries entries = {{"music/hello.mp3", exampleMusic()},
                                      {"music/notes.txt", std::string(4000, 'x')}};
        ASSERT_EQ(keMountArchiveBytes(keTestZipBytes(dir_, entries)), 0);
        ASSERT_EQ(keSetup(headless()), 0);
    }
    void TearDown() override
    {
        // The engine is shut down before the directory used to build its archive is deleted.
        // TermReleasesEveryMusic has already called keTerm by then, so a second call must do no
        // harm.
        keTerm();
        fs::remove_all(dir_);
    }

    static void wait(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }

    KeTestEngine engine_;
    fs::path dir_;
};

TEST_F(Music, FromAnArchivePlaysPausesAndReportsPlayedTime)
{
    ASSERT_EQ(keLoadMusic("music/hello.mp3", 3), 0);
    EXPECT_EQ(keMusicExist(3), 1);
    EXPECT_EQ(keGetMusicPosition(3), 0);

    ASSERT_EQ(kePlayMusic(3), 0);
    wait(300);
    const int first = keGetMusicPosition(3);
    // The bounds are wide on purpose: the output may start late, and a busy machine may sleep well
    // past 300 ms.
    EXPECT_GT(first, 100);
    EXPECT_LT(first, 2000);
    wait(200);
    const int second = keGetMusicPosition(3);
    EXPECT_GT(second, first);

    ASSERT_EQ(kePauseMusic(3), 0);
    // Read after the pause, not before, so that whatever played up to the pause is included and
    // the later comparison can be exact.
    const int paused = keGetMusicPosition(3);
    wait(150);
    EXPECT_EQ(keGetMusicPosition(3), paused);
    ASSERT_EQ(keResumeMusic(3), 0);
    wait(150);
    EXPECT_GT(keGetMusicPosition(3), paused);

    // Stopping holds the position; playing again goes on from it.
    ASSERT_EQ(keStopMusic(3), 0);
    const int stopped = keGetMusicPosition(3);
    wait(100);
    EXPECT_EQ(keGetMusicPosition(3), stopped);
    ASSERT_EQ(kePlayMusic(3), 0);
    // Equal is allowed, as no new sample need have been played yet.
    EXPECT_GE(keGetMusicPosition(3), stopped);

    ASSERT_EQ(keDeleteMusic(3), 0);
    EXPECT_EQ(keMusicExist(3), 0);
}

TEST_F(Music, PositionSetReadsBackExactly)
{
    ASSERT_EQ(keLoadMusic("music/hello.mp3", 0), 0);
    KeMusicPlayer* player = keMusicPlayer(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->lengthFrames(), int64_t(kRate) * kLengthMs / 1000);
    // Most of these times do not fall on a whole sample frame, which is where rounding could lose
    // a millisecond. The last one is the very end of the music.
    const int times[] = {0, 1, 2, 7, 33, 999, 1000, 1234, 5001, 9999, kLengthMs};
    // The first pass sets positions on music that has never played, the second on music that was
    // started and then paused.
    for (const bool paused : {false, true})
    {
        if (paused)
        {
            ASSERT_EQ(kePlayMusic(0), 0);
            ASSERT_EQ(kePauseMusic(0), 0);
        }
        for (const int ms : times)
        {
            ASSERT_EQ(keSetMusicPosition(0, ms), 0) << ms;
            EXPECT_EQ(keGetMusicPosition(0), ms) << ms << (paused ? " paused" : " stopped");
            // The first sample frame at or after the time.
            EXPECT_EQ(player->positionFrames(), (int64_t(ms) * kRate + 999) / 1000) << ms;
        }
    }
    // Frames themselves round-trip through a paused output.
    for (const int64_t frame : {int64_t(1), int64_t(44099), int64_t(123457)})
    {
        player->setPositionFrames(frame);
        EXPECT_EQ(player->positionFrames(), frame);
    }
    // A negative time is refused, while one past the end is accepted and held to the length: 60000
    // reads back as 10000.
    EXPECT_EQ(keSetMusicPosition(0, -1), -1);
    EXPECT_EQ(keSetMusicPosition(0, 60000), 0);
    EXPECT_EQ(keGetMusicPosition(0), kLengthMs);
}

TEST_F(Music, RunningMusicGoesOnFromThePositionSet)
{
    ASSERT_EQ(keLoadMusic("music/hello.mp3", 1), 0);
    ASSERT_EQ(kePlayMusic(1), 0);
    ASSERT_EQ(keSetMusicPosition(1, 5000), 0);
    const int at = keGetMusicPosition(1);
    EXPECT_GE(at, 5000);
    // The music keeps running between the two calls, so the position may be a little past 5000 but
    // not far.
    EXPECT_LT(at, 5300);
    wait(200);
    EXPECT_GT(keGetMusicPosition(1), at);

    // Played to its end, the music stays there and reports its length.
    ASSERT_EQ(keSetMusicPosition(1, 9900), 0);
    wait(500);
    EXPECT_EQ(keGetMusicPosition(1), kLengthMs);
    // Playing at the end succeeds but does not start over; only a new position does that.
    ASSERT_EQ(kePlayMusic(1), 0);
    EXPECT_EQ(keGetMusicPosition(1), kLengthMs);
    // Moved back, it plays again.
    ASSERT_EQ(keSetMusicPosition(1, 1000), 0);
    wait(200);
    EXPECT_GT(keGetMusicPosition(1), 1000);
    EXPECT_LT(keGetMusicPosition(1), 2500);
}

TEST_F(Music, VolumeReadsBackAsPercent)
{
    ASSERT_EQ(keLoadMusic("music/hello.mp3", 2), 0);
    EXPECT_EQ(keMusicVolume(2), 100);
    // Values outside 0 to 100 are accepted and clamped, so -3 reads back as 0 and 150 as 100.
    const std::pair<int, int> cases[] = {{100, 100}, {50, 50}, {0, 0}, {-3, 0}, {150, 100}};
    for (const auto& [set, read] : cases)
    {
        ASSERT_EQ(keSetMusicVolume(2, set), 0) << set;
        EXPECT_EQ(keMusicVolume(2), read) << set;
    }
}

TEST_F(Music, FailuresNameTheIdAndLeaveNoEntry)
{
    const std::string loose = KEST_EXAMPLE_MUSIC;
    // Id 49 is the highest valid one. Filling it here also sets up the duplicate case below, so
    // this load must come first.
    ASSERT_EQ(keLoadMusic(loose.c_str(), 49), 0); // a loose file beside the archive
    struct Case
    {
        const char* file;
        int id;
        const char* message;
        // The value expected through keGetLastError's out parameter: 2 for a bad id or a file that
        // cannot be loaded, -1 when the decoder refuses the contents.
        int argument;
    };
    const Case cases[] = {
        {"music/hello.mp3", 50, "invalid Music ID 50 : invalid ID 50 greater or equals than 50", 2},
        {"music/hello.mp3", -1, "invalid Music ID -1 : invalid negative ID -1", 2},
        {"music/hello.mp3", 49, "invalid Music ID 49 : id 49 already exist", 2},
        {"music/missing.mp3", 4, "LoadMusic ID 4 : Cannot load file 'music/missing.mp3'", 2},
        {"music/notes.txt", 5, "Failed to load mp3", -1},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps an earlier message from satisfying this check.
        KeLogCapture log;
        EXPECT_EQ(keLoadMusic(c.file, c.id), -1) << c.file;
        EXPECT_TRUE(log.contains(std::string("ERROR : ") + c.message)) << log.text();
        // Starts at 0, which no case expects, so a value left unwritten fails the comparison.
        int argument = 0;
        EXPECT_STREQ(keGetLastError(&argument), c.message);
        EXPECT_EQ(argument, c.argument) << c.message;
    }
    EXPECT_EQ(keMusicExist(4), 0);
    EXPECT_EQ(keMusicExist(5), 0);
    // The refused load into 49 must leave the music already there in place.
    EXPECT_EQ(keMusicExist(49), 1);

    KeLogCapture log;
    EXPECT_EQ(kePlayMusic(7), -1);
    EXPECT_EQ(keGetMusicPosition(7), -1);
    EXPECT_EQ(keMusicVolume(7), -1);
    // One line for each of the three calls above. The count must still be 3 after the delete,
    // which fails without logging.
    EXPECT_EQ(log.count("ERROR : Music ID 7 does not exist. "), 3);
    EXPECT_EQ(keDeleteMusic(7), -1);
    EXPECT_EQ(log.count("does not exist"), 3); // deleting nothing is silent
}

TEST_F(Music, TermReleasesEveryMusic)
{
    ASSERT_EQ(keLoadMusic("music/hello.mp3", 8), 0);
    ASSERT_EQ(kePlayMusic(8), 0);
    keTerm();
    EXPECT_EQ(keMusicExist(8), 0);
    KeLogCapture log;
    // Id 8 was valid before keTerm; now even that id is refused, because the table went with the
    // engine.
    EXPECT_EQ(keLoadMusic("music/hello.mp3", 8), -1);
    EXPECT_TRUE(log.contains("invalid Music ID 8"));
}

} // namespace
