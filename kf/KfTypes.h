// The entries of a loaded KF tree. Everything here is read-only once a
// document is built and stays valid until the document is released.
#pragma once

#include <cstdint>

enum KfKind : uint32_t
{
    KF_NODE = 0,
    KF_VALUE = 1,
    KF_ARRAY = 2,
};

enum KfValueType : uint32_t
{
    KF_I4 = 0,
    KF_U4 = 1,
    KF_FP = 2,
    KF_STR = 3,
    KF_FP_C = 4,
};

constexpr uint32_t KF_VALUE_TYPE_COUNT = 5;

// Nodes nest at most this many levels below the root.
constexpr int KF_MAX_NESTING = 19;

// Group tags of a run-length coded float track.
constexpr uint32_t KF_TRACK_RUN = 0;
constexpr uint32_t KF_TRACK_DAT = 1;

// Frames per bucket of a track's bucket table, at least: a track covers
// more frames per bucket when it has fewer groups than buckets, so that a
// long constant run never costs more index than its group.
constexpr uint32_t KF_TRACK_BUCKET_SHIFT = 6;

// A float track (FP_C data) with an index of its groups, built once at load
// so that finding the group of a frame is a short search instead of a walk
// from the start of the track. Only groups that cover at least one frame are
// indexed; their first frames are strictly increasing. The bucket table
// narrows the search: with B = 1 << bucketShift frames per bucket, bucket k
// holds the indexed group of frame min(k * B, frames - 1), so frame f lies
// between the groups of buckets f / B and f / B + 1.
struct KfTrack
{
    const uint32_t* words = nullptr;
    uint32_t wordCount = 0;
    uint32_t frames = 0;
    uint32_t groupCount = 0;
    const uint32_t* groupFirstFrame = nullptr; // groupCount entries
    const uint32_t* groupOffset = nullptr;     // word offset of each indexed group
    const uint32_t* bucketGroup = nullptr;     // (frames >> bucketShift) + 2 entries
    uint32_t bucketShift = KF_TRACK_BUCKET_SHIFT;
};

// One element of an Array: the same count and data meaning as a Value.
struct KfElement
{
    uint32_t count = 0;
    uint32_t words = 0; // 32-bit words in the data block (numeric types)
    const void* data = nullptr;
    const KfTrack* track = nullptr; // FP_C only
};

struct KfNode
{
    KfKind kind = KF_NODE;
    KfValueType type = KF_I4; // Value and Array
    const char* name = "";
    // Node: children; Value: items, string length or frames; Array: elements.
    uint32_t count = 0;
    uint32_t words = 0; // Value: 32-bit words in the data block (numeric types)
    const KfNode* const* children = nullptr;
    const void* data = nullptr;
    const KfElement* elements = nullptr;
    const KfTrack* track = nullptr; // FP_C Value only
};

const char* kfValueTypeName(KfValueType type);
