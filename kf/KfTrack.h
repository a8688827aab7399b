// Run-length coded float tracks: checking their groups at load, indexing
// them, and reading frames. A track is a sequence of groups, RUN (tag, n,
// value) or DAT (tag, n, n values); frame k lies in the first group whose
// frames cover k.
#pragma once

#include "kf/KfTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct KfTrackShape
{
    uint32_t frames = 0;
    uint32_t coveringGroups = 0; // groups with n > 0
};

// Checks that every group has a known tag and fits the words, and that the
// frames add up to something a frame number can address. On failure fills
// error and returns false.
bool kfCheckTrack(std::span<const uint32_t> words, KfTrackShape& shape, std::string& error);

// Words of a checked track's index: first frames, word offsets, buckets.
size_t kfTrackIndexSize(const KfTrackShape& shape);

// Fills the index (kfTrackIndexSize words) of a checked track.
void kfIndexTrack(std::span<const uint32_t> words, const KfTrackShape& shape,
                  std::span<uint32_t> index);

// A track over its words and its index.
KfTrack kfTrackView(std::span<const uint32_t> words, const KfTrackShape& shape,
                    const uint32_t* index);

// Checks a track and appends its index to pool: the first frames of its
// covering groups, then their word offsets. indexAt is where they start.
bool kfAddTrack(std::span<const uint32_t> words, std::vector<uint32_t>& pool, KfTrackShape& shape,
                size_t& indexAt, std::string& error);

// Value of frame (< track.frames) through the index.
float kfTrackFrame(const KfTrack& track, uint32_t frame);

// Value of frame by walking the groups from the start of the track; the
// index must always agree with it.
float kfTrackFrameByWalk(std::span<const uint32_t> words, uint32_t frame);

struct KfTrackSample
{
    uint32_t index = 0;
    float t = 0.0f;
    float va = 0.0f;
    float vb = 0.0f;
    bool exact = true;
};

// The two frames around time t (clamped to the track); a track without
// frames samples as 0.
KfTrackSample kfSampleTrack(const KfTrack* track, float t);

// va, or va + (t - index) * (vb - va) in single precision.
float kfLerpSample(const KfTrackSample& sample);
