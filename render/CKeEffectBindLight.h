// The scene's lights for both stages, by number: light N is the N-th light
// child of the scene root. Also the ambient colour.
#pragma once

#include "effects/IKeEffectBind.h"
#include "render/SKeBindSources.h"

#include <memory>

class CKeEffectBindLight final : public IKeEffectBind
{
public:
    explicit CKeEffectBindLight(std::shared_ptr<const SKeBindSources> sources);

    bool onSetMaterial(const irr::video::SMaterial&, const SKePassUse&, int) override
    {
        return true;
    }
    // bindData: the light number and, for matrices, the transpose flag.
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;

    const SKeBindSources& sources() const { return *sources_; }

private:
    std::shared_ptr<const SKeBindSources> sources_;
};

// The light children of the root as the light bind numbers them; null (with
// the bind's error logged) when there is no light `index`.
irr::scene::ILightSceneNode* keBindLight(const SKeBindSources& sources, int index);
