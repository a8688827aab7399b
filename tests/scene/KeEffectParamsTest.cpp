// Parameter sets from a scene's effect descriptions: what each value becomes,
// how animated ones follow the track time, and the limit on their number.
#include "scene/KeEffectParams.h"

#include "kf/KfLoad.h"
#include "tests/KeLogCapture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
// The log capture and the scene are members, so both outlive load(): warnings raised while a set
// is built can still be searched afterwards.
class EffectParamsTest : public ::testing::Test
{
protected:
    // The parameter set of the scene's first camera effect, whose
    // "Parameters" block is `parameters`.
    KeEffectParams load(const std::string& parameters)
    {
        // Wraps the block in the nesting the resolver expects, Scene, KestPostProcs, P, Effect,
        // Parameters. The text passed in must close its own braces, or the closing ones added here
        // no longer match.
        const std::string text = "{ Scene\n { KestPostProcs\n  { P\n   { Effect\n"
                                 "    filename STR \"Post.fx\"\n    cflags STR \"USE_A -O2, B\"\n"
                                 "    { Parameters\n" +
                                 parameters + "    }\n   }\n  }\n }\n}\n";
        std::vector<uint8_t> bytes(text.begin(), text.end());
        std::string error;
        scene = keResolveScene(kfParse(std::move(bytes)), error);
        EXPECT_TRUE(scene) << error;
        // EXPECT_TRUE does not end the function, so this return keeps a failed load from
        // dereferencing null. The caller then gets an empty set and fails on its own size check.
        if (!scene || scene->postProcs.empty())
            return {};
        return KeEffectParams(scene->postProcs[0].effect);
    }

    KeLogCapture log;
    // Held by the fixture so the scene is still there when a test calls evaluate() on the returned
    // set. A second load() replaces it.
    std::unique_ptr<SKeScene> scene;
};

TEST_F(EffectParamsTest, ValuesKeepTheirKindAndEveryComponent)
{
    const KeEffectParams params = load("{ Colour\n value FP 0.25 0.5 1 0.75\n }\n"
                                       "{ Tint\n value FP 1 2 3\n }\n"
                                       "{ Gloss\n value FP 0.5\n }\n"
                                       "{ Count\n value I4 4\n }\n"
                                       "{ Map\n value STR \"paint.png\"\n img_colorspace I4 1\n"
                                       " img_reference I4 1\n }\n"
                                       "{ Empty\n }\n");
    EXPECT_EQ(params.file, "Post.fx");
    ASSERT_EQ(params.params.size(), 6u);
    const SKeEffectParam& colour = params.params[0];
    EXPECT_EQ(colour.kind, EKeEffectParamKind::Vector);
    ASSERT_EQ(colour.floatCount, 4) << "a float4 keeps its fourth component";
    EXPECT_FLOAT_EQ(colour.floats[3], 0.75f);
    EXPECT_EQ(params.params[1].kind, EKeEffectParamKind::Vector);
    EXPECT_EQ(params.params[1].floatCount, 3);
    EXPECT_FLOAT_EQ(params.params[1].floats[2], 3.0f);
    EXPECT_EQ(params.params[2].kind, EKeEffectParamKind::Float);
    EXPECT_FLOAT_EQ(params.params[2].floats[0], 0.5f);
    EXPECT_EQ(params.params[3].kind, EKeEffectParamKind::Integer);
    EXPECT_EQ(params.params[3].integer, 4);
    const SKeEffectParam& map = params.params[4];
    EXPECT_EQ(map.kind, EKeEffectParamKind::Texture);
    EXPECT_EQ(map.texture, "paint.png");
    EXPECT_TRUE(map.colorspace);
    EXPECT_TRUE(map.reference);
    // A block without a value still takes its place in the list, so indexes follow the order of
    // the blocks in the text.
    EXPECT_EQ(params.params[5].kind, EKeEffectParamKind::None);
}

TEST_F(EffectParamsTest, AnimatedValuesFollowTheTrackTime)
{
    // The track holds 0 for its first run and 10 for its second, so time 0 reads 0 and time 3
    // reads 10.
    KeEffectParams params = load("{ Pulse\n value FP_C RUN 2 0 RUN 2 10\n }\n");
    ASSERT_EQ(params.params.size(), 1u);
    EXPECT_EQ(params.params[0].kind, EKeEffectParamKind::Float);
    params.evaluate(0);
    EXPECT_FLOAT_EQ(params.params[0].floats[0], 0.0f);
    params.evaluate(3);
    EXPECT_FLOAT_EQ(params.params[0].floats[0], 10.0f);
}

TEST_F(EffectParamsTest, ParametersPastThirtyAreDroppedWithAWarning)
{
    std::string many;
    // Makes P0 to P31, two more than the limit. The first thirty stay, and P30 and P31 each need
    // their own warning.
    for (int i = 0; i < 32; ++i)
        many += "{ P" + std::to_string(i) + "\n value FP 1\n }\n";
    const KeEffectParams params = load(many);
    EXPECT_EQ(params.params.size(), size_t(KE_MAX_EFFECT_PARAMS));
    EXPECT_TRUE(log.contains("Post.fx: shader param 'P30' ignored, more than 30 parameters"));
    EXPECT_TRUE(log.contains("Post.fx: shader param 'P31' ignored"));
}

TEST(CompileFlagMacros, IdentifiersBecomeMacrosAndSwitchesAreLeftOut)
{
    // Spaces, commas and semicolons all separate, and the empty piece between the two semicolons
    // yields nothing. "-O2" and "2X" cannot be identifiers, which leaves three macros out of five
    // words.
    const SShaderMacroList macros = keCompileFlagMacros("USE_A -O2, B;;2X  USE_C");
    ASSERT_EQ(macros.size(), 3u);
    EXPECT_EQ(macros[0].name, "USE_A");
    EXPECT_EQ(macros[0].definition, "1");
    EXPECT_EQ(macros[1].name, "B");
    EXPECT_EQ(macros[2].name, "USE_C");
}
} // namespace
