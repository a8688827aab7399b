/*
 * Assembles small TGA, BMP, PNG and JPEG files byte by byte in memory and checks what the decoders
 * and size readers make of them. The helpers for little-endian numbers and headers are joined with
 * operator+ into whole files, which sit in tables of named cases. Parameterised tests run each
 * case through the decoder and compare either the pixels, top row first, or the exact error text.
 */
#include "render/images/KeBmp.h"
#include "render/images/KeImageSize.h"
#include "render/images/KeTga.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Low byte first, as TGA and BMP store numbers: 0x07E0 becomes E0 07. Higher bits are dropped.
Bytes le16(unsigned v)
{
    return {uint8_t(v), uint8_t(v >> 8)};
}

Bytes le32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Builds the 18-byte header. The colour-map flag follows from mapLength. In the descriptor, 0x20
// means top row first, 0x10 right to left, and the low four bits give the alpha depth, so 0x28 is
// top-down with 8 alpha bits.
Bytes tgaHeader(uint8_t type, unsigned width, unsigned height, uint8_t depth, uint8_t descriptor,
                unsigned mapLength = 0, uint8_t mapBits = 0)
{
    return Bytes{0, uint8_t(mapLength ? 1 : 0), type} + le16(0) + le16(mapLength) + Bytes{mapBits} +
           le16(0) + le16(0) + le16(width) + le16(height) + Bytes{depth, descriptor};
}

// Decoded pixels are 0xAARRGGBB, the reverse of the files' byte order.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Blue, green, red as the files store them.
const Bytes kBgrRed = {0, 0, 255};
const Bytes kBgrGreen = {0, 255, 0};
const Bytes kBgrBlue = {255, 0, 0};
const Bytes kBgrWhite = {255, 255, 255};

// In the run-length cases, a packet byte with its high bit set repeats one pixel and one without
// it precedes literal pixels; the low seven bits plus one give the count. So 0x81 is two equal
// pixels, 0x01 two separate ones, and 0xFF a run of 128, of which a picture of two pixels takes
// two.
struct TgaCase
{
    const char* name;
    Bytes file;
    std::vector<uint32_t> expected; // rows top first
};

// A 2 x 2 picture: red green on top, blue white below.
const TgaCase kTgaCases[] = {
    {"BottomUpTrueColour",
     tgaHeader(2, 2, 2, 24, 0) + kBgrBlue + kBgrWhite + kBgrRed + kBgrGreen,
     {kRed, kGreen, kBlue, kWhite}},
    {"TopDownWithAlpha",
     tgaHeader(2, 2, 2, 32, 0x28) + Bytes{0, 0, 255, 128} + kBgrGreen + Bytes{255} + kBgrBlue +
         Bytes{255} + kBgrWhite + Bytes{255},
     {0x80FF0000, kGreen, kBlue, kWhite}},
    {"RunLengthAcrossRows",
     tgaHeader(10, 2, 2, 24, 0x20) + Bytes{0x81} + kBgrRed + Bytes{0x01} + kBgrBlue + kBgrWhite,
     {kRed, kRed, kBlue, kWhite}},
    {"RunLongerThanThePictureStops",
     tgaHeader(10, 2, 1, 24, 0x20) + Bytes{0xFF} + kBgrGreen,
     {kGreen, kGreen}},
    {"GreyRightToLeft", tgaHeader(3, 2, 1, 8, 0x30) + Bytes{0, 255}, {kWhite, 0xFF000000}},
    {"ColourMapped",
     tgaHeader(1, 2, 1, 8, 0x20, 2, 24) + kBgrBlue + kBgrGreen + Bytes{1, 0},
     {kGreen, kBlue}},
};

class TgaDecoding : public ::testing::TestWithParam<TgaCase>
{
};

