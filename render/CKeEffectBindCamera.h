// The active camera for both stages: its position and view determinant, its
// frustum's far corners, near, far and field of view, and the rays through
// the viewport corners.
#pragma once

#include "effects/IKeEffectBind.h"
#include "render/SKeBindSources.h"

#include <array>
#include <memory>

class CKeEffectBindCamera final : public IKeEffectBind
{
public:
    explicit CKeEffectBindCamera(std::shared_ptr<const SKeBindSources> sources);

    bool onSetMaterial(const irr::video::SMaterial&, const SKePassUse&, int) override
    {
        return true;
    }
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;

    // Far-plane corners of Projection · View, left-up, right-up, left-down,
    // right-down, in world and in view space; worked out again only when a
    // matrix changed.
    struct SFrustumCorners
    {
        std::array<irr::core::vector3df, 4> world;
        std::array<irr::core::vector3df, 4> view;
    };
    const SFrustumCorners& farCorners(const irr::core::matrix4& view,
                                      const irr::core::matrix4& projection);

    const SKeBindSources& sources() const { return *sources_; }

private:
    std::shared_ptr<const SKeBindSources> sources_;
    bool cornersValid_ = false;
    irr::core::matrix4 cornersView_;
    irr::core::matrix4 cornersProjection_;
    SFrustumCorners corners_;
};

// The determinant of a 4 × 4 matrix.
float keDeterminant(const irr::core::matrix4& m);
