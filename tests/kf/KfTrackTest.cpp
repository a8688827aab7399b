/*
 * Holds the indexed and quick paths over run-length float tracks to slower ones that must agree
 * with them. Random word streams are checked for their shape, indexed into storage the caller owns
 * and read through a KfTrack, then compared with reads that take only the raw words. The same
 * generator, with damage added, compares the adding path with the separate check and index steps.
 * Fixed tracks cover the frame count and its upper limit.
 */
#include "kf/KfTrack.h"

#include "KfTestSupport.h"
#include "kf/KfDocument.h"
#include "kf/KfSample.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace
{

// Random mixed tracks, empty groups included.
std::vector<uint32_t> randomTrack(std::mt19937& rng, int groups)
{
    std::vector<uint32_t> words;
    std::uniform_int_distribution<uint32_t> length(0, 6);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    for (int g = 0; g < groups; ++g)
    {
        const uint32_t n = length(rng);
        if (rng() % 2)
        {
            // A RUN group takes three words whatever its count, while a DAT group takes two plus
            // one for each frame.
            words.insert(words.end(), {KF_TRACK_RUN, n, std::bit_cast<uint32_t>(value(rng))});
            continue;
        }
        words.insert(words.end(), {KF_TRACK_DAT, n});
        for (uint32_t i = 0; i < n; ++i)
            words.push_back(std::bit_cast<uint32_t>(value(rng)));
    }
    return words;
}

// The caller owns storage because the view is built on a pointer into it, so it must live as long
// as the track is read. The checks use EXPECT because ASSERT cannot be used in a function that
// returns a value.
KfTrack indexed(const std::vector<uint32_t>& words, std::vector<uint32_t>& storage)
{
    KfTrackShape shape;
    std::string error;
    EXPECT_TRUE(kfCheckTrack(words, shape, error)) << error;
    storage.assign(kfTrackIndexSize(shape), 0);
    kfIndexTrack(words, shape, storage);
    return kfTrackView(words, shape, storage.data());
}

// The reference: every frame found by walking the groups from the start.
float lerpByWalk(const std::vector<uint32_t>& words, uint32_t frames, float t)
{
    // With no frames, frames - 1 below would wrap to the largest uint32_t.
    if (frames == 0)
        return 0.0f;
    // Written as a negation so that a NaN time also lands on frame 0.
    if (!(t > 0.0f))
        return kfTrackFrameByWalk(words, 0);
    const float f = std::floor(t);
    // The comparison is made on floats, before the cast, since casting a float too large for
    // uint32_t is undefined. With 3 frames, t 1.25 blends a quarter of the way from frame 1 to 2,
    // and t 2.5 holds frame 2.
    if (f < static_cast<float>(frames - 1))
    {
        const auto index = static_cast<uint32_t>(f);
        const float va = kfTrackFrameByWalk(words, index);
        const float vb = kfTrackFrameByWalk(words, index + 1);
        return va + (t - static_cast<float>(index)) * (vb - va);
    }
    return kfTrackFrameByWalk(words, frames - 1);
}

TEST(KfTrackIndex, AgreesWithTheWalkOnEveryFrameAndRandomTimes)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round)
    {
        // Short tracks fit one bucket; every fourth one spans many.
        const auto words = randomTrack(rng, round % 4 == 0 ? 300 + round : 1 + round % 40);
        std::vector<uint32_t> storage;
        const KfTrack track = indexed(words, storage);
        // Comparing bits rather than floats also tells 0 from -0.
        for (uint32_t frame = 0; frame < track.frames; ++frame)
            ASSERT_EQ(std::bit_cast<uint32_t>(kfTrackFrame(track, frame)),
                      std::bit_cast<uint32_t>(kfTrackFrameByWalk(words, frame)))
                << "round " << round << " frame " << frame;
        // The range overshoots both ends by two frames, so the clamps are tested too, and a track
        // of only empty groups still gets sampled.
        std::uniform_real_distribution<float> time(-2.0f, static_cast<float>(track.frames) + 2.0f);
        for (int i = 0; i < 200; ++i)
        {
            const float t = time(rng);
            ASSERT_EQ(std::bit_cast<uint32_t>(kfLerpSample(kfSampleTrack(&track, t))),
                      std::bit_cast<uint32_t>(lerpByWalk(words, track.frames, t)))
                << "round " << round << " t " << t;
        }
    }
}

