// What the pixel tests (KeGLRenderStateTest.cpp) cannot show: a value cast
// into an enum from outside it, as a script boundary could hand one over,
// maps to nothing, so the state keeps its previous value.
#include "render/gl/KeGLStateTables.h"

#include <gtest/gtest.h>

namespace
{

TEST(GLStateTables, ValuesOutsideTheirEnumMapToNothing)
{
    EXPECT_FALSE(keGLBlendFactor(static_cast<EKeBlendFactor>(-1)).has_value());
    EXPECT_FALSE(keGLBlendFactor(static_cast<EKeBlendFactor>(200)).has_value());
    EXPECT_FALSE(keGLBlendOperation(irr::video::EBO_NONE).has_value());
    EXPECT_FALSE(keGLStencilOp(static_cast<EKeStencilOp>(8)).has_value());
    EXPECT_FALSE(keGLComparison(static_cast<EKeComparison>(8)).has_value());
}

// Irrlicht's blend-factor codes convert to the engine's by value.
TEST(GLStateTables, BlendFactorsKeepIrrlichtsCodes)
{
    EXPECT_EQ(static_cast<int>(EKeBlendFactor::Zero), static_cast<int>(irr::video::EBF_ZERO));
    EXPECT_EQ(static_cast<int>(EKeBlendFactor::SrcAlphaSaturate),
              static_cast<int>(irr::video::EBF_SRC_ALPHA_SATURATE));
}

} // namespace
