// Process-wide technique indices.
#include "core/KeIrrPtr.h"
#include "effects/CKeEffectTechLookup.h"

#include <gtest/gtest.h>

namespace
{

TEST(KeEffectTechLookup, DepthAndShadowAreFixedOthersCountFromTwo)
{
    CKeEffectTechLookup lookup;
    EXPECT_EQ(lookup.getTechniqueIndex("depth"), 0);
    EXPECT_EQ(lookup.getTechniqueIndex("shadow"), 1);
    EXPECT_EQ(lookup.getTechniqueIndex("glow"), -1);
    EXPECT_EQ(lookup.getTechniqueIndex(""), -1);
    EXPECT_EQ(lookup.getTechniqueIndex(nullptr), -1);

    EXPECT_EQ(lookup.registerTechnique("shadow"), 1);
    EXPECT_EQ(lookup.registerTechnique("glow"), 2);
    EXPECT_EQ(lookup.registerTechnique("depth"), 0);
    EXPECT_EQ(lookup.registerTechnique("blur"), 3);
    EXPECT_EQ(lookup.registerTechnique("glow"), 2);
    EXPECT_EQ(lookup.registerTechnique("Glow"), 4);
    EXPECT_EQ(lookup.registerTechnique(""), -1);
    EXPECT_EQ(lookup.registerTechnique(nullptr), -1);
    EXPECT_EQ(lookup.getTechniqueIndex("blur"), 3);
    EXPECT_EQ(lookup.getTechniqueIndex("glow"), 2);
    EXPECT_EQ(lookup.getTechniqueIndex("Glow"), 4);
    EXPECT_EQ(lookup.getTechniqueIndex("glo"), -1);
}

} // namespace
