/*
 * Exercises the file and folder watches against real files in a scratch folder. The tests follow
 * one cycle: create a watch under an id, write files, poll until the change shows, then re-arm or
 * reset it and check that nothing is left pending. Reports come from worker threads, so an
 * expected change is awaited with waitFor, while an expected absence is checked after a fixed
 * pause. The last tests cover stopping the threads and the errors for bad ids and paths.
 */
#include "KeWatchTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{

using namespace std::chrono_literals;

class FileWatch : public KeWatchTest
{
};

TEST_F(FileWatch, WrittenFileIsReportedOnceItsWriterClosesIt)
{
    const std::string file = write("scene.lws.ini", "first");
    // With the old time an hour back, the write below is certain to give the file a different one,
    // however coarse the file system's clock is.
    setAge(file, 3600s);
    ASSERT_EQ(keFileWatchCreate(file.c_str(), 0), 0) << log_;
    EXPECT_EQ(keFileWatchChanged(0), 0);

    // A raw descriptor lets the test choose the moment of closing, which a helper that writes and
    // closes in one step could not.
    const int writer = open(file.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "second", 6), 6);
    pause(100);
    // Written but still open: no change yet, and the file counts as locked.
    EXPECT_EQ(keFileWatchChanged(0), 0);
    EXPECT_EQ(keFileWatchWaitUnlocked(0, 30), -1);

    close(writer);
    EXPECT_TRUE(waitFor([] { return keFileWatchChanged(0) == 1; }));
    EXPECT_EQ(keFileWatchWaitUnlocked(0, 1000), 0);
    EXPECT_EQ(keFileWatchRelease(0), 0);
    // The change stays until the watch is re-armed on the new time.
    EXPECT_EQ(keFileWatchChanged(0), 1);
    EXPECT_EQ(keFileWatchRearm(0), 0);
    EXPECT_EQ(keFileWatchChanged(0), 0);
}

TEST_F(FileWatch, WaitEndsWhenTheWriterClosesWithinTheTimeout)
{
    const std::string file = write("scene.lws.ini", "first");
    ASSERT_EQ(keFileWatchCreate(file.c_str(), 0), 0);
    const int writer = open(file.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);
    std::thread closer(
        [writer]
        {
            // Keeps the file open well after the wait below has begun, but far less than its
            // timeout of 3000.
            std::this_thread::sleep_for(150ms);
            close(writer);
        });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(keFileWatchWaitUnlocked(0, 3000), 0);
    // The closer's sleep may begin slightly before the start time is taken, so the bound is 140 ms
    // and not the full 150.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 140ms);
    // Destroying a thread that was not joined would end the program. The checks above are EXPECTs,
    // which do not leave the test, so this line is reached.
    closer.join();
}

TEST_F(FileWatch, AnotherTimeIsAChangeTheSameTimeIsNot)
{
    const std::string file = write("scene.lws.ini", "newer");
    setAge(file, 60s);
    const auto kept = std::filesystem::last_write_time(file);
    ASSERT_EQ(keFileWatchCreate(file.c_str(), 0), 0);

    // An older copy put back with its own, earlier time.
    write("scene.lws.ini", "older");
    // The file was 60 seconds old and is now an hour older than that. A watch that looked only for
    // newer times would miss it.
    std::filesystem::last_write_time(file, kept - 3600s);
    EXPECT_TRUE(waitFor([] { return keFileWatchChanged(0) == 1; }));
    ASSERT_EQ(keFileWatchRearm(0), 0);

    // Saved again without any change of time: nothing to reload.
    const auto restored = std::filesystem::last_write_time(file);
    write("scene.lws.ini", "older");
    // The write itself moved the time to now. Putting the old one back leaves the file equal to
    // what the re-arm recorded.
    std::filesystem::last_write_time(file, restored);
    pause(200);
    EXPECT_EQ(keFileWatchChanged(0), 0);
}

TEST_F(FileWatch, OtherFilesOfTheFolderAreNoChange)
{
    const std::string file = write("scene.lws.ini", "scene");
    setAge(file, 60s);
    ASSERT_EQ(keFileWatchCreate(file.c_str(), 0), 0);
    // Lies in the same folder as the watched file, so it shows that events are told apart by file
    // name.
    write("other.txt", "other");
    pause(200);
    EXPECT_EQ(keFileWatchChanged(0), 0);
}

