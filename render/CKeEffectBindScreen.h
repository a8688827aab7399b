// Render-target and screen sizes and the pixel sizes derived from them, for
// both stages.
#pragma once

#include "effects/IKeEffectBind.h"

class CKeEffectBindScreen final : public IKeEffectBind
{
public:
    bool onSetMaterial(const irr::video::SMaterial&, const SKePassUse&, int) override
    {
        return true;
    }
    // bindData: the entry of the size table.
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;

    // The two floats of `semantic` for the given sizes; false for a semantic
    // this bind does not serve.
    static bool value(std::string_view semantic, irr::core::dimension2du target,
                      irr::core::dimension2du screen, float out[2]);
};
