/*
 * Checks the samplers that turn a KF entry into one, two or three numbers at a frame or time. Most
 * tests write one entry named e as text, parse it through entry() and pass the node to the
 * samplers, so the expected numbers can be worked out from the line itself. Times outside a track
 * clamp to its ends and missing items read as 0, while the interpolating samplers answer an array
 * of the wrong shape with zeros and a log message. The rotation tests at the end use radians.
 */
#include "kf/KfSample.h"

#include "KfTestSupport.h"
#include "kf/KfDocument.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <numbers>

using ::testing::HasSubstr;

namespace
{

// A document holding one entry "e" written as text.
class KfSampleTest : public ::testing::Test
{
protected:
    // The returned node belongs to doc_, so it is good only until the next entry() call replaces
    // the document. A failed parse is reported without ending the test and gives null.
    const KfNode* entry(const std::string& line)
    {
        doc_ = kfParseString(line);
        EXPECT_TRUE(doc_) << line;
        return doc_ ? kfFind(doc_->root, "e") : nullptr;
    }

    KfDocumentPtr doc_;
};

struct LerpCase
{
    const char* track;
    float t;
    float lerp;
    float step;
};

class KfTrackLerp : public KfSampleTest, public ::testing::WithParamInterface<LerpCase>
{
};

TEST_P(KfTrackLerp, InterpolatesBetweenTheFramesAroundT)
{
    const LerpCase& c = GetParam();
    const KfNode* e = entry(std::string("e FP_C ") + c.track);
    EXPECT_FLOAT_EQ(KF_FP_Lerp(e, c.t), c.lerp) << c.track << " at " << c.t;
    EXPECT_FLOAT_EQ(KF_FP_Step(e, c.t), c.step) << c.track << " at " << c.t;
}

INSTANTIATE_TEST_SUITE_P(Tracks, KfTrackLerp,
                         ::testing::Values(LerpCase{"RUN 10 2.0", -3.0f, 2.0f, 2.0f},
                                           LerpCase{"RUN 10 2.0", 25.0f, 2.0f, 2.0f},
                                           LerpCase{"RUN 10 2.0", 4.5f, 2.0f, 2.0f},
                                           LerpCase{"DAT 3 0 10 20", 0.5f, 5.0f, 0.0f},
                                           LerpCase{"DAT 3 0 10 20", 1.5f, 15.0f, 10.0f},
                                           LerpCase{"DAT 3 0 10 20", 1.9f, 19.0f, 10.0f},
                                           LerpCase{"DAT 3 0 10 20", 2.0f, 20.0f, 20.0f},
                                           LerpCase{"DAT 3 0 10 20", 7.0f, 20.0f, 20.0f},
                                           LerpCase{"RUN 2 1.0 DAT 2 3.0 5.0", 1.5f, 2.0f, 1.0f},
                                           LerpCase{"RUN 2 1.0 DAT 2 3.0 5.0", 2.5f, 4.0f, 3.0f},
                                           // Empty groups cover no frames.
                                           LerpCase{"RUN 0 9 DAT 0 RUN 1 1 RUN 0 8 DAT 1 3", 0.5f,
                                                    2.0f, 1.0f},
                                           // Nothing to sample: every sampler gives 0.
                                           LerpCase{"RUN 0 9", 0.5f, 0.0f, 0.0f},
                                           LerpCase{"DAT 2 4 6", NAN, 4.0f, 4.0f}));

TEST_F(KfSampleTest, IntegerFrameSamplersClampToTheTrack)
{
    const KfNode* e = entry("e FP_C DAT 3 0 10 20");
    EXPECT_EQ(KF_FP_AtFrame(e, 1), 10.0f);
    EXPECT_EQ(KF_FP_AtFrame(e, 99), 20.0f);
    EXPECT_EQ(KF_FP_AtFrame(e, -5), 0.0f);
    // A single track fills each component with its one value.
    EXPECT_EQ(KF_FP2_AtFrame(e, 2), (KfFloat2{20.0f, 20.0f}));
    EXPECT_EQ(KF_FP3_AtFrame(e, 1), (KfFloat3{10.0f, 10.0f, 10.0f}));
}

TEST_F(KfSampleTest, IntegerFrameSamplersOnValuesAndArrays)
{
    EXPECT_EQ(KF_FP3_AtFrame(entry("e FP 1 2 3"), 7), (KfFloat3{1, 2, 3}));
    EXPECT_EQ(KF_FP_AtFrame(entry("e FP 4 5"), 7), 4.0f);
    // Short values give 0 for the missing items.
    EXPECT_EQ(KF_FP3_AtFrame(entry("e FP 1"), 0), (KfFloat3{1, 0, 0}));
    const KfNode* a = entry("e FP_C [\nRUN 1 7\nDAT 2 1 2\n]\n");
    // The first track has one frame, so frame 1 clamps to 7; the second track has reached 2 there,
    // and the absent third gives 0.
    EXPECT_EQ(KF_FP_AtFrame(a, 1), 7.0f);
    EXPECT_EQ(KF_FP3_AtFrame(a, 1), (KfFloat3{7, 2, 0}));
    EXPECT_EQ(KF_FP2_AtFrame(entry("e FP [\n1 2\n3\n]\n"), 0), (KfFloat2{1, 3}));
    EXPECT_EQ(KF_FP2_AtFrame(entry("e FP [\n]\n"), 0), (KfFloat2{0, 0}));
}

TEST_F(KfSampleTest, VectorLerpTakesValuesOrMatchingTrackArrays)
{
    EXPECT_EQ(KF_FP3_Lerp(entry("e FP 1 2 3"), 99.0f), (KfFloat3{1, 2, 3}));
    EXPECT_EQ(KF_FP2_Lerp(entry("e FP 1 2 3"), 99.0f), (KfFloat2{1, 2}));
    EXPECT_EQ(KF_FP3_Lerp(entry("e FP 1"), 0.0f), (KfFloat3{1, 0, 0}));
    // Each track clamps at its own end. At 1.5 the first has run out and stays at 10, the RUN
    // gives 3, and the last is halfway between 2 and 4.
    const KfNode* a = entry("e FP_C [\nDAT 2 0 10\nRUN 5 3\nDAT 3 0 2 4\n]\n");
    EXPECT_EQ(KF_FP3_Lerp(a, 0.5f), (KfFloat3{5, 3, 1}));
    EXPECT_EQ(KF_FP3_Lerp(a, 1.5f), (KfFloat3{10, 3, 3}));
}

struct RefusalCase
{
    const char* entry;
};

class KfSampleRefusal : public KfSampleTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(KfSampleRefusal, LogsAndGivesZeros)
{
    const KfNode* e = entry(GetParam().entry);
    // One capture spans all the calls, because the messages name the sampler that refused.
    // KF_FP_Step is checked for its zero only.
    KeLogCapture log;
    EXPECT_EQ(KF_FP_Lerp(e, 0.5f), 0.0f);
    EXPECT_EQ(KF_FP_Step(e, 0.5f), 0.0f);
    EXPECT_EQ(KF_FP2_Lerp(e, 0.5f), (KfFloat2{}));
    EXPECT_EQ(KF_FP3_Lerp(e, 0.5f), (KfFloat3{}));
    EXPECT_EQ(KF_FP3_Slerp_HPB_To_XYZ(e, 0.5f), (KfFloat3{}));
    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr("KF_FP_Lerp not supported on array\n"));
    EXPECT_THAT(text, HasSubstr("KF_FP2_Lerp: unsupported value/valtype/array size\n"));
    EXPECT_THAT(text, HasSubstr("KF_FP3_Lerp: unsupported value/valtype/array size\n"));
    EXPECT_THAT(text, HasSubstr("KF_FP3_Slerp_HPB_To_XYZ: unsupported value/valtype/array size\n"));
}

