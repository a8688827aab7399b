// Rotation tracks are stored as heading, pitch and bank angles; blending the
// angles one by one would swing the wrong way round, so both key rotations
// go through quaternions and the blend comes back as angles.
#include "core/KeLog.h"
#include "kf/KfDocument.h"
#include "kf/KfSample.h"
#include "kf/KfTrack.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

struct Quat
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

Quat quatFromAngles(float a, float b, float c)
{
    const double sa = std::sin(a * 0.5), ca = std::cos(a * 0.5);
    const double sb = std::sin(b * 0.5), cb = std::cos(b * 0.5);
    const double sc = std::sin(c * 0.5), cc = std::cos(c * 0.5);
    Quat q;
    q.x = static_cast<float>(sa * cb * cc - ca * sb * sc);
    q.y = static_cast<float>(ca * sb * cc + sa * cb * sc);
    q.z = static_cast<float>(ca * cb * sc - sa * sb * cc);
    q.w = static_cast<float>(ca * cb * cc + sa * sb * sc);
    const float length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (length2 != 1.0f)
    {
        const float scale = 1.0f / std::sqrt(length2);
        q = {q.x * scale, q.y * scale, q.z * scale, q.w * scale};
    }
    return q;
}

// Not normalised: the angle conversion divides by the length itself.
Quat slerp(Quat q1, const Quat& q2, float u)
{
    float d = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    if (d < 0.0f)
    {
        q1 = {-q1.x, -q1.y, -q1.z, -q1.w};
        d = -d;
    }
    float s1 = 1.0f - u;
    float s2 = u;
    if (1.0f - d >= 0.05f)
    {
        const float theta = std::acos(d);
        const float sinTheta = std::sin(theta);
        s1 = std::sin((1.0f - u) * theta) / sinTheta;
        s2 = std::sin(u * theta) / sinTheta;
    }
    return {s1 * q1.x + s2 * q2.x, s1 * q1.y + s2 * q2.y, s1 * q1.z + s2 * q2.z,
            s1 * q1.w + s2 * q2.w};
}

KfFloat3 anglesFromQuat(const Quat& q)
{
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    const double s = 2.0 * (w * x - y * z);
    const double half = std::numbers::pi / 2.0;
    if (std::fabs(s - 1.0) <= 1e-6)
        return {0.0f, static_cast<float>(half), static_cast<float>(-2.0 * std::atan2(y, w))};
    if (std::fabs(s + 1.0) <= 1e-6)
        return {0.0f, static_cast<float>(-half), static_cast<float>(2.0 * std::atan2(y, w))};
    const double length2 = x * x + y * y + z * z + w * w;
    const double outZ = std::atan2(2.0 * (x * y + w * z), w * w - x * x + y * y - z * z);
    const double outX = std::atan2(2.0 * (x * z + w * y), w * w - x * x - y * y + z * z);
    const double outY = std::asin(std::clamp(s / length2, -1.0, 1.0));
    return {static_cast<float>(outX), static_cast<float>(outY), static_cast<float>(outZ)};
}

KfFloat3 slerpTracks(const KfNode* entry, float t)
{
    KfTrackSample samples[3];
    bool blended = false;
    for (uint32_t i = 0; i < 3; ++i)
    {
        samples[i] = kfSampleTrack(entry->elements[i].track, t);
        blended = blended || !samples[i].exact;
    }
    // Tracks of different lengths may clamp at different frames; a clamped
    // track has va == vb, so the fraction of any blending track serves all.
    const float u = blended ? t - std::floor(t) : 0.0f;
    const Quat q1 = quatFromAngles(samples[0].va, samples[1].va, samples[2].va);
    const Quat q2 = quatFromAngles(samples[0].vb, samples[1].vb, samples[2].vb);
    return anglesFromQuat(slerp(q1, q2, u));
}

} // namespace

KfFloat3 KF_FP3_Slerp_HPB_To_XYZ(const KfNode* entry, float t)
{
    if (!entry)
        return {};
    if (entry->kind == KF_VALUE && entry->type == KF_FP)
        return anglesFromQuat(
            quatFromAngles(kfFloatItem(entry, 0), kfFloatItem(entry, 1), kfFloatItem(entry, 2)));
    if (entry->kind == KF_ARRAY && entry->type == KF_FP_C && entry->count == 3)
        return slerpTracks(entry, t);
    keLog(KE_LOG_ERROR, "KF_FP3_Slerp_HPB_To_XYZ: unsupported value/valtype/array size\n");
    return {};
}
