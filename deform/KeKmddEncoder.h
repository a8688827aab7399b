// Writes ".kmdd" caches: per channel and frame it tries every prediction
// kind the chain allows and every residual coding, and keeps the smallest
// payload. Residuals are taken against the values the decoder will rebuild,
// so quantisation errors do not pile up along a chain.
#pragma once

#include "deform/KeKmdd.h"

#include <optional>

struct SKeKmddEncodeOptions
{
    float step = 1.0f;           // quantisation step S: residual unit S / 1000
    uint32_t intraInterval = 10; // every this many frames one is stored raw
};

// The frames to write: `frames` × `points` × 3 floats (x, y, z of each point),
// one time per frame, and the rest frame (points × 3 floats).
struct SKeKmddSource
{
    uint32_t frames = 0;
    uint32_t points = 0;
    std::span<const float> rest;
    std::span<const float> positions;
    std::span<const float> times;
};

bool keKmddEncode(const SKeKmddSource& source, const SKeKmddEncodeOptions& options,
                  std::vector<uint8_t>& out, std::string& outError);

// One channel's residuals in a coding; none when the coding cannot hold them
// (a range too wide, unequal values for the constant coding, a code past 32
// bits). Rice takes its parameter k from `riceK`, or chooses it when negative.
std::optional<std::vector<uint8_t>>
keKmddEncodeResiduals(EKeKmddCoding coding, std::span<const int64_t> residuals, int riceK = -1);
