// The previous frame for both stages: its camera matrices, the frame rate,
// the frame count and the camera-cut flag.
#pragma once

#include "effects/IKeEffectBind.h"
#include "render/SKeBindSources.h"

#include <memory>

class CKeEffectBindLastFrameInfo final : public IKeEffectBind
{
public:
    explicit CKeEffectBindLastFrameInfo(std::shared_ptr<const SKeBindSources> sources);

    bool onSetMaterial(const irr::video::SMaterial&, const SKePassUse&, int) override
    {
        return true;
    }
    // bindData: the value and, for matrices, the transpose flag.
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;

    const SKeBindSources& sources() const { return *sources_; }

private:
    std::shared_ptr<const SKeBindSources> sources_;
};
