#include "kf/KfTrack.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace
{

constexpr uint32_t kMaxFrames = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());

// Words a group takes, or 0 when its tag is unknown.
uint64_t groupWords(uint32_t tag, uint32_t n)
{
    if (tag == KF_TRACK_RUN)
        return 3;
    if (tag == KF_TRACK_DAT)
        return uint64_t{n} + 2;
    return 0;
}

float groupValue(const uint32_t* words, uint32_t offset, uint32_t frameInGroup)
{
    const uint32_t at = words[offset] == KF_TRACK_RUN ? offset + 2 : offset + 2 + frameInGroup;
    return std::bit_cast<float>(words[at]);
}

// Index of the group that holds frame: the last whose first frame is not
// after it. Written without a data-dependent branch, since sample times are
// unpredictable and a mispredicted branch per step costs more than the step.
uint32_t findGroup(const KfTrack& track, uint32_t frame)
{
    const uint32_t* first = track.groupFirstFrame;
    const uint32_t bucket = frame >> track.bucketShift;
    size_t base = track.bucketGroup[bucket];
    size_t count = track.bucketGroup[bucket + 1] - base + 1;
    while (count > 1)
    {
        const size_t half = count / 2;
        base = first[base + half] <= frame ? base + half : base;
        count -= half;
    }
    return static_cast<uint32_t>(base);
}

float frameInGroup(const KfTrack& track, uint32_t group, uint32_t frame)
{
    return groupValue(track.words, track.groupOffset[group], frame - track.groupFirstFrame[group]);
}

} // namespace

bool kfCheckTrack(std::span<const uint32_t> words, KfTrackShape& shape, std::string& error)
{
    shape = {};
    uint64_t frames = 0;
    size_t at = 0;
    while (at < words.size())
    {
        if (words.size() - at < 2)
        {
            error = "FP_C group at word " + std::to_string(at) + " has no count";
            return false;
        }
        const uint32_t tag = words[at];
        const uint32_t n = words[at + 1];
        const uint64_t size = groupWords(tag, n);
        if (size == 0)
        {
            error = "FP_C group tag " + std::to_string(tag) + " at word " + std::to_string(at) +
                    " is neither 0 (RUN) nor 1 (DAT)";
            return false;
        }
        if (size > words.size() - at)
        {
            error = "FP_C group at word " + std::to_string(at) + " needs " + std::to_string(size) +
                    " words, only " + std::to_string(words.size() - at) + " left";
            return false;
        }
        frames += n;
        if (frames > kMaxFrames)
        {
            error = "FP_C track covers more than " + std::to_string(kMaxFrames) + " frames";
            return false;
        }
        if (n > 0)
            ++shape.coveringGroups;
        at += static_cast<size_t>(size);
    }
    shape.frames = static_cast<uint32_t>(frames);
    return true;
}

// Never more buckets than groups, so the index stays within a small
// multiple of the track's own words however many frames a run covers.
static uint32_t bucketShift(const KfTrackShape& shape)
{
    uint32_t shift = KF_TRACK_BUCKET_SHIFT;
    while ((shape.frames >> shift) > shape.coveringGroups)
        ++shift;
    return shift;
}

size_t kfTrackIndexSize(const KfTrackShape& shape)
{
    if (shape.frames == 0)
        return 0;
    return 2 * size_t{shape.coveringGroups} + (shape.frames >> bucketShift(shape)) + 2;
}

// The index of a checked track with frames > 0, whose bucket shift is
// shift, into index (kfTrackIndexSize words).
static void fillIndex(std::span<const uint32_t> words, const KfTrackShape& shape, uint32_t shift,
                      std::span<uint32_t> index)
{
    const size_t groups = shape.coveringGroups;
    uint32_t* const firstFrame = index.data();
    uint32_t* const offset = firstFrame + groups;
    uint32_t* const buckets = offset + groups;
    const size_t bucketCount = index.size() - 2 * groups;
    const uint64_t lastFrame = shape.frames - 1;
    const uint64_t roundUp = (uint64_t{1} << shift) - 1;
    // One walk over the group heads: a covering group holds the frames
    // [frame, frame + n), so it is the holder of every bucket whose target
    // frame falls there. Bucket k's target is k << shift for the buckets up
    // to the last frame, which is the target of all the buckets after them.
    uint32_t frame = 0;
    uint32_t group = 0;
    size_t bucket = 0;
    for (size_t at = 0; at < words.size();)
    {
        const uint32_t n = words[at + 1];
        if (n > 0)
        {
            firstFrame[group] = frame;
            offset[group] = static_cast<uint32_t>(at);
            const uint64_t end = uint64_t{frame} + n;
            const size_t through = end > lastFrame
                                       ? bucketCount
                                       : std::min<size_t>(bucketCount, (end + roundUp) >> shift);
            for (; bucket < through; ++bucket)
                buckets[bucket] = group;
            ++group;
        }
        frame += n;
        at += words[at] == KF_TRACK_RUN ? 3 : size_t{n} + 2;
    }
}

