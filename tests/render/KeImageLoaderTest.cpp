/*
 * Checks Radiance HDR and 16-bit greyscale PNG decoding at two levels, with every input file built
 * in memory. The plain decoder tests pass bytes straight to the decode functions and compare
 * samples or error codes. The fixture tests wrap the same kind of bytes in Irrlicht memory files
 * and check the image format, the pixels and the logged messages. The small byte builders at the
 * top of each part are shared by both levels, so changing one alters the input of many tests.
 */
#include "render/files/CKeFloatImage.h"
#include "render/files/CKeImageLoaderHDR.h"
#include "render/files/CKeImageLoaderPNG.h"
#include "render/images/KeHalfFloat.h"
#include "render/images/KePng16.h"
#include "render/images/KeRadianceHdr.h"
#include "tests/render/gl/KeGLTestSupport.h"

#include <string>
#include <zlib.h>

namespace
{

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// The left operand is taken by value, so appending works on a copy and constants such as kPixel
// can start a chain.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes hdrHeader(std::string_view resolution)
{
    // The blank line ends the header's variables and the newline after the resolution ends the
    // header, so whatever a test appends is read as pixel data from its first byte.
    return bytesOf("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1\n\n") + bytesOf(resolution) +
           bytesOf("\n");
}

// (128, 64, 32) with exponent 129 is (1, 0.5, 0.25).
const Bytes kPixel = {128, 64, 32, 129};

TEST(RadianceHdr, FlatPixels)
{
    Bytes file = hdrHeader("-Y 2 +X 3");
    for (int i = 0; i < 6; ++i)
        file = file + kPixel;
    SKeHdrPicture picture;
    ASSERT_EQ(keDecodeRadianceHdr(file, picture), EKeHdrError::None);
    EXPECT_EQ(picture.width, 3u);
    EXPECT_EQ(picture.height, 2u);
    ASSERT_EQ(picture.rgba.size(), 24u);
    // Index 20 is the last pixel, (1 * 3 + 2) * 4. A mantissa m with exponent 129 gives m / 256 *
    // 2, so 128, 64 and 32 become 1, 0.5 and 0.25; the file stores no alpha, which comes out as 1.
    EXPECT_FLOAT_EQ(picture.rgba[20], 1.f);
    EXPECT_FLOAT_EQ(picture.rgba[21], 0.5f);
    EXPECT_FLOAT_EQ(picture.rgba[22], 0.25f);
    EXPECT_FLOAT_EQ(picture.rgba[23], 1.f);
}

TEST(RadianceHdr, OldRunLengthRepeatsThePreviousPixel)
{
    // Three ones mark a repeat and the fourth byte is its count: one literal pixel plus 3 copies
    // fill the width of 4.
    const Bytes file = hdrHeader("-Y 1 +X 4") + kPixel + Bytes{1, 1, 1, 3};
    SKeHdrPicture picture;
    ASSERT_EQ(keDecodeRadianceHdr(file, picture), EKeHdrError::None);
    for (int x = 0; x < 4; ++x)
        EXPECT_FLOAT_EQ(picture.rgba[x * 4 + 1], 0.5f) << x;
}

TEST(RadianceHdr, AdaptiveRunLengthWithComponentsApart)
{
    // The bytes 2, 2 announce the adaptive form, and the next two hold the line width with the
    // high byte first, here 0 * 256 + 8. The width must match the header's. The four components
    // then follow one after another, each covering the whole line.
    Bytes line = {2, 2, 0, 8};
    // A count above 128 means a run of count - 128 copies of the next byte; a count up to 128
    // means that many literal bytes follow.
    line = line + Bytes{128 + 8, 128};                      // red: one run
    line = line + Bytes{8, 0, 16, 32, 48, 64, 80, 96, 112}; // green: literals
    line = line + Bytes{128 + 4, 32, 128 + 4, 0};           // blue: two runs
    line = line + Bytes{128 + 8, 129};                      // exponent
    SKeHdrPicture picture;
    ASSERT_EQ(keDecodeRadianceHdr(hdrHeader("-Y 1 +X 8") + line, picture), EKeHdrError::None);
    EXPECT_FLOAT_EQ(picture.rgba[0], 1.f);
    EXPECT_FLOAT_EQ(picture.rgba[7 * 4 + 1], 112.f / 128.f);
    // Pixels 3 and 4 stand on either side of the border between the two blue runs, so a run one
    // pixel too long or short shows here.
    EXPECT_FLOAT_EQ(picture.rgba[3 * 4 + 2], 0.25f);
    EXPECT_FLOAT_EQ(picture.rgba[4 * 4 + 2], 0.f);
}

struct HdrFailure
{
    // Becomes the suffix of the generated test's name, so it must be unique and hold only
    // characters GoogleTest accepts there.
    const char* name;
    Bytes file;
    EKeHdrError error;
};

class RadianceHdrFailures : public ::testing::TestWithParam<HdrFailure>
{
};

TEST_P(RadianceHdrFailures, StopWithTheirReason)
{
    SKeHdrPicture picture;
    EXPECT_EQ(keDecodeRadianceHdr(GetParam().file, picture), GetParam().error);
    // Holds even for files that break off after a valid pixel: a failed decode leaves no partial
    // picture.
    EXPECT_TRUE(picture.rgba.empty());
}

// The cases follow the file from signature to pixel data, and each is valid up to the point it
// tests. NineBytes is one byte short of the signature, Huge must be refused for its size although
// no pixels follow, and ShortFlat brings one pixel of four.
INSTANTIATE_TEST_SUITE_P(
    Cases, RadianceHdrFailures,
    ::testing::Values(
        HdrFailure{"NineBytes", bytesOf("#?RADIANC"), EKeHdrError::WrongSize},
        HdrFailure{"OtherSignature", bytesOf("#?RGBE\n\n-Y 1 +X 1\n"), EKeHdrError::WrongSignature},
        HdrFailure{"NoEmptyLine", bytesOf("#?RADIANCE\nFORMAT=x\n"), EKeHdrError::CommentsIssue},
        HdrFailure{"NoResolution", bytesOf("#?RADIANCE\n\n-Y 1"), EKeHdrError::DimensionRead},
        HdrFailure{"BadResolution", hdrHeader("-Y one +X 1"), EKeHdrError::ScanDimension},
        HdrFailure{"ZeroWidth", hdrHeader("-Y 4 +X 0"), EKeHdrError::ZeroDimension},
        HdrFailure{"Huge", hdrHeader("-Y 100000 +X 100000"), EKeHdrError::TooLarge},
        HdrFailure{"ShortFlat", hdrHeader("-Y 2 +X 2") + kPixel, EKeHdrError::ReadData},
        // A run longer than the rest of the scanline would write past it.
        HdrFailure{"RunPastTheLine", hdrHeader("-Y 1 +X 8") + Bytes{2, 2, 0, 8, 128 + 9, 1},
                   EKeHdrError::ReadData},
        HdrFailure{"ZeroRun", hdrHeader("-Y 1 +X 8") + Bytes{2, 2, 0, 8, 0, 1},
                   EKeHdrError::ReadData},
        HdrFailure{"WrongLineWidth", hdrHeader("-Y 1 +X 8") + Bytes{2, 2, 0, 9, 128 + 8, 1},
                   EKeHdrError::ReadData},
        // A repeat with nothing before it in the line has nothing to repeat.
        HdrFailure{"RepeatFirst", hdrHeader("-Y 1 +X 2") + Bytes{1, 1, 1, 2},
                   EKeHdrError::ReadData},
        HdrFailure{"RepeatPastTheLine", hdrHeader("-Y 1 +X 2") + kPixel + Bytes{1, 1, 1, 5},
                   EKeHdrError::ReadData}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A PNG file of 16-bit greyscale rows, each row with its filter byte.
Bytes chunk(const char* type, const Bytes& data)
{
    // PNG stores numbers high byte first, and the length counts the data alone, without type or
    // checksum.
    Bytes out = {static_cast<uint8_t>(data.size() >> 24), static_cast<uint8_t>(data.size() >> 16),
                 static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
    Bytes body = bytesOf(type) + data;
    // The checksum covers type and data but not the length, hence the joined body.
    const uLong crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
    return out + body +
           Bytes{static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                 static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
}

Bytes png(uint32_t width, uint32_t height, uint8_t depth, const Bytes& rows)
{
    Bytes compressed(compressBound(static_cast<uLong>(rows.size())));
    uLongf size = static_cast<uLongf>(compressed.size());
    compress(compressed.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
    // compressBound gives only an upper limit; without the trim, IDAT would end in unused bytes.
    compressed.resize(size);
    // Width and height fill only their lowest byte, so pictures can be at most 255 on a side. The
    // first 0 after the depth selects greyscale.
    const Bytes header = {
        0, 0, 0, static_cast<uint8_t>(width), 0, 0, 0, static_cast<uint8_t>(height), depth, 0,
        0, 0, 0};
    return Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'} + chunk("IHDR", header) +
           chunk("IDAT", compressed) + chunk("IEND", {});
}

// Row 0 unfiltered (1000, 65535); row 1 with the Up filter, encoding (1001, 0).
const Bytes kRows = {0, 0x03, 0xe8, 0xff, 0xff, 2, 0x00, 0x01, 0x01, 0x01};

TEST(Png16, DecodesFilteredRowsToMachineOrder)
{
    SKePng16Picture picture;
    ASSERT_TRUE(keDecodePng16Grey(png(2, 2, 16, kRows), picture));
    // The Up filter adds the byte above, modulo 256 and without carry between bytes: 0xe8 + 1
    // gives 0x03e9, which is 1001, and 0xff + 1 gives 0 twice.
    EXPECT_EQ(picture.samples, (std::vector<uint16_t>{1000, 65535, 1001, 0}));
}

TEST(Png16, OtherPicturesAndDamageGiveNoImage)
{
    SKePng16Picture picture;
    EXPECT_FALSE(keIsPng16Grey(png(2, 2, 8, kRows)));
    EXPECT_FALSE(keDecodePng16Grey(png(2, 3, 16, kRows), picture)); // too little data
    Bytes badFilter = kRows;
    // Each row takes 1 + 2 * 2 = 5 bytes, so index 5 is row 1's filter byte; PNG defines only
    // filters 0 to 4.
    badFilter[5] = 7;
    EXPECT_FALSE(keDecodePng16Grey(png(2, 2, 16, badFilter), picture));
    Bytes file = png(2, 2, 16, kRows);
    // The 20 bytes are the 12 of IEND, IDAT's 4 of checksum and the last 4 of its compressed data.
    file.resize(file.size() - 20); // cut inside IDAT
    EXPECT_FALSE(keDecodePng16Grey(file, picture));
}

class ImageLoaders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = keTestDevice(irr::video::EDT_NULL);
        ASSERT_TRUE(device);
        manager = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
        ASSERT_TRUE(manager->succeeded());
    }

    KeIrrPtr<irr::video::IImage> load(const Bytes& bytes, const char* name)
    {
        // The final false leaves the buffer with the caller's vector, which must outlive the file;
        // the file is therefore dropped before returning.
        irr::io::IReadFile* file = device->getFileSystem()->createMemoryReadFile(
            const_cast<uint8_t*>(bytes.data()), static_cast<irr::s32>(bytes.size()), name, false);
        auto image = KeIrrPtr<irr::video::IImage>::adopt(
            device->getVideoDriver()->createImageFromFile(file));
        file->drop();
        return image;
    }

    // Declared before the manager, so that the manager, built on this device, is released first.
    KeIrrPtr<irr::IrrlichtDevice> device;
    KeIrrPtr<CKeManager> manager;
};

TEST_F(ImageLoaders, HdrBecomesHalfFloatRgba)
{
    Bytes file = hdrHeader("-Y 1 +X 2") + kPixel + kPixel;
    const auto image = load(file, "sky.hdr");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getColorFormat(), irr::video::ECF_A16B16G16R16F);
    const auto* halfs = static_cast<const uint16_t*>(image->lock());
    EXPECT_EQ(keHalfToFloat(halfs[4]), 1.f);
    EXPECT_EQ(keHalfToFloat(halfs[5]), 0.5f);
    EXPECT_EQ(keHalfToFloat(halfs[6]), 0.25f);
    EXPECT_EQ(keHalfToFloat(halfs[7]), 1.f);
    // With no extension to go by, the file has to be recognised by its content.
    EXPECT_TRUE(load(file, "sky-without-extension"));
}

// Asked directly: Irrlicht's own TGA loader reads before the start of files
// this small when the driver offers them to every loader.
TEST_F(ImageLoaders, HdrFailuresAreLoggedWithTheFileName)
{
    KeLogCapture log;
    const auto loader = KeIrrPtr<CKeImageLoaderHDR>::adopt(new CKeImageLoaderHDR());
    const auto loadDirect = [&](const Bytes& bytes, const char* name)
    {
        irr::io::IReadFile* file = device->getFileSystem()->createMemoryReadFile(
            const_cast<uint8_t*>(bytes.data()), static_cast<irr::s32>(bytes.size()), name, false);
        auto image = KeIrrPtr<irr::video::IImage>::adopt(loader->loadImage(file));
        file->drop();
        return image;
    };
    EXPECT_FALSE(loadDirect(hdrHeader("-Y 2 +X 2") + kPixel, "short.hdr"));
    EXPECT_TRUE(log.contains("read_hdr(): unexpected EOF reading data\n")) << log.text();
    EXPECT_TRUE(log.contains("CKeImageLoaderHDR short.hdr: failed read data")) << log.text();
    EXPECT_FALSE(loadDirect(bytesOf("#?RADIANCE\n\n-Y 0 +X 1\n"), "zero.hdr"));
    EXPECT_TRUE(log.contains("CKeImageLoaderHDR zero.hdr: zero dimension")) << log.text();
    // Exactly the ten signature bytes: long enough to pass the size check, but nothing follows.
    // Both messages are expected, so the missing signature end is logged without stopping the
    // load.
    EXPECT_FALSE(loadDirect(bytesOf("#?RADIANCE"), "tiny.hdr"));
    EXPECT_TRUE(log.contains("CKeImageLoaderHDR tiny.hdr: wrong signature end")) << log.text();
    EXPECT_TRUE(log.contains("CKeImageLoaderHDR tiny.hdr: comments issue")) << log.text();
    EXPECT_TRUE(loader->isALoadableFileExtension("a.HDR"));
    EXPECT_TRUE(loader->isALoadableFileExtension("a.rgbe"));
    // A trailing dot, meaning an empty extension, is accepted, while a name without a dot is not.
    EXPECT_TRUE(loader->isALoadableFileExtension("a."));
    EXPECT_FALSE(loader->isALoadableFileExtension("a"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.png"));
}

TEST_F(ImageLoaders, SixteenBitGreyPngKeepsEverySample)
{
    const auto image = load(png(2, 2, 16, kRows), "height.png");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getColorFormat(), irr::video::ECF_R32F);
    const auto* values = static_cast<const float*>(image->lock());
    // Samples are stored as value / 65535, so adding 0.5 before truncating absorbs float error.
    // The neighbours 1000 and 1001 share their high byte and would become equal if cut to 8 bits.
    EXPECT_EQ(static_cast<int>(values[0] * 65535.f + 0.5f), 1000);
    EXPECT_EQ(values[1], 1.f);
    EXPECT_EQ(static_cast<int>(values[2] * 65535.f + 0.5f), 1001);
    EXPECT_EQ(values[3], 0.f);
}

TEST_F(ImageLoaders, EightBitPngIsLeftToIrrlicht)
{
    // Two rows, each a filter byte 0 and two one-byte samples, which puts 40 at (1, 1).
    const auto image = load(png(2, 2, 8, {0, 10, 20, 0, 30, 40}), "grey8.png");
    ASSERT_TRUE(image);
    EXPECT_NE(image->getColorFormat(), irr::video::ECF_R32F);
    EXPECT_EQ(image->getPixel(1, 1).getRed(), 40u);
}

} // namespace