TEST_P(TgaDecoding, GivesThePixelsTopRowFirst)
{
    SKeArgbPicture picture;
    std::string error;
    ASSERT_TRUE(keDecodeTga(GetParam().file, 1000, picture, error)) << error;
    EXPECT_EQ(picture.argb, GetParam().expected);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Tga, TgaDecoding, ::testing::ValuesIn(kTgaCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Used for TGA and BMP alike. The error is compared in full, so rewording a decoder's message
// breaks its case.
struct DecodeFailure
{
    const char* name;
    Bytes file;
    const char* error;
};

class TgaFailures : public ::testing::TestWithParam<DecodeFailure>
{
};

TEST_P(TgaFailures, AreRefusedWithAReason)
{
    SKeArgbPicture picture;
    std::string error;
    EXPECT_FALSE(keDecodeTga(GetParam().file, 1000, picture, error));
    EXPECT_EQ(error, GetParam().error);
    // A refused file must not leave half-decoded pixels behind.
    EXPECT_TRUE(picture.argb.empty());
}

// ShortRun holds a run of four for 16 pixels, so the data ends after the first row. ShortMap
// promises 200 entries of three bytes and brings one.
INSTANTIATE_TEST_SUITE_P(
    Tga, TgaFailures,
    ::testing::Values(
        DecodeFailure{"Empty", {}, "truncated header"},
        DecodeFailure{"AllOnes", Bytes(64, 0xFF), "unsupported image type"},
        DecodeFailure{"ShortRaw", tgaHeader(2, 2, 2, 24, 0) + kBgrRed, "truncated pixel data"},
        DecodeFailure{"ShortRun", tgaHeader(10, 4, 4, 24, 0) + Bytes{0x83} + kBgrRed,
                      "truncated pixel data"},
        DecodeFailure{"OddDepth", tgaHeader(2, 1, 1, 7, 0) + Bytes{1}, "unsupported pixel depth"},
        DecodeFailure{"IndexPastTheMap", tgaHeader(1, 1, 1, 8, 0, 1, 24) + kBgrRed + Bytes{3},
                      "colour index outside the colour map"},
        DecodeFailure{"ShortMap", tgaHeader(1, 1, 1, 8, 0, 200, 24) + kBgrRed,
                      "truncated colour map"},
        DecodeFailure{"Zero", tgaHeader(2, 0, 4, 24, 0), "zero dimension"},
        // 65535 x 65535 promised by 18 bytes is refused before any allocation.
        DecodeFailure{"Huge", tgaHeader(10, 65535, 65535, 32, 0), "too large"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A BMP file with an info header; rows as given (bottom-up unless the height
// is negative).
Bytes bmp(int32_t width, int32_t height, uint16_t bits, const Bytes& palette, const Bytes& rows,
          uint32_t compression = 0, const Bytes& masks = {})
{
    // Pixels start after the 14-byte file header, the 40-byte info header, the masks and the
    // palette: 62 for a palette of two colours.
    const uint32_t offset = uint32_t(14 + 40 + masks.size() + palette.size());
    // Palette entries take four bytes, hence the division by 4. The caller pads each row to a
    // multiple of four bytes.
    return Bytes{'B', 'M'} + le32(uint32_t(offset + rows.size())) + le32(0) + le32(offset) +
           le32(40) + le32(uint32_t(width)) + le32(uint32_t(height)) + le16(1) + le16(bits) +
           le32(compression) + le32(uint32_t(rows.size())) + le32(0) + le32(0) +
           le32(uint32_t(palette.size() / 4)) + le32(0) + masks + palette + rows;
}

struct BmpCase
{
    const char* name;
    Bytes file;
    std::vector<uint32_t> expected;
};

// Two 24-bit pixels take 6 bytes, so two zeros pad the row. Palette indices come from the high
// bits first: 0x10 0x10 reads as 1, 0, 1 with the last half-byte unused, and 0x40 as 0, 1. In
// Rgb555, 0x7C00 sets all five red bits, which must widen to 255.
const BmpCase kBmpCases[] = {
    {"BottomUp24",
     bmp(2, 2, 24, {}, kBgrBlue + kBgrWhite + Bytes{0, 0} + kBgrRed + kBgrGreen + Bytes{0, 0}),
     {kRed, kGreen, kBlue, kWhite}},
    {"TopDown32", bmp(1, -2, 32, {}, kBgrRed + Bytes{0} + kBgrGreen + Bytes{0}), {kRed, kGreen}},
    {"Palette4",
     bmp(3, 1, 4, Bytes{255, 0, 0, 0, 0, 0, 255, 0}, Bytes{0x10, 0x10, 0, 0}),
     {kRed, kBlue, kRed}},
    {"Palette1",
     bmp(2, 1, 1, Bytes{0, 0, 0, 0, 255, 255, 255, 0}, Bytes{0x40, 0, 0, 0}),
     {0xFF000000, kWhite}},
    {"IndexPastTheTableIsBlack",
     bmp(1, 1, 8, Bytes{255, 0, 0, 0}, Bytes{9, 0, 0, 0}),
     {0xFF000000}},
    {"Rgb555", bmp(1, 1, 16, {}, le16(0x7C00) + Bytes{0, 0}), {kRed}},
    {"BitFields565",
     bmp(1, 1, 16, {}, le16(0x07E0) + Bytes{0, 0}, 3, le32(0xF800) + le32(0x07E0) + le32(0x001F)),
     {kGreen}},
};

class BmpDecoding : public ::testing::TestWithParam<BmpCase>
{
};

TEST_P(BmpDecoding, GivesThePixelsTopRowFirst)
{
    SKeArgbPicture picture;
    std::string error;
    ASSERT_TRUE(keDecodeBmp(GetParam().file, 1000, picture, error)) << error;
    EXPECT_EQ(picture.argb, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Bmp, BmpDecoding, ::testing::ValuesIn(kBmpCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class BmpFailures : public ::testing::TestWithParam<DecodeFailure>
{
};

TEST_P(BmpFailures, AreRefusedWithAReason)
{
    SKeArgbPicture picture;
    std::string error;
    EXPECT_FALSE(keDecodeBmp(GetParam().file, 1000, picture, error));
    EXPECT_EQ(error, GetParam().error);
}

// Overwrites bytes 10 to 13, where the file header keeps the pixel offset, so file needs at least
// 14 bytes.
Bytes withOffset(Bytes file, uint32_t offset)
{
    const Bytes value = le32(offset);
    std::copy(value.begin(), value.end(), file.begin() + 10);
    return file;
}

// ShortRows brings 20 of the 48 bytes its rows need. INT32_MIN is a case of its own because its
// positive counterpart does not fit in 32 signed bits.
INSTANTIATE_TEST_SUITE_P(
    Bmp, BmpFailures,
    ::testing::Values(
        DecodeFailure{"NoSignature", Bytes(64, 0xFF), "wrong signature"},
        DecodeFailure{"ShortHeader", Bytes{'B', 'M', 0, 0}, "truncated header"},
        DecodeFailure{"ShortRows", bmp(4, 4, 24, {}, Bytes(20, 0)), "truncated pixel data"},
        DecodeFailure{"OffsetPastTheEnd", withOffset(bmp(1, 1, 24, {}, Bytes(4, 0)), 0xFFFFFFF0),
                      "truncated pixel data"},
        DecodeFailure{"RunLength", bmp(1, 1, 8, Bytes(4, 0), Bytes(4, 0), 1),
                      "unsupported pixel format or compression"},
        DecodeFailure{"NegativeWidth", bmp(-1, 1, 24, {}, Bytes(4, 0)), "zero dimension"},
        DecodeFailure{"MostNegativeHeight", bmp(1, INT32_MIN, 24, {}, Bytes(4, 0)), "too large"},
        DecodeFailure{"Huge", bmp(100000, 100000, 24, {}, {}), "too large"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ImageSize, PngAndJpegHeadersGiveTheSizeAlone)
{
    // PNG numbers are big-endian: 0, 0, 0x20, 0 is 8192. The 24 bytes end right after the height,
    // so cutting five leaves the width incomplete.
    const Bytes png = Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0,    13,
                            'I',  'H', 'D', 'R', 0,    0,    0x20, 0,    0, 0, 0x10, 0};
    const auto pngSize = kePngSize(png);
    ASSERT_TRUE(pngSize);
    EXPECT_EQ(pngSize->width, 0x2000u);
    EXPECT_EQ(pngSize->height, 0x1000u);
    EXPECT_FALSE(kePngSize(Bytes(png.begin(), png.end() - 5)));

    // SOI, an APP0 segment, fill bytes, SOF0 of 640 x 480.
    const Bytes jpeg =
        Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xFF, 0xC0, 0, 17, 8, 1, 0xE0, 2, 0x80};
    // A segment's length counts its own two bytes, so 4 covers just J and F. In the frame header
    // the height (0x01E0) comes before the width (0x0280).
    const auto jpegSize = keJpegSize(jpeg);
    ASSERT_TRUE(jpegSize);
    EXPECT_EQ(jpegSize->width, 640u);
    EXPECT_EQ(jpegSize->height, 480u);
    // The segment claims 65535 bytes, far past the end of the data.
    EXPECT_FALSE(keJpegSize(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF}));
    // Scan data starts here without a frame header before it, so there is no size to report.
    EXPECT_FALSE(keJpegSize(Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0, 2}));
}
} // namespace
