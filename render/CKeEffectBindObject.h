// The scene's objects for both stages, by number (object N is the N-th
// mesh-type child of the scene root), one at a time or as packed arrays.
#pragma once

#include "effects/IKeEffectBind.h"
#include "render/SKeBindSources.h"

#include <memory>
#include <vector>

class CKeEffectBindObject final : public IKeEffectBind
{
public:
    static constexpr int kMaxObjects = 200;

    explicit CKeEffectBindObject(std::shared_ptr<const SKeBindSources> sources);

    bool onSetMaterial(const irr::video::SMaterial&, const SKePassUse&, int) override
    {
        return true;
    }
    // bindData: the first object and the number of objects.
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;

    // Objects first to first + count - 1, or none (logged) when one is missing.
    const std::vector<irr::scene::ISceneNode*>* objects(int first, int count);
    std::vector<float>& buffer() { return buffer_; }

private:
    std::shared_ptr<const SKeBindSources> sources_;
    std::vector<irr::scene::ISceneNode*> objects_;
    std::vector<float> buffer_;
};
