// Radiance RGBE pictures (.hdr): header, resolution line and the three
// scanline encodings (flat, the old run-length form and the adaptive
// run-length form with components stored apart). Pure decoding over bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Larger pictures are refused instead of allocated: 16384 x 16384 pixels.
constexpr uint64_t KE_HDR_MAX_PIXELS = 16384ull * 16384ull;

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
EKeHdrError keDecodeRadianceHdr(std::span<const uint8_t> bytes, SKeHdrPicture& out);
