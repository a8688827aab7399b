// Process-wide technique indices.
#include "core/KeIrrPtr.h"
#include "effects/CKeEffectDefKest.h"
#include "effects/CKeEffectTechLookup.h"
#include "effects/KeFxTechniqueTable.h"

#include <gtest/gtest.h>

namespace
{

// Checks the numbering rules on one lookup, so later expectations depend on the registrations made
// before them.
TEST(KeEffectTechLookup, DepthAndShadowAreFixedOthersCountFromTwo)
{
    CKeEffectTechLookup lookup;
    // Asking does not register: glow is still unknown here and gets its number further down. Empty
    // and null names give -1 in both calls.
    EXPECT_EQ(lookup.getTechniqueIndex("depth"), 0);
    EXPECT_EQ(lookup.getTechniqueIndex("shadow"), 1);
    EXPECT_EQ(lookup.getTechniqueIndex("glow"), -1);
    EXPECT_EQ(lookup.getTechniqueIndex(""), -1);
    EXPECT_EQ(lookup.getTechniqueIndex(nullptr), -1);

    // Registering a fixed or known name returns its old index and uses up no number, so blur gets
    // 3 although depth was registered after glow. Case counts, which is why Glow becomes 4.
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

// Builds a definition that has nothing but technique names; their positions in the list are what
// the tables below store.
KeIrrPtr<CKeEffectDef> definitionWith(std::initializer_list<const char*> techniques)
{
    KeIrrPtr<CKeEffectDef> definition = KeIrrPtr<CKeEffectDef>::adopt(new CKeEffectDefKest());
    for (const char* name : techniques)
        definition->techniques.push_back({name, {}, {}});
    return definition;
}

TEST(KeFxTechniqueTable, UnnamedAndShadow)
{
    CKeEffectTechLookup lookup;
    // The table maps a lookup index to a position in the effect. Shadow has index 1 and position
    // 1, depth is absent, and the unnamed technique gets no index. Index 2 lies past the end and
    // -1 is the answer for an unknown name; both must give -1.
    const std::vector<int> table = keBuildTechniqueTable(*definitionWith({"", "shadow"}), lookup);
    EXPECT_EQ(keTechniqueForLookup(table, 1), 1);
    EXPECT_EQ(keTechniqueForLookup(table, 0), -1);
    EXPECT_EQ(keTechniqueForLookup(table, 2), -1);
    EXPECT_EQ(keTechniqueForLookup(table, -1), -1);
}

TEST(KeFxTechniqueTable, NamesAreSharedByAllEffects)
{
    CKeEffectTechLookup lookup;
    const std::vector<int> first =
        keBuildTechniqueTable(*definitionWith({"", "glow", "depth"}), lookup);
    const std::vector<int> second =
        keBuildTechniqueTable(*definitionWith({"", "blur", "glow"}), lookup);
    const int glow = lookup.getTechniqueIndex("glow");
    const int blur = lookup.getTechniqueIndex("blur");
    EXPECT_EQ(glow, 2);
    EXPECT_EQ(blur, 3);
    // Depth (0) is at position 2, shadow (1) is missing and glow (2) is at position 1.
    EXPECT_EQ(first, (std::vector<int>{2, -1, 1}));
    // Blur was registered second and has index 3, so this table needs four entries: glow at
    // position 2, then blur at position 1.
    EXPECT_EQ(second, (std::vector<int>{-1, -1, 2, 1}));
    // Blur's index 3 lies past the three entries of the first table, which was built before blur
    // was known.
    EXPECT_EQ(keTechniqueForLookup(first, blur), -1);
    EXPECT_EQ(keTechniqueForLookup(second, glow), 2);
}

} // namespace