INSTANTIATE_TEST_SUITE_P(Arrays, KfSampleRefusal,
                         ::testing::Values(RefusalCase{"e FP_C [\nRUN 1 1\n]\n"},
                                           RefusalCase{"e FP [\n1\n2\n3\n4\n]\n"}));

TEST_F(KfSampleTest, TwoTrackArrayIsRefusedByTheThreeComponentSamplers)
{
    const KfNode* a = entry("e FP_C [\nRUN 1 1\nRUN 1 2\n]\n");
    KeLogCapture log;
    EXPECT_EQ(KF_FP3_Lerp(a, 0.0f), (KfFloat3{}));
    EXPECT_THAT(log.text(), HasSubstr("KF_FP3_Lerp: unsupported value/valtype/array size\n"));
    EXPECT_EQ(KF_FP2_Lerp(a, 0.0f), (KfFloat2{1, 2}));
}

// A null node stands for an entry that was not found, which is no error: zeros come back and
// nothing is logged.
TEST_F(KfSampleTest, MissingEntriesSampleAsZeroWithoutMessages)
{
    KeLogCapture log;
    EXPECT_EQ(KF_FP_Lerp(nullptr, 1.0f), 0.0f);
    EXPECT_EQ(KF_FP3_Slerp_HPB_To_XYZ(nullptr, 1.0f), (KfFloat3{}));
    EXPECT_EQ(KF_FP3_AtFrame(nullptr, 1), (KfFloat3{}));
    EXPECT_TRUE(log.lines.empty());
}

