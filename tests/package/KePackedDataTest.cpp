// Packed data as the player meets it: scrambling, the trailer of an
// executable, archives that try to climb out of their root or unpack past the
// limits, and the files beside the program and in the extraction folder that
// someone else may have placed.
#include "pack/KeZipReader.h"
#include "pack/KeScramble.h"
#include "platform/KeExePayload.h"
#include "platform/KeSafeFiles.h"
#include "tests/pack/KeTestZip.h"
#include "tests/package/KePackageTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Lengths on both sides of a multiple of four show where scrambling stops: the tail of one to
// three bytes that fills no whole word is left as it was.
TEST(Scramble, WholeWordsOnlyAndTwiceRestores)
{
    for (const size_t length : {0u, 1u, 3u, 4u, 7u, 8u, 63u, 64u, 65u, 1001u})
    {
        std::vector<uint8_t> original(length);
        for (size_t i = 0; i < length; ++i)
            original[i] = static_cast<uint8_t>(i * 37 + 11);
        std::vector<uint8_t> buffer = original;
        // The return value counts words, not bytes: 7 bytes give 1, and 1001 bytes give 250.
        EXPECT_EQ(keScramble(buffer.data(), buffer.size()), length / 4) << length;
        for (size_t i = 0; i < length; ++i)
        {
            // The key is applied from its low byte up, so byte i is XORed with key byte i % 4.
            // With length 65, bytes 0 to 63 change and byte 64 does not.
            const uint8_t key = static_cast<uint8_t>(keScrambleKey() >> (8 * (i % 4)));
            EXPECT_EQ(buffer[i], i < length / 4 * 4 ? original[i] ^ key : original[i])
                << "length " << length << " byte " << i;
        }
        // XOR with the same key undoes itself, so one function both scrambles and restores.
        keScramble(buffer.data(), buffer.size());
        EXPECT_EQ(buffer, original) << length;
    }
}

// Gives each test its own temporary folder, which is removed afterwards with whatever the test
// left in it.
class PackedData : public testing::Test
{
protected:
    void SetUp() override { root = keTestTempDir("kest-packed"); }
    void TearDown() override { fs::remove_all(root); }

    // Puts the same bytes through the standalone check and through the reader, since both must
    // refuse them. Both write to one string, so the text returned is what it holds after the
    // reader's attempt.
    std::string refusal(const std::vector<uint8_t>& bytes, const SKeZipLimits& limits = {})
    {
        std::string error;
        EXPECT_FALSE(keCheckZipArchive(bytes, limits, error));
        EXPECT_FALSE(KeZipReader::open(bytes, limits, error));
        return error;
    }

    fs::path root;
};

