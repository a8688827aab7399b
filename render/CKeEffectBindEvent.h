// The mouse as the engine's input recorder last saw it, for both stages.
#pragma once

#include "effects/IKeEffectBind.h"
#include "render/SKeBindSources.h"

#include <memory>

class CKeEffectBindEvent final : public IKeEffectBind
{
public:
    explicit CKeEffectBindEvent(std::shared_ptr<const SKeBindSources> sources);

    // Nothing is gathered per material, since sendMouse reads its sources when it is called.
    bool onSetMaterial(const irr::video::SMaterial&, const SKePassUse&, int) override
    {
        return true;
    }
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;

private:
    static void sendMouse(IKeEffectBind& bind, irr::video::IMaterialRendererServices* services,
                          const SKeFxConstBind& constant, const int* bindData);

    // Must not be null, because sendMouse dereferences it unchecked; the events pointer inside it
    // may be null.
    std::shared_ptr<const SKeBindSources> sources_;
};
