/*
 * Reads entries as numbers at a frame or a time. The AtFrame functions fetch one whole frame
 * through trackAtFrame, while Step and Lerp get a KfTrackSample from kfSampleTrack and differ in
 * how they reduce it to a float. What an entry yields depends on its kind and type: an Array
 * supplies one component per element, an FP_C Value its track, and other Values their stored
 * items.
 */
#include "kf/KfSample.h"

#include "core/KeLog.h"
#include "kf/KfDocument.h"
#include "kf/KfTrack.h"

#include <algorithm>

namespace
{

float trackAtFrame(const KfTrack* track, int frame)
{
    // An empty track must leave here, since frames - 1 would wrap to a huge last frame.
    if (!track || track->frames == 0)
        return 0.0f;
    const uint32_t last = track->frames - 1;
    // On a 10-frame track, frame -3 reads frame 0 and frame 25 reads frame 9. Negative frames are
    // caught before the cast, which would turn them into large numbers and select the last frame.
    const uint32_t at = frame <= 0 ? 0 : std::min(static_cast<uint32_t>(frame), last);
    return kfTrackFrame(*track, at);
}

float valueAtFrame(const KfNode* value, int frame)
{
    // The caller has already checked that value is present and is a Value.
    if (value->type == KF_FP_C)
        return trackAtFrame(value->track, frame);
    return kfFloatItem(value, 0);
}

float elementAtFrame(const KfNode* array, uint32_t index, int frame)
{
    // kfElement returns null past the end, so an array with fewer elements than components gives 0
    // for the rest.
    const KfElement* element = kfElement(array, index);
    if (!element)
        return 0.0f;
    if (array->type == KF_FP_C)
        return trackAtFrame(element->track, frame);
    // Elements carry no type of their own; the array's type applies to them all.
    return kfFloatItem(element, array->type, 0);
}

template <size_t N> std::array<float, N> atFrame(const KfNode* entry, int frame)
{
    std::array<float, N> out{};
    if (!entry)
        return out;
    // An FP_C Value has a single track, so all components receive the same number. A plain Value
    // gives item i to component i.
    for (uint32_t i = 0; i < N; ++i)
    {
        if (entry->kind == KF_ARRAY)
            out[i] = elementAtFrame(entry, i, frame);
        else if (entry->kind == KF_VALUE && entry->type == KF_FP_C)
            out[i] = trackAtFrame(entry->track, frame);
        else
            out[i] = kfFloatItem(entry, i);
    }
    return out;
}

// Step and Lerp on one entry: an FP_C Value is sampled, any other Value
// gives its first item, an Array is refused.
template <class Pick> float sampleScalar(const KfNode* entry, float t, Pick pick)
{
    if (!entry)
        return 0.0f;
    if (entry->kind == KF_ARRAY)
    {
        keLog(KE_LOG_ERROR, "KF_FP_Lerp not supported on array\n");
        return 0.0f;
    }
    if (entry->kind == KF_VALUE && entry->type == KF_FP_C)
        return pick(kfSampleTrack(entry->track, t));
    // Reached by plain Values and by Nodes; kfFloatItem returns 0 for a Node.
    return kfFloatItem(entry, 0);
}

bool isTrackArray(const KfNode* entry, uint32_t elements)
{
    // The exact count matters: lerpN indexes the elements directly, without a range check.
    return entry->kind == KF_ARRAY && entry->type == KF_FP_C && entry->count == elements;
}

bool isFloatValue(const KfNode* entry)
{
    return entry->kind == KF_VALUE && entry->type == KF_FP;
}

template <size_t N> std::array<float, N> lerpN(const KfNode* entry, float t, const char* refusal)
{
    std::array<float, N> out{};
    if (!entry)
        return out;
    // Stricter than sampleScalar: I4 and U4 Values, and a single FP_C Value, fall through to the
    // refusal below and give zeros.
    if (isFloatValue(entry))
    {
        for (uint32_t i = 0; i < N; ++i)
            out[i] = kfFloatItem(entry, i);
        return out;
    }
    if (!isTrackArray(entry, N))
    {
        // The message is passed as an argument so that it is not read as a format string.
        keLog(KE_LOG_ERROR, "%s", refusal);
        return out;
    }
    for (uint32_t i = 0; i < N; ++i)
        out[i] = kfLerpSample(kfSampleTrack(entry->elements[i].track, t));
    return out;
}

} // namespace

float KF_FP_AtFrame(const KfNode* entry, int frame)
{
    if (!entry)
        return 0.0f;
    // For an Array the scalar form reads element 0 and ignores the others.
    if (entry->kind == KF_ARRAY)
        return elementAtFrame(entry, 0, frame);
    if (entry->kind == KF_VALUE)
        return valueAtFrame(entry, frame);
    return 0.0f;
}

KfFloat2 KF_FP2_AtFrame(const KfNode* entry, int frame)
{
    return atFrame<2>(entry, frame);
}

KfFloat3 KF_FP3_AtFrame(const KfNode* entry, int frame)
{
    return atFrame<3>(entry, frame);
}

float KF_FP_Step(const KfNode* entry, float t)
{
    // va is the earlier of the two values in the sample, so the result holds until t reaches the
    // next frame.
    return sampleScalar(entry, t, [](const KfTrackSample& sample) { return sample.va; });
}

float KF_FP_Lerp(const KfNode* entry, float t)
{
    return sampleScalar(entry, t, kfLerpSample);
}

KfFloat2 KF_FP2_Lerp(const KfNode* entry, float t)
{
    return lerpN<2>(entry, t, "KF_FP2_Lerp: unsupported value/valtype/array size\n");
}

KfFloat3 KF_FP3_Lerp(const KfNode* entry, float t)
{
    return lerpN<3>(entry, t, "KF_FP3_Lerp: unsupported value/valtype/array size\n");
}
