// Picture sizes read from PNG and JPEG headers alone, so what a file expands
// to is known before a decoder allocates it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

struct SKeImageSize
{
    uint32_t width = 0;
    uint32_t height = 0;
};

// The eight bytes every PNG file starts with.
constexpr size_t KE_PNG_SIGNATURE_SIZE = 8;
bool keIsPngSignature(std::span<const uint8_t> bytes);
bool keIsJpegSignature(std::span<const uint8_t> bytes);
// From the IHDR chunk, which a PNG file must start with.
std::optional<SKeImageSize> kePngSize(std::span<const uint8_t> bytes);
// From the first start-of-frame segment; none when the segments before it
// run past the end of the bytes.
std::optional<SKeImageSize> keJpegSize(std::span<const uint8_t> bytes);
