// Turns the bytes of an mp3 file (or MPEG layer 1/2) into 16-bit PCM, whole,
// from memory: music read from a mounted archive never touches the disk.
// The bytes are untrusted: damaged frames are skipped by the decoder, a file
// without one good frame or whose format changes midway is refused, and the
// decoded size is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct SKePcm
{
    int sampleRate = 0;
    int channels = 0;             // 1 or 2
    std::vector<int16_t> samples; // interleaved

    // Sample frames: one sample per channel.
    int64_t frames() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
};

// Decoded music larger than this is refused (about 50 minutes of 44.1 kHz
// stereo): a tiny file of minimal frames would otherwise expand a thousandfold.
constexpr size_t KE_MUSIC_MAX_DECODED_BYTES = size_t(512) << 20;

std::optional<SKePcm> keDecodeMp3(std::span<const uint8_t> bytes, std::string& outError,
                                  size_t maxDecodedBytes = KE_MUSIC_MAX_DECODED_BYTES);