TEST_F(PackedData, HostileArchivesAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const auto good = keTestZipBytes(root, {{"a.txt", "hello"}, {"dir/b.txt", "world"}});
    auto cutShort = good;
    cutShort.resize(good.size() / 2);
    auto flipped = good;
    // The end record fills the last 22 bytes of a zip without a comment, so 30 bytes from the end
    // is 8 bytes before that record.
    flipped[good.size() - 30] ^= 0xff; // inside the central directory
    // Names that differ only in case count as the same name. The two oversized rows differ in what
    // they declare: five entries of 2^30 bytes claim 5 GiB together, while the single entry claims
    // one byte more than 2^30.
    const Case cases[] = {
        {"climbs out", keTestZipBytes(root, {{"../x", "1"}}), "leaves the archive's root"},
        {"climbs out deeper", keTestZipBytes(root, {{"a/../../x", "1"}}),
         "leaves the archive's root"},
        {"absolute", keTestZipBytes(root, {{"/etc/x", "1"}}), "leaves the archive's root"},
        {"drive", keTestZipBytes(root, {{"C:x", "1"}}), "leaves the archive's root"},
        {"backslash", keTestZipBytes(root, {{"..\\x", "1"}}), "leaves the archive's root"},
        {"same name twice", keTestZipBytes(root, {{"A.txt", "1"}, {"a.txt", "2"}}), "named twice"},
        {"bomb", keTestZipBomb(root, 5, uint64_t{1} << 30), "more than the limit"},
        {"entry too large", keTestZipBomb(root, 1, (uint64_t{1} << 30) + 1), "more than the limit"},
        {"cut short", cutShort, ""},
        {"flipped directory", flipped, ""},
        {"not a zip", std::vector<uint8_t>(100, 0x41), "not a readable zip archive"},
        {"empty", {}, "not a readable zip archive"},
    };
    for (const Case& c : cases)
    {
        const std::string error = refusal(c.bytes);
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        // A refusal must come with some text, whatever reason the row asks for.
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// Unlike the patched archives, this one has honest headers and really unpacks to 4 MiB. The limits
// are moved one at a time, so that each of them is seen to refuse it.
TEST_F(PackedData, RealBombIsRefusedByItsDeclaredSize)
{
    const std::string zeros(4 << 20, '\0'); // deflates to a few kilobytes
    const auto bytes = keTestZipBytes(root, {{"zeros.bin", zeros}});
    ASSERT_LT(bytes.size(), 64u << 10);
    SKeZipLimits small;
    // 4 MiB against 1 MiB for one entry: the entry limit refuses.
    small.maxEntrySize = 1 << 20;
    EXPECT_NE(refusal(bytes, small).find("more than the limit"), std::string::npos);
    // The entry now fits in 8 MiB, so the refusal has to come from the 2 MiB total.
    small.maxEntrySize = 8 << 20;
    small.maxTotalSize = 2 << 20;
    EXPECT_NE(refusal(bytes, small).find("more than the limit"), std::string::npos);
    // With both limits at 8 MiB the same bytes open and unpack in full, which shows that the
    // limits caused the refusals above.
    small.maxTotalSize = 8 << 20;
    std::string error;
    auto reader = KeZipReader::open(bytes, small, error);
    ASSERT_TRUE(reader) << error;
    const auto back = reader->read(0, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->size(), zeros.size());
}

TEST_F(PackedData, GoodArchiveReadsBackAndCatchesADamagedEntry)
{
    const std::string text(5000, 'k');
    auto bytes = keTestZipBytes(root, {{"dir/", ""}, {"dir/k.txt", text}});
    std::string error;
    {
        // This reader is gone at the end of the block, before bytes is changed for the second
        // half.
        auto reader = KeZipReader::open(bytes, {}, error);
        ASSERT_TRUE(reader) << error;
        ASSERT_EQ(reader->entries().size(), 2u);
        EXPECT_TRUE(reader->entries()[0].isDirectory);
        const auto back = reader->read(1, error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(std::string(back->begin(), back->end()), text);
    }
    // A byte of the compressed data: the headers still agree, the CRC does not.
    bytes[keTestEntryDataOffset(bytes, 1) + 3] ^= 0x55;
    // Opening still succeeds, because damage inside an entry's data comes to light when that entry
    // is read. A caller therefore has to check read() as well as open().
    auto reader = KeZipReader::open(bytes, {}, error);
    ASSERT_TRUE(reader) << error;
    EXPECT_FALSE(reader->read(1, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(PackedData, TrailerProblemsAreToldApartFromNoTrailer)
{
    const fs::path exe = root / "exe";
    const std::vector<uint8_t> image(200, 0x90);
    const std::vector<uint8_t> payload(100, 0x33);
    // Rebuilds the program from scratch and returns the finished file: 200 bytes of image, 100
    // bytes of payload, then the trailer. The damage offsets below count on this layout.
    auto make = [&]
    {
        keTestWriteBytes(exe, image);
        std::string error;
        EXPECT_TRUE(keAppendExePayload(exe.string(), payload, &error)) << error;
        return keTestReadBytes(exe);
    };
    // Nothing has been written at this path yet, so a file that does not exist also counts as
    // Absent.
    EXPECT_EQ(keProbeExePayload(exe.string()).state, EKePayloadState::Absent);
    const auto packed = make();
    EXPECT_EQ(keProbeExePayload(exe.string()).state, EKePayloadState::Present);
    EXPECT_EQ(keProbeExePayload(exe.string()).location.kind, KE_PAYLOAD_DATA);

    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* problem;
    };
    // The length starts 8 bytes into the trailer, low byte first. Setting its fifth byte to 0x7f
    // claims over 500 GB, which cannot fit in the file. Changing its low byte from 100 to 99 is
    // plausible as a length, so the checksum has to catch it. The kind is the last byte of the
    // file.
    const Case cases[] = {
        {"truncated trailer", [](auto& b) { b.resize(b.size() - 5); }, "cut short"},
        {"stray bytes after", [](auto& b) { b.push_back(0); }, "cut short"},
        {"wrong length", [](auto& b) { b[b.size() - KE_PAYLOAD_TRAILER_SIZE + 8 + 4] = 0x7f; },
         "length"},
        {"unknown kind", [](auto& b) { b[b.size() - 1] = 0x12; }, "unknown kind"},
        {"flipped payload byte", [&](auto& b) { b[image.size() + 10] ^= 1; }, "checksum"},
        {"length too short", [](auto& b) { b[b.size() - KE_PAYLOAD_TRAILER_SIZE + 8] = 99; },
         "checksum"},
    };
    for (const Case& c : cases)
    {
        auto bytes = packed;
        c.damage(bytes);
        keTestWriteBytes(exe, bytes);
        std::vector<uint8_t> back;
        std::string error;
        EXPECT_FALSE(keReadExePayload(exe.string(), back, &error)) << c.what;
        EXPECT_NE(error.find(c.problem), std::string::npos) << c.what << ": " << error;
        // Damage must not look like a plain program without packed data, or the player would carry
        // on as if nothing had been packed.
        EXPECT_NE(keProbeExePayload(exe.string()).state, EKePayloadState::Absent) << c.what;
        // A failed read hands out no partial payload.
        EXPECT_TRUE(back.empty());
    }
}

TEST_F(PackedData, OnlyFilesOfTheUserThatOthersCannotWriteAreTrusted)
{
    const fs::path file = root / "kest.dat";
    keTestWriteBytes(file, {1, 2, 3});
    // The mode is set outright, because the one a new file gets depends on the umask of whoever
    // runs the test.
    fs::permissions(file,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read,
                    fs::perm_options::replace);
    std::string error;
    ASSERT_TRUE(keReadOwnFile(file.string(), 100, error)) << error;
    EXPECT_TRUE(keCheckOwnFile(file.string(), error));

    // Write permission for others is the one thing that changes, so it alone explains the refusal.
    fs::permissions(file, fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(keReadOwnFile(file.string(), 100, error));
    EXPECT_NE(error.find("written by other users"), std::string::npos) << error;
    EXPECT_FALSE(keCheckOwnFile(file.string(), error));
    fs::permissions(file, fs::perms::others_write, fs::perm_options::remove);

    // Giving a file to another user needs root, so the ownership check is left out for ordinary
    // users.
    if (geteuid() == 0)
    {
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(keReadOwnFile(file.string(), 100, error));
        EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
    }
    EXPECT_FALSE(keReadOwnFile((root / "missing.dat").string(), 100, error));
}

TEST_F(PackedData, ExtractionFolderNeverFollowsPlantedLinks)
{
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    const fs::path work = root / "work";
    fs::create_directories(work);
    // openInCurrent works from the current folder, which belongs to the whole process. It is saved
    // here and put back at the end, before TearDown removes the folder the test stands in.
    const fs::path previous = fs::current_path();
    fs::current_path(work);
    std::string error;

    // A link in place of the extraction folder itself.
    fs::create_directory_symlink(outside, work / "ExeExtract");
    EXPECT_FALSE(KeSafeDir::openInCurrent("ExeExtract", error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    // fs::remove deletes the link itself and leaves the folder it points to.
    fs::remove(work / "ExeExtract");

    auto dir = KeSafeDir::openInCurrent("ExeExtract", error);
    ASSERT_TRUE(dir) << error;
    // A link in place of a sub-folder.
    fs::create_directory_symlink(outside, work / "ExeExtract" / "Images");
    EXPECT_FALSE(dir->openChild("Images", error));
    auto objects = dir->openChild("Objects", error);
    ASSERT_TRUE(objects) << error;
    // A link in place of a file: replaced, the file it points at untouched.
    keTestWriteBytes(outside / "victim", {'v'});
    fs::create_symlink(outside / "victim", work / "ExeExtract" / "Objects" / "a.lwo");
    const std::vector<uint8_t> content{'n', 'e', 'w'};
    ASSERT_TRUE(objects->writeFile("a.lwo", content, error)) << error;
    EXPECT_FALSE(fs::is_symlink(work / "ExeExtract" / "Objects" / "a.lwo"));
    EXPECT_EQ(keTestReadBytes(work / "ExeExtract" / "Objects" / "a.lwo"), content);
    EXPECT_EQ(keTestReadBytes(outside / "victim"), std::vector<uint8_t>{'v'});
    // A file name must be a single plain component. Dot names and names with a slash could lead
    // out of the folder that the object stands for.
    for (const char* bad : {"", ".", "..", "../x", "a/b"})
        EXPECT_FALSE(objects->writeFile(bad, content, error)) << bad;
    fs::current_path(previous);
}

TEST_F(PackedData, WildcardListingStaysInOneFolder)
{
    keTestWriteBytes(root / "a.png", {1});
    keTestWriteBytes(root / "b.PNG", {1});
    keTestWriteBytes(root / "c.png.txt", {1});
    fs::create_directories(root / "d.png");
    keTestWriteBytes(root / "d.png" / "e.png", {1});
    // The pattern is case-sensitive and must cover the whole name, so b.PNG and c.png.txt do not
    // match. The folder d.png is passed over although its name fits, and e.png inside it is not
    // looked for.
    const auto names = keListMatchingFiles(root.string(), "*.png");
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, std::vector<std::string>{"a.png"});
    // Three are the regular files directly in root; the folder is not counted.
    EXPECT_EQ(keListMatchingFiles(root.string(), "")->size(), 3u);
    // A folder that cannot be listed gives no list at all, which callers can tell from an empty
    // one.
    EXPECT_FALSE(keListMatchingFiles((root / "none").string(), "*"));
}

} // namespace