// kfAddTrack's quick walk accepts exactly what kfCheckTrack accepts, with the
// same shape and, for a refused track, the same message; an accepted track's
// index is the one kfIndexTrack builds.
TEST(KfTrackCheck, AddingATrackChecksItAsTheFullCheckDoes)
{
    std::mt19937 rng(99);
    std::uniform_int_distribution<uint32_t> small(0, 4);
    int refused = 0;
    for (int round = 0; round < 2000; ++round)
    {
        std::vector<uint32_t> words = randomTrack(rng, 1 + round % 7);
        // Damage some: a bad tag, a count past the end, a huge count, a cut.
        switch (round % 5)
        {
        case 1:
            words[0] = 2 + small(rng);
            break;
        case 2:
            words[1] += small(rng) * 1000;
            break;
        case 3:
            // The base is 255 below the limit of 2147483647. Adding 0, 100 or 200 leaves room for
            // at least 55 frames, enough for the at most 42 before it; adding 300 or 400 passes
            // the limit alone.
            words.insert(words.end(), {KF_TRACK_RUN, 0x7fffff00u + small(rng) * 100, 0});
            break;
        case 4:
            words.resize(words.size() - std::min<size_t>(words.size(), small(rng)));
            break;
        default:
            break;
        }
        KfTrackShape checked;
        std::string checkError;
        const bool accepted = kfCheckTrack(words, checked, checkError);
        // The pool starts with one word so that an index placed at 0 instead of after the existing
        // content would show.
        std::vector<uint32_t> pool = {7};
        KfTrackShape added;
        size_t indexAt = 0;
        std::string addError;
        ASSERT_EQ(kfAddTrack(words, pool, added, indexAt, addError), accepted) << round;
        if (!accepted)
        {
            EXPECT_EQ(addError, checkError) << round;
            ++refused;
            continue;
        }
        EXPECT_EQ(added.frames, checked.frames) << round;
        EXPECT_EQ(added.coveringGroups, checked.coveringGroups) << round;
        std::vector<uint32_t> index(kfTrackIndexSize(checked));
        kfIndexTrack(words, checked, index);
        ASSERT_EQ(indexAt, 1u);
        EXPECT_EQ(std::vector<uint32_t>(pool.begin() + 1, pool.end()), index) << round;
    }
    // Bad tags make up exactly 400 rounds, so passing this needs refusals from the other kinds of
    // damage as well.
    EXPECT_GT(refused, 400);
}

TEST(KfTrackCheck, CountsFramesAndRefusesHugeTotals)
{
    KfTrackShape shape;
    std::string error;
    // RUN 10, an empty DAT and DAT 2 give 10 + 0 + 2 = 12 frames, and the empty group is not
    // counted as covering.
    const std::vector<uint32_t> ok = {0, 10, 0, 1, 0, 1, 2, 5, 6};
    ASSERT_TRUE(kfCheckTrack(ok, shape, error));
    EXPECT_EQ(shape.frames, 12u);
    EXPECT_EQ(shape.coveringGroups, 2u);
    const std::vector<uint32_t> huge = {0, 0x7fffffff, 0, 0, 1, 0};
    EXPECT_FALSE(kfCheckTrack(huge, shape, error));
    EXPECT_EQ(error, "FP_C track covers more than 2147483647 frames");
}

TEST(KfTrackCheck, LongestTrackSamplesAtItsEnd)
{
    auto doc = kfParseString("e FP_C RUN 2147483647 3\n");
    ASSERT_TRUE(doc);
    // Its index stays as small as its one group.
    EXPECT_LE(doc->trackIndex.size(), 8u);
    const KfNode* e = kfFind(doc->root, "e");
    EXPECT_EQ(KF_FP_Lerp(e, 1e30f), 3.0f);
    // The last frame is 2147483646, so this asks for one past the end and must be clamped.
    EXPECT_EQ(KF_FP_AtFrame(e, 2147483647), 3.0f);
    EXPECT_EQ(KF_FP_Lerp(e, 1e9f), 3.0f);
}

} // namespace
