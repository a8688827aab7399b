// kest-mdd's commands in process: MDD → kmdd → MDD round trips, the info
// listing, and malformed input refused with exit status 1.
#include "tools/kest-mdd/KeMddTool.h"

#include "tests/deform/KeDeformTestFiles.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace
{
// Runs the tool's commands by function call, with files in a temporary folder. out and err hold
// the text of the latest run only, so a test has to check them before it runs the next command.
class MddToolTest : public ::testing::Test
{
protected:
    int run(std::vector<std::string> args)
    {
        out.clear();
        err.clear();
        // The views point into the strings of args. It is taken by value and so lives until the
        // call returns.
        const std::vector<std::string_view> views(args.begin(), args.end());
        return keMddToolRun(views, out, err);
    }

    // Reads a whole file as bytes. A file that cannot be opened gives an empty vector, not an
    // error, so a caller sees it through a size or a failed parse.
    std::vector<uint8_t> read(const std::string& name)
    {
        std::ifstream in(folder.path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Writes a generated cloth animation as an MDD file, the uncompressed input that the encode
    // command takes.
    void writeCloth(const std::string& name, uint32_t frames, uint32_t points)
    {
        const KeMddFrames cloth = keClothFrames(frames, points);
        folder.write(name, keWriteMdd({cloth.frames, cloth.points, cloth.times, cloth.positions}));
    }

    KeDeformTestFolder folder;
    std::string out;
    std::string err;
};

TEST_F(MddToolTest, EncodeThenDecodeGivesTheFramesBackWithinHalfAStep)
{
    writeCloth("in.mdd", 60, 400);
    ASSERT_EQ(run({"encode", folder.path("in.mdd"), folder.path("c.kmdd"), "--step", "0.5"}), 0)
        << err;
    ASSERT_EQ(run({"decode", folder.path("c.kmdd"), folder.path("out.mdd")}), 0) << err;
    SKeMddFile before, after;
    std::string error;
    ASSERT_TRUE(keReadMdd(read("in.mdd"), before, error)) << error;
    ASSERT_TRUE(keReadMdd(read("out.mdd"), after, error)) << error;
    EXPECT_EQ(after.frames, 60u);
    EXPECT_EQ(after.points, 400u);
    // Times must come back exactly; only positions may lose precision.
    EXPECT_EQ(after.times, before.times);
    ASSERT_EQ(after.positions.size(), before.positions.size());
    // The largest error over all coordinates is what counts, since the promise is a bound for each
    // one and not an average.
    float worst = 0;
    for (size_t i = 0; i < before.positions.size(); ++i)
        worst = std::max(worst, std::fabs(after.positions[i] - before.positions[i]));
    // Rounding to the nearest multiple of the residual unit is off by half a unit at most. The 0.1
    // percent and the 1e-6 leave room for float arithmetic.
    EXPECT_LE(worst, 0.5f * keKmddUnit(0.5f) * 1.001f + 1e-6f);
    // 60 frames of 400 points take 60 × 400 × 12 = 288000 bytes of positions in the MDD file, so
    // the cache has to stay below about 144 kB.
    EXPECT_LT(read("c.kmdd").size(), read("in.mdd").size() / 2);
}

TEST_F(MddToolTest, InfoListsTheHeaderAndEachFramesCodings)
{
    writeCloth("in.mdd", 30, 50);
    ASSERT_EQ(run({"encode", folder.path("in.mdd"), folder.path("c.kmdd")}), 0) << err;
    ASSERT_EQ(run({"info", folder.path("c.kmdd")}), 0) << err;
    // No --step was given, so this line also pins the default step of 0.1.
    EXPECT_NE(out.find("frames 30\npoints 50\nstep 0.1 (residual unit 0.0001)\n"),
              std::string::npos)
        << out;
    // The rest pose is stored raw: 50 points of 4 bytes are 200 for each axis.
    EXPECT_NE(out.find("\n-1 rest - 290 1 raw/200 raw/200 raw/200\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n0 0 "), std::string::npos) << out;
    // Frame 25 starts a new chain; frame 1 is predicted.
    EXPECT_NE(out.find("\n25 1 "), std::string::npos) << out;
    // The cloth's frames are 0.04 apart, which puts frame 1 at 0.04 and frame 25 at 1.
    const size_t frame1 = out.find("\n1 0.04 ");
    ASSERT_NE(frame1, std::string::npos) << out;
    // The text matched above is 8 characters long, so the search begins in the third column and
    // the comparison reads the fourth, which has to be 0 for a predicted frame.
    EXPECT_EQ(out.compare(out.find(' ', frame1 + 8) + 1, 2, "0 "), 0) << out;
}

TEST_F(MddToolTest, MalformedInputIsRefusedWithAReason)
{
    writeCloth("in.mdd", 4, 10);
    ASSERT_EQ(run({"encode", folder.path("in.mdd"), folder.path("c.kmdd")}), 0) << err;
    // One byte less leaves the last coordinate incomplete although the header is intact.
    std::vector<uint8_t> shortMdd = read("in.mdd");
    shortMdd.pop_back();
    folder.write("short.mdd", shortMdd);
    // An MDD header is two big-endian counts, frames and then points: here no frames and one
    // point.
    folder.write("empty.mdd", {0, 0, 0, 0, 0, 0, 0, 1});
    // Both counts are the largest signed 32-bit value with no data behind them. Their product does
    // not fit in 32 bits, so a size check done in 32 bits could wrap.
    folder.write("huge.mdd", {0x7f, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff});
    std::vector<uint8_t> cut = read("c.kmdd");
    cut.resize(cut.size() - 3);
    folder.write("cut.kmdd", cut);
    struct Case
    {
        std::vector<std::string> args;
        const char* message;
    };
    // The files themselves are valid in several rows and only the use is wrong: an MDD file given
    // to decode, a kmdd file given to encode. The last row has good input and fails on the output
    // path alone.
    const std::vector<Case> cases = {
        {{}, "usage: kest-mdd"},
        {{"squash", "a", "b"}, "usage: kest-mdd"},
        {{"decode", folder.path("none.kmdd"), folder.path("o.mdd")}, "cannot open"},
        {{"decode", folder.path("in.mdd"), folder.path("o.mdd")}, "not a valid kmdd file"},
        {{"decode", folder.path("cut.kmdd"), folder.path("o.mdd")}, "not a valid kmdd file"},
        {{"info", folder.path("cut.kmdd")}, "not a valid kmdd file"},
        {{"encode", folder.path("short.mdd"), folder.path("o.kmdd")}, "not a valid MDD file"},
        {{"encode", folder.path("empty.mdd"), folder.path("o.kmdd")}, "no frames"},
        {{"encode", folder.path("huge.mdd"), folder.path("o.kmdd")}, "not a valid MDD file"},
        {{"encode", folder.path("c.kmdd"), folder.path("o.kmdd")}, "not a valid MDD file"},
        {{"encode", folder.path("in.mdd"), folder.path("o.kmdd"), "--step", "0"}, "--step"},
        {{"encode", folder.path("in.mdd"), folder.path("o.kmdd"), "--step", "x"}, "--step"},
        {{"encode", folder.path("in.mdd"), folder.path("no/such/dir/o.kmdd")}, "cannot write"},
    };
    for (const Case& c : cases)
    {
        // run clears err first, so the message looked for below comes from this case.
        EXPECT_EQ(run(c.args), 1) << c.message;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}
} // namespace