class FolderWatch : public KeWatchTest
{
};

TEST_F(FolderWatch, ListsAtMostTenWrittenFilesWithAWarningForEachMore)
{
    // Written before the watch: never listed.
    setAge(write("old.hlsl", "old"), 60s);
    write(".git/config", "hidden folder: never watched");
    ASSERT_EQ(keFolderWatchCreate(dir_.c_str(), 1), 0);
    EXPECT_EQ(keFolderWatchChanged(1), 0);

    // Eleven files qualify: these eight, sub/one, sub/deeper/two and sub/deeper/four. With a limit
    // of ten, that leaves one over and so one warning. The file in still/ is too deep and the one
    // in .git is hidden, so neither counts.
    for (int i = 0; i < 8; ++i)
        write("shader" + std::to_string(i) + ".hlsl", "new");
    write("sub/one.hlsl", "two levels down are listed");
    write("sub/deeper/two.hlsl", "");
    write("sub/deeper/still/three.hlsl", "three levels down are not");
    write("sub/deeper/four.hlsl", "");
    write(".git/index", "");
    ASSERT_TRUE(waitFor([] { return keFolderWatchChanged(1) == 1; }));
    // As the viewer does, list a while after the last write: a file written in
    // the clock tick of the listing would count again after the reset.
    pause(30);

    std::vector<std::string> changes;
    EXPECT_EQ(keGetFolderWatchChanges(1, changes), 10);
    EXPECT_EQ(count("WARN : keGetFolderWatchChanges too much changes"), 1);
    ASSERT_EQ(changes.size(), 10u);
    for (const std::string& change : changes)
    {
        // rfind from position 0 can match only at the start, so this checks that each path is a
        // full one below the watched folder.
        EXPECT_EQ(change.rfind(dir_.generic_string() + "/", 0), 0u) << change;
        EXPECT_EQ(change.find("old.hlsl"), std::string::npos);
        EXPECT_EQ(change.find(".git"), std::string::npos);
        EXPECT_EQ(change.find("three.hlsl"), std::string::npos);
    }

    // After a reset nothing is pending and nothing is listed.
    ASSERT_EQ(keFolderWatchReset(1), 0);
    EXPECT_EQ(keFolderWatchChanged(1), 0);
    EXPECT_EQ(keGetFolderWatchChanges(1, changes), 0);
    EXPECT_TRUE(changes.empty());
}

TEST_F(FolderWatch, TwelveFilesGiveTwoWarnings)
{
    ASSERT_EQ(keFolderWatchCreate(dir_.c_str(), 0), 0);
    // Twelve files against the limit of ten leave two over, and each of them gives its own
    // warning.
    for (int i = 0; i < 12; ++i)
        write("f" + std::to_string(i) + ".hlsl", "x");
    ASSERT_TRUE(waitFor([] { return keFolderWatchChanged(0) == 1; }));
    std::vector<std::string> changes;
    EXPECT_EQ(keGetFolderWatchChanges(0, changes), 10);
    EXPECT_EQ(count("WARN : keGetFolderWatchChanges too much changes"), 2);
}

TEST_F(FolderWatch, SubFolderMadeLaterIsWatched)
{
    ASSERT_EQ(keFolderWatchCreate(dir_.c_str(), 0), 0);
    std::filesystem::create_directories(dir_ / "later");
    ASSERT_TRUE(waitFor([] { return keFolderWatchChanged(0) == 1; }));
    // Making the folder was a change in itself. It is cleared here so that the next wait can end
    // only because of the file.
    ASSERT_EQ(keFolderWatchReset(0), 0);
    // Separates the reset from the write, so that the new file's time is clearly later than the
    // reset.
    pause(20);
    const std::string file = write("later/new.hlsl", "x");
    ASSERT_TRUE(waitFor([] { return keFolderWatchChanged(0) == 1; }));
    std::vector<std::string> changes;
    EXPECT_EQ(keGetFolderWatchChanges(0, changes), 1);
    EXPECT_EQ(changes, std::vector<std::string>{file});
}

