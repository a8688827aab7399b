// World, view and projection transforms of the driver and their products
// and inverses, for both stages.
#pragma once

#include "effects/IKeEffectBind.h"

class CKeEffectBindTransform final : public IKeEffectBind
{
public:
    bool onSetMaterial(const irr::video::SMaterial&, const SKePassUse&, int) override
    {
        return true;
    }
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;
};