constexpr float kPi = std::numbers::pi_v<float>;

// Heading turns about the vertical axis, which is the second returned angle.
TEST_F(KfSampleTest, ConstantRotationsConvertLikeAnimatedOnes)
{
    EXPECT_EQ(KF_FP3_Slerp_HPB_To_XYZ(entry("e FP 0 0 0"), 3.0f), (KfFloat3{0, 0, 0}));
    const KfFloat3 heading = KF_FP3_Slerp_HPB_To_XYZ(entry("e FP 0.5 0 0"), 0.0f);
    EXPECT_NEAR(heading[0], 0.0f, 1e-6f);
    EXPECT_NEAR(heading[1], 0.5f, 1e-6f);
    EXPECT_NEAR(heading[2], 0.0f, 1e-6f);

    const KfFloat3 constant = KF_FP3_Slerp_HPB_To_XYZ(entry("e FP 0.5 0.25 -0.75"), 0.0f);
    // Each track has a single frame, so time 4 clamps to the same three angles as the plain value.
    // The comparison is exact, so both forms must give equal floats.
    const KfFloat3 animated =
        KF_FP3_Slerp_HPB_To_XYZ(entry("e FP_C [\nRUN 1 0.5\nRUN 1 0.25\nRUN 1 -0.75\n]\n"), 4.0f);
    EXPECT_EQ(constant, animated);
}

TEST_F(KfSampleTest, SlerpBlendsAHeadingHalfway)
{
    const KfNode* a = entry("e FP_C [\nDAT 2 0 1\nRUN 2 0\nRUN 2 0\n]\n");
    const KfFloat3 r = KF_FP3_Slerp_HPB_To_XYZ(a, 0.5f);
    EXPECT_NEAR(r[0], 0.0f, 1e-6f);
    EXPECT_NEAR(r[1], 0.5f, 1e-5f);
    EXPECT_NEAR(r[2], 0.0f, 1e-6f);
    // Clamped past the end: the last key exactly.
    EXPECT_NEAR(KF_FP3_Slerp_HPB_To_XYZ(a, 9.0f)[1], 1.0f, 1e-5f);
}

TEST_F(KfSampleTest, SlerpTakesTheShortWayRound)
{
    // From just below +pi to just above -pi: the short way passes a half
    // turn (returned as x = z = pi), the long way would pass 0.
    const KfNode* a = entry("e FP_C [\nDAT 2 3.0 -3.0\nRUN 2 0\nRUN 2 0\n]\n");
    const KfFloat3 r = KF_FP3_Slerp_HPB_To_XYZ(a, 0.5f);
    // Plus and minus pi are the same angle, so only the magnitude is checked.
    EXPECT_NEAR(std::fabs(r[0]), kPi, 1e-4f);
    EXPECT_NEAR(r[1], 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(r[2]), kPi, 1e-4f);
    // Plain interpolation averages the numbers, (3 + -3) / 2 = 0, which is the long way that the
    // slerp avoids.
    EXPECT_NEAR(KF_FP3_Lerp(a, 0.5f)[0], 0.0f, 1e-6f);
}

TEST_F(KfSampleTest, AQuarterTurnHeadingUsesTheGimbalBranch)
{
    // At a quarter turn of the middle angle the first and third axes coincide, so their angles
    // cannot be told apart; the conversion returns exactly 0 for the first.
    const KfFloat3 r = KF_FP3_Slerp_HPB_To_XYZ(entry("e FP 1.5707964 0 0"), 0.0f);
    EXPECT_EQ(r[0], 0.0f);
    EXPECT_NEAR(r[1], kPi / 2, 1e-6f);
}

} // namespace
