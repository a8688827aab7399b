// Clock values for both stages: the device timer and the scene time, in
// seconds.
#pragma once

#include "effects/IKeEffectBind.h"
#include "render/SKeBindSources.h"

#include <memory>

// Holds only a shared pointer to the bind sources, so their lifetime is covered as long as the
// binder exists. The senders are static because KeFxBindFunction is filled with a plain function
// address; they reach sources_ through the bind argument.
class CKeEffectBindTime final : public IKeEffectBind
{
public:
    explicit CKeEffectBindTime(std::shared_ptr<const SKeBindSources> sources);

    // Nothing here depends on the material, so it is accepted without a look.
    bool onSetMaterial(const irr::video::SMaterial&, const SKePassUse&, int) override
    {
        return true;
    }
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;

private:
    static void sendDeviceTime(IKeEffectBind& bind, irr::video::IMaterialRendererServices* services,
                               const SKeFxConstBind& constant, const int* bindData);
    static void sendSceneTime(IKeEffectBind& bind, irr::video::IMaterialRendererServices* services,
                              const SKeFxConstBind& constant, const int* bindData);

    std::shared_ptr<const SKeBindSources> sources_;
};
