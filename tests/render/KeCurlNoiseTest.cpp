/*
 * Checks a repeating cube of vectors, held as three signed bytes per voxel, from building through
 * file storage to sampling. A table is made procedurally, from a noise volume or from raw bytes,
 * and the bytes carry no header, so its side has to follow from their number. The refused loads
 * and builds tested here leave the empty table, which has side 1 and samples zero. The sampler is
 * compared with an independent sum in double precision, and the build with differences worked out
 * by hand. Tests that touch the disk get a folder of their own.
 */
#include "render/KeCurlNoise.h"

#include "tests/KeLogCapture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <unistd.h>

namespace
{

// Reads through stream buffer iterators, which skip no whitespace and so give the bytes exactly. A
// file that cannot be opened reads as empty, so callers check the size first.
std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder name joins process id and test name, so neither parallel processes nor two tests of
// one process share files.
class CurlNoiseFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("kest-curl-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
};

TEST_F(CurlNoiseFiles, CacheRoundTripsByteForByte)
{
    KeCurlNoise built;
    ASSERT_TRUE(built.buildCurlNoiseProcedural());
    ASSERT_EQ(built.side(), 64);
    const std::string file = (dir / "curlNoise3D.cache").string();
    ASSERT_TRUE(built.saveCurlNoise(file));

    const std::vector<uint8_t> written = readFile(file);
    // The file is the bare table: 3 * 64 * 64 * 64 = 786432 bytes and no header.
    ASSERT_EQ(written.size(), 786432u);
    const auto table = built.data();
    // The table holds signed values, so it is viewed as raw bytes here; otherwise a stored -1
    // would be compared with 255.
    EXPECT_TRUE(
        std::equal(written.begin(), written.end(), reinterpret_cast<const uint8_t*>(table.data())));

    KeCurlNoise loaded;
    ASSERT_TRUE(loaded.loadCurlNoise(file));
    EXPECT_EQ(loaded.side(), 64);
    EXPECT_TRUE(std::ranges::equal(loaded.data(), built.data()));
    // Saving the loaded table under a second name shows that loading lost nothing that a save
    // writes.
    const std::string again = (dir / "again.cache").string();
    ASSERT_TRUE(loaded.saveCurlNoise(again));
    EXPECT_EQ(readFile(again), written);
    // Nothing but the two tables is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              2);
}

// One input size with the side it should give, or the message logged on refusal.
struct SizeCase
{
    size_t bytes;
    int side;            // 0: refused
    const char* message; // for a refusal
};

// A size is accepted when bytes / 3 is a cube: 81 / 3 = 27 = 3 * 3 * 3 gives side 3. 786435 / 3 =
// 262145 is one voxel more than 64 cubed, so it is refused and the message names 64. 6 / 3 = 2 is
// refused in the same way with 1, and no bytes at all with 0.
TEST(CurlNoise, TheSideFollowsFromTheSizeOrTheFileIsRefused)
{
    const SizeCase cases[] = {
        {786432, 64, nullptr},
        {3, 1, nullptr},
        {81, 3, nullptr},
        {786431, 0, "CurlNoise3D file not multiple of 3 bytes"},
        {786435, 0, "CurlNoise3D file not have W = H = D (sz=64)"},
        {6, 0, "CurlNoise3D file not have W = H = D (sz=1)"},
        {0, 0, "CurlNoise3D file not have W = H = D (sz=0)"},
    };
    for (const SizeCase& c : cases)
    {
        // A fresh capture for each case, so a message from an earlier refusal cannot satisfy a
        // later one.
        KeLogCapture log;
        KeCurlNoise noise;
        const std::vector<uint8_t> bytes(c.bytes, 7);
        EXPECT_EQ(noise.loadCurlNoiseBytes(bytes), c.side != 0) << c.bytes;
        if (c.side != 0)
        {
            EXPECT_EQ(noise.side(), c.side);
            EXPECT_EQ(noise.data()[0], 7);
        }
        else
        {
            EXPECT_TRUE(log.contains(c.message)) << c.bytes << ": " << log.text();
            EXPECT_TRUE(noise.isEmpty());
            EXPECT_EQ(noise.side(), 1);
        }
    }
}

TEST_F(CurlNoiseFiles, AMissingFileLeavesTheEmptyTable)
{
    KeLogCapture log;
    KeCurlNoise noise;
    // Filled first, to show that a failed load also discards the table that was there.
    ASSERT_TRUE(noise.buildCurlNoiseProcedural());
    EXPECT_FALSE(noise.loadCurlNoise((dir / "none.cache").string()));
    EXPECT_TRUE(log.contains("failed to open CurlNoise3D file"));
    EXPECT_TRUE(noise.isEmpty());
}

// Every sample of the empty table is zero: its side is 1, never 0.
TEST(CurlNoise, TheEmptyTableSamplesZero)
{
    KeCurlNoise noise;
    // 1e12 is far beyond what a 32-bit integer holds, so these points also cover coordinates that
    // cannot simply be cast to int.
    const irr::core::vector3df points[] = {{0, 0, 0}, {0.5f, -3.25f, 1e6f}, {-1e12f, 7, 2}};
    for (const auto& p : points)
        EXPECT_EQ(noise.sampleCurlNoise(p), irr::core::vector3df(0, 0, 0));
    ASSERT_TRUE(noise.buildCurlNoiseProcedural());
    // Releasing a filled table has to lead back to the state of a new one.
    noise.releaseCurlNoise();
    EXPECT_EQ(noise.side(), 1);
    EXPECT_EQ(noise.sampleCurlNoise({12.5f, 3, 4}), irr::core::vector3df(0, 0, 0));
}

// The sampler against the textbook weighted sum of the eight corners.
double directTrilinear(const KeCurlNoise& noise, double x, double y, double z, int component)
{
    // x runs fastest, then y, then z, with the three components of a voxel side by side, hence 3 *
    // (i + j * n + k * n * n) + component.
    const int n = noise.side();
    const auto data = noise.data();
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const double tx = x - fx, ty = y - fy, tz = z - fz;
    double sum = 0;
    for (int corner = 0; corner < 8; ++corner)
    {
        // The three bits of `corner` choose the near or far side on each axis: corner 5 is binary
        // 101, so dx = 1, dy = 0, dz = 1.
        const int dx = corner & 1, dy = (corner >> 1) & 1, dz = (corner >> 2) & 1;
        // The remainder of a negative number is not positive in C++, so n is added and the
        // remainder taken again: with n = 64, -1 stays -1, becomes 63 and remains 63.
        const auto wrapped = [n](double v) { return ((static_cast<long>(v) % n) + n) % n; };
        const long i = wrapped(fx + dx), j = wrapped(fy + dy), k = wrapped(fz + dz);
        // The eight weights add up to 1. On a lattice point the fractions are 0 and corner 0 takes
        // the whole weight.
        const double weight = (dx ? tx : 1 - tx) * (dy ? ty : 1 - ty) * (dz ? tz : 1 - tz);
        sum += weight * data[static_cast<size_t>(3 * (i + j * n + k * n * n) + component)];
    }
    return sum;
}

TEST(CurlNoise, TheSamplerIsTrilinearAndWraps)
{
    // Small fields are sampled from a float copy, larger ones from the bytes.
    for (const int side : {64, 5, KE_CURL_NOISE_WIDE_SIDE + 2})
    {
        KeCurlNoise noise;
        // Seeded with the side, so a failure comes back with the same bytes and points.
        std::mt19937 random(side);
        // Starting from a size_t keeps the whole product in that type instead of int.
        std::vector<uint8_t> bytes(size_t{3} * side * side * side);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        ASSERT_TRUE(noise.loadCurlNoiseBytes(bytes));
        // The range spans several periods of side 64 on both sides of zero, so wrapping is tested
        // for negative coordinates too.
        std::uniform_real_distribution<float> coordinate(-300.f, 300.f);
        for (int i = 0; i < 2000; ++i)
        {
            const irr::core::vector3df p(coordinate(random), coordinate(random),
                                         coordinate(random));
            const irr::core::vector3df s = noise.sampleCurlNoise(p);
            const float got[3] = {s.X, s.Y, s.Z};
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(got[c], directTrilinear(noise, p.X, p.Y, p.Z, c), 2e-3)
                    << "side " << side << " at " << p.X << ", " << p.Y << ", " << p.Z;
        }
        // A lattice point gives its voxel, also one period away.
        const auto data = noise.data();
        // With side 5 the point is (-3, 3, 9), which wraps to voxel (2, 3, 4), at byte 3 * (2 + 15
        // + 100) = 351. Whole coordinates leave no fractions, so the result can be compared
        // exactly. The side has to be above 4 for that voxel to exist.
        const irr::core::vector3df voxel = noise.sampleCurlNoise({2.f - side, 3.f, 4.f + side});
        const size_t at = static_cast<size_t>(3 * (2 + 3 * side + 4 * side * side));
        EXPECT_EQ(voxel, irr::core::vector3df(data[at], data[at + 1], data[at + 2]));
    }
}

// One bright voxel in a dark volume: its neighbours' potentials differ by
// 255 + 127 = 382 over one step, beyond what 8 bits hold.
TEST(CurlNoise, ComponentsBeyondEightBitsSaturate)
{
    SKeNoiseVolume volume;
    volume.side = 8;
    // 8 * 8 * 8 = 512 voxels, one byte each.
    volume.bytes.assign(512, 0);
    volume.bytes[0] = 255; // (0, 0, 0)
    KeCurlNoise noise;
    ASSERT_TRUE(noise.buildCurlNoiseFromVolume(volume));
    ASSERT_EQ(noise.side(), 8);
    const auto curl = [&](int x, int y, int z, int c)
    { return noise.data()[static_cast<size_t>(3 * (x + y * 8 + z * 64) + c)]; };
    // Px is 255 + 127 at the origin only. At (0, 1, 0): curl z = -(Px(0,2,0) -
    // Px(0,0,0)) = 382 -> 127; at (0, -1, 0) = (0, 7, 0) it is -382 -> -128.
    EXPECT_EQ(curl(0, 1, 0, 2), 127);
    EXPECT_EQ(curl(0, 7, 0, 2), -128);
    // At (0, 0, 1): curl y = Px(0,0,2) - Px(0,0,0) = -382 -> -128.
    EXPECT_EQ(curl(0, 0, 1, 1), -128);
    // z = 7 is z = -1 after wrapping, so the bright voxel is now the upper neighbour: Px(0,0,0) -
    // Px(0,0,-2) = 382 -> 127.
    EXPECT_EQ(curl(0, 0, 7, 1), 127);
    // Far from the voxel and its images nothing moves.
    EXPECT_EQ(curl(4, 4, 4, 0), 0);
}

TEST(CurlNoise, AVolumeThatIsNoCubeIsRefused)
{
    KeCurlNoise noise;
    SKeNoiseVolume volume;
    volume.side = 4;
    // One byte short of 4 * 4 * 4 = 64.
    volume.bytes.assign(63, 0);
    EXPECT_FALSE(noise.buildCurlNoiseFromVolume(volume));
    EXPECT_TRUE(noise.isEmpty());
    // Side 0 with no bytes does satisfy side cubed = size, so it has to be refused on its own
    // account.
    volume.side = 0;
    volume.bytes.clear();
    EXPECT_FALSE(noise.buildCurlNoiseFromVolume(volume));
}

// Gradient noise is zero on its lattice and repeats with its period, so the
// fields built from it tile with their side.
TEST(CurlNoise, TheNoiseTilesAndTheFieldsUseEveryDirection)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-20.f, 20.f);
    for (int i = 0; i < 200; ++i)
    {
        // The shifts below are 1, -2 and 3 times the period 4, so the sign and the number of
        // periods both vary.
        const float x = coordinate(random), y = coordinate(random), z = coordinate(random);
        // Shifting by whole periods rounds the fractions a little.
        EXPECT_NEAR(keTiledGradientNoise(x, y, z, 4),
                    keTiledGradientNoise(x + 4.f, y - 8.f, z + 12.f, 4), 1e-4f);
    }
    EXPECT_EQ(keTiledGradientNoise(1, 2, 3, 4), 0.f);

    const SKeNoiseVolume volume = keMakeNoiseVolume(KE_NOISE_VOLUME_SIDE);
    ASSERT_EQ(volume.bytes.size(), 64u * 64u * 64u);
    // The volume has to reach below the lowest quarter mark and above the highest, or the
    // differences taken from it would be small.
    const auto [low, high] = std::ranges::minmax(volume.bytes);
    EXPECT_LT(low, 64);
    EXPECT_GT(high, 192);

    for (const bool procedural : {true, false})
    {
        KeCurlNoise noise;
        ASSERT_TRUE(procedural ? noise.buildCurlNoiseProcedural()
                               : noise.buildCurlNoiseFromVolume(volume));
        int negative[3] = {}, positive[3] = {};
        const auto data = noise.data();
        for (size_t i = 0; i < data.size(); ++i)
        {
            // Components are interleaved, so i % 3 tells which one a byte belongs to. Zeros count
            // for neither side.
            negative[i % 3] += data[i] < 0;
            positive[i % 3] += data[i] > 0;
        }
        for (int c = 0; c < 3; ++c)
        {
            // A quarter of the 262144 voxels is 65536. Each component must exceed that in both
            // signs, so a field leaning to one direction or mostly zero fails.
            EXPECT_GT(negative[c], 64 * 64 * 64 / 4) << procedural << " component " << c;
            EXPECT_GT(positive[c], 64 * 64 * 64 / 4) << procedural << " component " << c;
        }
    }
}

} // namespace
