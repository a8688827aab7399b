// The value a parameter starts with, read from its default text.
#include "effects/KeFxValueSlot.h"

#include <gtest/gtest.h>

namespace
{

CKeEffectDef::SParameter parameter(EKeFxType type, std::string defaultValue)
{
    CKeEffectDef::SParameter p;
    p.name = "p";
    p.type = type;
    p.defaultValue = std::move(defaultValue);
    return p;
}

TEST(KeFxValueSlot, DefaultsOfEachKind)
{
    EXPECT_TRUE(keFxDefaultSlot(parameter(EKeFxType::Bool, "1  ")).boolValue());
    EXPECT_FALSE(keFxDefaultSlot(parameter(EKeFxType::Bool, "0  ")).boolValue());
    EXPECT_TRUE(keFxDefaultSlot(parameter(EKeFxType::Bool, "true  ")).boolValue());
    EXPECT_FALSE(keFxDefaultSlot(parameter(EKeFxType::Bool, "false  ")).boolValue());
    EXPECT_FALSE(keFxDefaultSlot(parameter(EKeFxType::Bool, "")).boolValue());
    EXPECT_EQ(keFxDefaultSlot(parameter(EKeFxType::Int, "-3  ")).intValue(), -3);
    EXPECT_EQ(keFxDefaultSlot(parameter(EKeFxType::Int, "0x10  ")).intValue(), 16);
    EXPECT_EQ(keFxDefaultSlot(parameter(EKeFxType::Int, "")).intValue(), 0);

    const SKeFxValueSlot color =
        keFxDefaultSlot(parameter(EKeFxType::Float4, "1  0.5  +0.25  -2e1  "));
    EXPECT_FLOAT_EQ(color.floatAt(0), 1.0f);
    EXPECT_FLOAT_EQ(color.floatAt(1), 0.5f);
    EXPECT_FLOAT_EQ(color.floatAt(2), 0.25f);
    EXPECT_FLOAT_EQ(color.floatAt(3), -20.0f);
    EXPECT_EQ(color.words[4], 0u);

    // Missing numbers stay zero; a word that is no number reads as zero.
    const SKeFxValueSlot partial = keFxDefaultSlot(parameter(EKeFxType::Float3, "7  x  "));
    EXPECT_FLOAT_EQ(partial.floatAt(0), 7.0f);
    EXPECT_EQ(partial.words[1], 0u);
    EXPECT_EQ(partial.words[2], 0u);

    EXPECT_EQ(keFxDefaultSlot(parameter(EKeFxType::Texture2D, "1  2  ")).words,
              SKeFxValueSlot().words);
}

TEST(KeFxValueSlot, MoreThanSixteenNumbersStayInTheSlot)
{
    std::string numbers;
    for (int i = 1; i <= 40; ++i)
        numbers += std::to_string(i) + "  ";
    const SKeFxValueSlot matrix = keFxDefaultSlot(parameter(EKeFxType::Float4x4, numbers));
    for (size_t i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(matrix.floatAt(i), static_cast<float>(i + 1));
    // A float takes the first number; the rest of its slot is read too but
    // never past it.
    const SKeFxValueSlot single = keFxDefaultSlot(parameter(EKeFxType::Float, numbers));
    EXPECT_FLOAT_EQ(single.floatAt(0), 1.0f);
}

} // namespace
