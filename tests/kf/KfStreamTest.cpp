/*
 * Checks how KF files are found and opened: directly from disk by default, or through path, open
 * and directory hooks set on an engine. A load first resolves the path, then opens the result,
 * then parses what the stream delivers. The fixture owns a KeTestEngine for the hook tests, while
 * one test runs without the fixture to show that a path hook is then not kept.
 */
#include "kf/KfStream.h"

#include "KfTestSupport.h"
#include "kf/KfDocument.h"
#include "tests/support/KeTestEngine.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace
{

// A stream over a string, standing in for an archive's file system.
class MemoryStream final : public KfStream
{
public:
    explicit MemoryStream(std::string data) : data_(std::move(data)) {}

    // Follows fseek: 0 on success, -1 on failure with the position unchanged. An unknown origin
    // becomes base -1, so one check refuses it together with negative targets; positions past the
    // end are allowed.
    int seek(long offset, int origin) override
    {
        const long base = origin == KF_SEEK_SET   ? 0
                          : origin == KF_SEEK_CUR ? pos_
                          : origin == KF_SEEK_END ? static_cast<long>(data_.size())
                                                  : -1;
        if (base < 0 || base + offset < 0)
            return -1;
        pos_ = base + offset;
        return 0;
    }
    size_t read(void* buffer, size_t size, size_t count) override
    {
        const size_t left =
            pos_ < static_cast<long>(data_.size()) ? data_.size() - static_cast<size_t>(pos_) : 0;
        // Whole items only, as with fread: with 10 bytes left, size 4 and count 5 give 2 items and
        // advance by 8. A size of 0 must not reach the division.
        const size_t items = size ? std::min(count, left / size) : 0;
        std::memcpy(buffer, data_.data() + pos_, items * size);
        pos_ += static_cast<long>(items * size);
        return items;
    }
    // The cast to unsigned char keeps a byte 0xff at 255, apart from the -1 that marks the end.
    int getChar() override
    {
        return pos_ < static_cast<long>(data_.size())
                   ? static_cast<unsigned char>(data_[static_cast<size_t>(pos_++)])
                   : -1;
    }
    char* readLine(char*, int) override { return nullptr; }
    long tell() override { return pos_; }

private:
    std::string data_;
    long pos_ = 0;
};

class KfStreamTest : public ::testing::Test
{
protected:
    // Its hooks are the ones set below; they go with it.
    KeTestEngine engine;

    std::filesystem::path writeFile(const char* name, std::string_view text)
    {
        auto path = std::filesystem::path(KEST_BINARY_DIR) / "tests" / "kf" / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned. Binary mode keeps each newline one byte, which the seek test
        // counts on.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(KfStreamTest, PlainFilesLoadByDefault)
{
    const auto path = writeFile("plain.kf", "frameStart I4 7\n");
    auto doc = kfLoadFile(path.c_str());
    ASSERT_TRUE(doc);
    EXPECT_EQ(kfInt(kfFind(doc->root, "frameStart")), 7);
}

TEST_F(KfStreamTest, MissingOrEmptyFilesFailWithoutALogLine)
{
    const auto empty = writeFile("empty.kf", "");
    KeLogCapture log;
    EXPECT_FALSE(kfLoadFile(empty.c_str()));
    EXPECT_FALSE(kfLoadFile("/nonexistent/kest/file.kf"));
    EXPECT_FALSE(kfLoadFile(nullptr));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(KfStreamTest, HooksResolveThenOpenThroughTheEngineFileSystem)
{
    // Only the address matters: it shows that the open hook gets back the pointer it was
    // registered with.
    int user = 0;
    std::string opened;
    KfPathHooks paths;
    paths.resolve = [](const char* path) { return std::string("archive/") + path; };
    kfSetPathHook(paths);
    kfSetOpenHook(&user,
                  [&](const char* path, const char* mode, void* data) -> KfStreamPtr
                  {
                      opened = path;
                      EXPECT_STREQ(mode, "rb");
                      EXPECT_EQ(data, &user);
                      return std::make_unique<MemoryStream>("x FP 2.5 # in memory\n");
                  });
    auto doc = kfLoadFile("scene.lws.ini");
    ASSERT_TRUE(doc);
    EXPECT_EQ(opened, "archive/scene.lws.ini");
    EXPECT_EQ(kfFloat(kfFind(doc->root, "x")), 2.5f);

    // The open hook refers to locals of this test, so it is removed before they go; the same name
    // is then looked for on disk and not found.
    kfResetHooks();
    EXPECT_FALSE(kfGetPathHooks().resolve);
    EXPECT_FALSE(kfLoadFile("scene.lws.ini"));
}

TEST_F(KfStreamTest, PlainStreamRefusesAnUnknownOrigin)
{
    const auto path = writeFile("seek.kf", "abc\ndef\n");
    auto stream = kfOpenPlainFile(path.c_str(), "rb");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->seek(0, 7), -1);
    EXPECT_EQ(stream->seek(0, KF_SEEK_END), 0);
    EXPECT_EQ(stream->tell(), 8);
    EXPECT_EQ(stream->seek(4, KF_SEEK_SET), 0);
    // Position 4 is just past abc and its newline. getChar moves on by one, so the line read next
    // starts at e.
    EXPECT_EQ(stream->getChar(), 'd');
    char line[8];
    ASSERT_TRUE(stream->readLine(line, sizeof line));
    EXPECT_STREQ(line, "ef\n");
}

TEST(KfHooksWithoutAnEngine, FilesArePlainAndHooksAreNotKept)
{
    KfPathHooks paths;
    paths.resolve = [](const char*) { return std::string("elsewhere"); };
    kfSetPathHook(paths);
    EXPECT_FALSE(kfGetPathHooks().resolve);
    EXPECT_FALSE(kfOpen("/nonexistent/file.kf", "rb"));
}

TEST_F(KfStreamTest, WorkingDirectoryServicesAreKeptUntilReset)
{
    std::string dir;
    kfSetDirHooks({.setDir =
                       [&](const char* d)
                   {
                       dir = d;
                       return true;
                   },
                   .getDir = [&] { return dir; }});
    ASSERT_TRUE(kfGetDirHooks().setDir("data/scene1"));
    EXPECT_EQ(kfGetDirHooks().getDir(), "data/scene1");
    kfResetHooks();
    EXPECT_FALSE(kfGetDirHooks().getDir);
}

} // namespace
