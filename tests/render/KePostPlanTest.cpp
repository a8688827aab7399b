// The parts of the post effects that need no device: which glow levels a
// size uses, and where the aligned quad's corners sit.
#include "render/CKePostGlow.h"
#include "render/CKeScreenQuadAligned.h"

#include <gtest/gtest.h>

namespace
{

TEST(GlowPlan, DeeperLevelsFadeInAsTheSizeGrows)
{
    struct SCase
    {
        float size;
        std::array<float, KE_GLOW_LEVELS> weights;
        int levels;
    };
    const SCase cases[] = {
        {8, {1, 1, 0, 0, 0}, 2},     {16, {1, 1, 0, 0, 0}, 2},    {24, {1, 1, 0.5f, 0, 0}, 3},
        {32, {1, 1, 1, 0.5f, 0}, 4}, {40, {1, 1, 1, 1, 0.5f}, 5}, {64, {1, 1, 1, 1, 1}, 5},
    };
    for (const SCase& test : cases)
    {
        const SKeGlowPlan plan = keGlowPlan(test.size);
        for (int level = 0; level < KE_GLOW_LEVELS; ++level)
            EXPECT_FLOAT_EQ(plan.weights[level], test.weights[level])
                << "size " << test.size << " level " << level;
        EXPECT_EQ(plan.levelsUsed(), test.levels) << test.size;
        // Each level reaches as many of its own texels: the radius doubles
        // with the texel size.
        EXPECT_FLOAT_EQ(plan.radii[0], test.size);
        EXPECT_FLOAT_EQ(plan.radii[4], 16 * test.size);
    }
}

TEST(ScreenQuadAligned, CornersSitHalfAPixelUpAndLeftOfClipSpace)
{
    CKeScreenQuadAligned quad({4, 2});
    const auto& v = quad.vertices();
    const float corners[4][4] = {// x, y, u, v
                                 {-1.25f, 1.5f, 0, 0},
                                 {0.75f, 1.5f, 1, 0},
                                 {0.75f, -0.5f, 1, 1},
                                 {-1.25f, -0.5f, 0, 1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].Pos.X, corners[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].Pos.Y, corners[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].TCoords.X, corners[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].TCoords.Y, corners[i][3]) << i;
        EXPECT_EQ(v[i].Normal, irr::core::vector3df(0, 0, 1));
    }
    quad.setSize({0, 0}); // a degenerate target keeps a finite quad
    EXPECT_FLOAT_EQ(quad.vertices()[0].Pos.X, -2.f);
}

} // namespace
