#include "audio/KeMusicVolume.h"

#include <gtest/gtest.h>

namespace
{

TEST(MusicVolume, PercentToLevelFollowsTheFastLogarithm)
{
    const std::pair<int, int> cases[] = {
        // Powers of two are exact: 2000 × log10(1/2) = -602.06.
        {100, 0},
        {50, -602},
        {25, -1204},
        {1, -4005},
        // Between powers of two the quadratic stands in for log2.
        {75, -250},
        // Nothing and less is silence, not the logarithm of zero.
        {0, -10000},
        {-20, -10000},
        // Past full volume the level stays at full.
        {200, 0},
    };
    for (const auto& [volume, level] : cases)
        EXPECT_EQ(keMusicVolumeToLevel(volume), level) << volume;
}

TEST(MusicVolume, LevelReadsBackAsNearlyTheSamePercent)
{
    EXPECT_EQ(keMusicLevelToVolume(0), 100);
    EXPECT_EQ(keMusicLevelToVolume(-10000), 0);
    for (int volume = 1; volume <= 100; ++volume)
    {
        const int back = keMusicLevelToVolume(keMusicVolumeToLevel(volume));
        // The two approximations part by at most a few percent.
        EXPECT_NEAR(back, volume, 1 + volume / 20) << volume;
    }
}

TEST(MusicVolume, SilenceHasNoGain)
{
    EXPECT_EQ(keMusicLevelGain(-10000), 0.0f);
    EXPECT_FLOAT_EQ(keMusicLevelGain(0), 1.0f);
    EXPECT_NEAR(keMusicLevelGain(-602), 0.5f, 0.001f);
    EXPECT_NEAR(keMusicLevelGain(-2000), 0.1f, 1e-6f);
}

} // namespace
