/*
 * Supplies two clock constants to effects. getBindFunction() matches a constant's semantic and
 * hands back one of two static senders. The sender later casts the bind it receives back to this
 * class, so it must be called with the object it came from. It reads the shared sources at that
 * moment, so the value is current at each send.
 */
#include "render/CKeEffectBindTime.h"

using namespace irr;

CKeEffectBindTime::CKeEffectBindTime(std::shared_ptr<const SKeBindSources> sources)
    : sources_(std::move(sources))
{
}

KeFxBindFunction CKeEffectBindTime::getBindFunction(const SKeFxConstBind& constant, int*)
{
    if (constant.semantic == "Time" || constant.semantic == "Time0_X")
        return &sendDeviceTime;
    if (constant.semantic == "TimeScene")
        return &sendSceneTime;
    // Null means that this binder has no value for the semantic.
    return nullptr;
}

void CKeEffectBindTime::sendDeviceTime(IKeEffectBind& bind,
                                       video::IMaterialRendererServices* services,
                                       const SKeFxConstBind& constant, const int*)
{
    const SKeBindSources& sources = *static_cast<CKeEffectBindTime&>(bind).sources_;
    // Without a device the shader gets 0. A timer at 1500 ms gives 1.5 in the first float.
    const u32 ms = sources.device ? sources.device->getTimer()->getTime() : 0;
    const float seconds[16] = {float(ms) / 1000.0f, 0, 0, 0};
    keFxSetFloats(services, constant, seconds, 1);
}

void CKeEffectBindTime::sendSceneTime(IKeEffectBind& bind,
                                      video::IMaterialRendererServices* services,
                                      const SKeFxConstBind& constant, const int*)
{
    const SKeBindSources& sources = *static_cast<CKeEffectBindTime&>(bind).sources_;
    const s32 ms = sources.sceneExt ? sources.sceneExt->getSceneTime() : 0;
    const float seconds[16] = {float(ms) / 1000.0f, 0, 0, 0};
    keFxSetFloats(services, constant, seconds, 1);
}
