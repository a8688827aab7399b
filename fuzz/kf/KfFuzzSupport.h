// What every KF fuzzer does with a document that loaded: read every entry
// through every sampler and write it back out, so that a tree that passed
// the load checks but would break a reader shows up here.
#pragma once

#include "core/KeLog.h"
#include "kf/KfDocument.h"
#include "kf/KfSample.h"
#include "kf/KfWriter.h"

#include <cmath>

inline void kfFuzzQuietLog()
{
    keSetPrintSink([](std::string_view) {});
}

inline void kfFuzzSample(const KfNode* entry)
{
    static const float times[] = {-1.0f, 0.0f, 0.5f, 1.0f, 2.75f, 1e6f, NAN, INFINITY};
    for (float t : times)
    {
        volatile float sink = KF_FP_Lerp(entry, t) + KF_FP_Step(entry, t) +
                              KF_FP2_Lerp(entry, t)[1] + KF_FP3_Lerp(entry, t)[2] +
                              KF_FP3_Slerp_HPB_To_XYZ(entry, t)[0];
        (void)sink;
    }
    for (int frame : {-1, 0, 1, 1000000})
    {
        volatile float sink = KF_FP_AtFrame(entry, frame) + KF_FP2_AtFrame(entry, frame)[1] +
                              KF_FP3_AtFrame(entry, frame)[2] + kfFloat(entry) +
                              static_cast<float>(kfInt(entry));
        (void)sink;
    }
}

inline void kfFuzzWalk(const KfNode* node, int depth)
{
    if (!node || depth > 64)
        return;
    kfFuzzSample(node);
    (void)kfFind(node, "Scene");
    for (uint32_t i = 0; i < kfChildCount(node); ++i)
        kfFuzzWalk(kfChild(node, i), depth + 1);
}

inline void kfFuzzDocument(const KfDocument& document)
{
    kfFuzzWalk(document.root, 0);
    volatile size_t sink = kfWriteText(document).size() + kfWriteBinary(document).size();
    (void)sink;
}
