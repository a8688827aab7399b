// Radiance RGBE pictures (.hdr): header, resolution line and the three
// scanline encodings (flat, the old run-length form and the adaptive
// run-length form with components stored apart). Pure decoding over bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Larger pictures are refused: 8192 x 8192 pixels. Rows are stored as they
// are decoded, so a header that promises more than the data hold costs nothing.
constexpr uint64_t KE_HDR_MAX_PIXELS = 8192ull * 8192ull;

enum class EKeHdrError
{
    None,
    WrongSize,
    WrongSignature,
    CommentsIssue,
    DimensionRead,
    ScanDimension,
    ZeroDimension,
    TooLarge,
    ReadData,
};

struct SKeHdrPicture
{
    uint32_t width = 0;
    uint32_t height = 0;
    // Red, green, blue, alpha per pixel, rows top first.
    std::vector<float> rgba;
    // The signature line had no end (decoding still goes on).
    bool signatureEndMissing = false;
};

bool keIsRadianceSignature(std::span<const uint8_t> bytes);
// Pictures of more than maxPixels pixels are refused before rows are stored.
EKeHdrError keDecodeRadianceHdr(std::span<const uint8_t> bytes, SKeHdrPicture& out,
                                uint64_t maxPixels = KE_HDR_MAX_PIXELS);
