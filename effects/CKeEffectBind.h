// The bind that serves last: a constant gets the value stored in its
// parameter's slot, as the effect's setters left it.
#pragma once

#include "effects/IKeEffectBind.h"

class CKeEffectBind final : public IKeEffectBind
{
public:
    bool onSetMaterial(const irr::video::SMaterial&, const SKePassUse&, int) override
    {
        return true;
    }
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;
};