void kfIndexTrack(std::span<const uint32_t> words, const KfTrackShape& shape,
                  std::span<uint32_t> index)
{
    if (shape.frames > 0)
        fillIndex(words, shape, bucketShift(shape), index);
}

KfTrack kfTrackView(std::span<const uint32_t> words, const KfTrackShape& shape,
                    const uint32_t* index)
{
    KfTrack track;
    track.words = words.data();
    track.wordCount = static_cast<uint32_t>(words.size());
    track.frames = shape.frames;
    track.groupCount = shape.coveringGroups;
    track.groupFirstFrame = index;
    track.groupOffset = index + shape.coveringGroups;
    track.bucketGroup = index + 2 * size_t{shape.coveringGroups};
    track.bucketShift = bucketShift(shape);
    return track;
}

// The shape of a track that kfCheckTrack accepts, found without building
// any message; false for any track it refuses.
static bool measureTrack(std::span<const uint32_t> words, KfTrackShape& shape)
{
    uint64_t frames = 0;
    uint32_t groups = 0;
    const size_t size = words.size();
    for (size_t at = 0; at < size;)
    {
        if (size - at < 2 || words[at] > KF_TRACK_DAT)
            return false;
        const uint32_t n = words[at + 1];
        const uint64_t need = words[at] == KF_TRACK_RUN ? 3 : uint64_t{n} + 2;
        if (need > size - at)
            return false;
        frames += n;
        groups += n > 0 ? 1 : 0;
        at += static_cast<size_t>(need);
    }
    if (frames > kMaxFrames)
        return false;
    shape = {static_cast<uint32_t>(frames), groups};
    return true;
}

bool kfAddTrack(std::span<const uint32_t> words, std::vector<uint32_t>& pool, KfTrackShape& shape,
                size_t& indexAt, std::string& error)
{
    // The quick walk passes the tracks of real files; kfCheckTrack walks a
    // refused one again for its message.
    if (!measureTrack(words, shape) && !kfCheckTrack(words, shape, error))
        return false;
    indexAt = pool.size();
    if (shape.frames == 0)
        return true;
    const uint32_t shift = bucketShift(shape);
    const size_t size = 2 * size_t{shape.coveringGroups} + (shape.frames >> shift) + 2;
    pool.resize(indexAt + size);
    fillIndex(words, shape, shift, std::span<uint32_t>(pool.data() + indexAt, size));
    return true;
}

float kfTrackFrame(const KfTrack& track, uint32_t frame)
{
    return frameInGroup(track, findGroup(track, frame), frame);
}

float kfTrackFrameByWalk(std::span<const uint32_t> words, uint32_t frame)
{
    uint32_t start = 0;
    for (size_t at = 0; at + 1 < words.size();)
    {
        const uint32_t n = words[at + 1];
        if (frame - start < n)
            return groupValue(words.data(), static_cast<uint32_t>(at), frame - start);
        start += n;
        at += static_cast<size_t>(groupWords(words[at], n));
    }
    return 0.0f;
}

KfTrackSample kfSampleTrack(const KfTrack* track, float t)
{
    KfTrackSample sample;
    if (!track || track->frames == 0)
        return sample;
    const uint32_t last = track->frames - 1;
    // NaN samples like a time before the start.
    if (!(t > 0.0f))
    {
        sample.va = sample.vb = kfTrackFrame(*track, 0);
        return sample;
    }
    const float f = std::floor(t);
    if (f < static_cast<float>(last))
    {
        const auto index = static_cast<uint32_t>(f);
        const uint32_t group = findGroup(*track, index);
        sample.index = index;
        sample.t = t;
        sample.exact = false;
        sample.va = frameInGroup(*track, group, index);
        // The next frame is in this group or, since indexed groups are never
        // empty, in the one right after it.
        const bool sameGroup =
            group + 1 == track->groupCount || index + 1 < track->groupFirstFrame[group + 1];
        sample.vb = frameInGroup(*track, sameGroup ? group : group + 1, index + 1);
        return sample;
    }
    sample.index = last;
    sample.t = static_cast<float>(last);
    sample.va = sample.vb = kfTrackFrame(*track, last);
    return sample;
}

float kfLerpSample(const KfTrackSample& sample)
{
    if (sample.exact)
        return sample.va;
    return sample.va + (sample.t - static_cast<float>(sample.index)) * (sample.vb - sample.va);
}