TEST_F(FolderWatch, FileWrittenWhileTheListWasWorkedOnIsNotLost)
{
    ASSERT_EQ(keFolderWatchCreate(dir_.c_str(), 0), 0);
    write("first.hlsl", "x");
    ASSERT_TRUE(waitFor([] { return keFolderWatchChanged(0) == 1; }));
    pause(30); // listed a clock tick after the write, as the viewer does
    std::vector<std::string> changes;
    EXPECT_EQ(keGetFolderWatchChanges(0, changes), 1);
    pause(20);
    const std::string second = write("second.hlsl", "written during the rebuild");
    pause(50);
    // The second file was written after the listing but before this reset. The reset may therefore
    // clear only what the listing covered, and the second file must still be pending afterwards.
    ASSERT_EQ(keFolderWatchReset(0), 0);
    EXPECT_EQ(keFolderWatchChanged(0), 1);
    EXPECT_EQ(keGetFolderWatchChanges(0, changes), 1);
    EXPECT_EQ(changes, std::vector<std::string>{second});
}

TEST_F(KeWatchTest, WatchThreadsStopAndJoinWhenWatchesGo)
{
    const std::string file = write("a.txt", "a");
    for (int round = 0; round < 20; ++round)
    {
        // The ids cycle at different lengths, so round 7 uses file id 1 and folder id 2. Ids come
        // round again, which also shows that a deleted one can be created anew.
        ASSERT_EQ(keFileWatchCreate(file.c_str(), round % 3), 0);
        ASSERT_EQ(keFolderWatchCreate(dir_.c_str(), round % 5), 0);
        write("a.txt", std::to_string(round)); // wakes both threads
        EXPECT_EQ(keFileWatchDelete(round % 3), 0);
        EXPECT_EQ(keFolderWatchDelete(round % 5), 0);
    }
    // Watches still running when their tables go.
    for (int id = 0; id < 10; ++id)
    {
        ASSERT_EQ(keFileWatchCreate(file.c_str(), id), 0);
        ASSERT_EQ(keFolderWatchCreate(dir_.c_str(), id), 0);
    }
    write("a.txt", "last");
    // Ends twenty running watches at once. TearDown calls release again, so a second call on
    // emptied tables has to work too.
    watches_.release();
    EXPECT_EQ(keFolderWatchExists(0), false);
}

TEST_F(KeWatchTest, FailuresNameTheIdAndLeaveNoEntry)
{
    const std::string file = write("a.txt", "a");
    const std::string missing = path("missing/folder");
    struct Case
    {
        // The message is compared as a prefix of the last error, so a case may leave out the end
        // of the text.
        std::function<int()> call;
        std::string message;
        int argument;
    };
    // The order of the cases matters. The two last messages end with an earlier failure of the
    // same table: id 100 from the first case for files, and the negative id from the second for
    // folders.
    const Case cases[] = {
        {[&] { return keFileWatchCreate(file.c_str(), 100); },
         "invalid FileWatch ID 100 : invalid ID 100 greater or equals than 100", 2},
        {[&] { return keFolderWatchCreate(dir_.c_str(), -1); },
         "invalid FolderWatch ID -1 : invalid negative ID -1", 2},
        {[&] { return keFolderWatchCreate(missing.c_str(), 3); },
         "Cannot create change notification handle (" + missing +
             "): No such file or directory (2)",
         -1},
        {[&] { return keFileWatchCreate(path("missing/file.txt").c_str(), 4); },
         "Cannot create change notification handle (" + path("missing") +
             "): No such file or directory (2)",
         -1},
        // The table's last failure follows, whatever it was.
        {[] { return keFileWatchRearm(5); }, "FileWatch ID 5 does not exist. invalid ID 100", 1},
        {[] { return keFolderWatchReset(5); }, "FolderWatch ID 5 does not exist. invalid negative",
         1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.call(), -1) << c.message;
        int argument = 0;
        EXPECT_EQ(std::string(keGetLastError(&argument)).rfind(c.message, 0), 0u) << c.message;
        EXPECT_EQ(argument, c.argument) << c.message;
        EXPECT_NE(log_.find("ERROR : " + c.message), std::string::npos) << log_;
    }
    EXPECT_FALSE(keFolderWatchExists(3));
    // The create with id 4 failed above, so there is nothing to delete and the call fails.
    EXPECT_EQ(keFileWatchDelete(4), -1);
    // Asking about an id that was never created answers "no change", not an error.
    EXPECT_EQ(keFileWatchChanged(9), 0);
    EXPECT_EQ(keFolderWatchChanged(9), 0);
}

} // namespace
