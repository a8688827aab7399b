// Samplers: the values of KF entries at a scene frame or time (in frames).
// Every sampler accepts a missing entry and returns zeros for it; a Value
// shorter than the items asked for gives 0 for the missing ones, and a track
// without frames samples as 0.
#pragma once

#include "kf/KfTypes.h"

#include <array>

using KfFloat2 = std::array<float, 2>;
using KfFloat3 = std::array<float, 3>;

// Values read once: an FP Value's items, or frame min(frame, count - 1) of a
// track. On an Array, component i comes from element i.
float KF_FP_AtFrame(const KfNode* entry, int frame);
KfFloat2 KF_FP2_AtFrame(const KfNode* entry, int frame);
KfFloat3 KF_FP3_AtFrame(const KfNode* entry, int frame);

// A track's value at the frame before t, without blending.
float KF_FP_Step(const KfNode* entry, float t);

// Linear interpolation of tracks; FP Values are constant.
float KF_FP_Lerp(const KfNode* entry, float t);
KfFloat2 KF_FP2_Lerp(const KfNode* entry, float t);
KfFloat3 KF_FP3_Lerp(const KfNode* entry, float t);

// A heading/pitch/bank rotation interpolated through quaternions, returned
// as the three angles (radians) of the engine's rotation convention.
KfFloat3 KF_FP3_Slerp_HPB_To_XYZ(const KfNode* entry, float t);
