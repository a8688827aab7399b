// Camera effects for renderers without a post chain: the scene is drawn into
// a screen-sized target, then each effect draws a full-screen quad with the
// previous image in texture layer 0, the last one into the real target.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "effects/CKeEffect.h"

#include <array>
#include <functional>
#include <vector>

class IKeVideoDriverExt;

class CKeCameraEffectPass final : public irr::IReferenceCounted
{
public:
    // Neither is owned; the extension gives targets the engine's orientation.
    CKeCameraEffectPass(irr::IrrlichtDevice* device, IKeVideoDriverExt* driverExt);
    ~CKeCameraEffectPass() override;

    // drawScene draws into the texture it is handed (already set and
    // cleared). Without effects it draws straight into target (null: the back
    // buffer). False when the work targets cannot be made; the scene is then
    // drawn without effects.
    bool render(const std::vector<CKeEffect*>& effects, irr::video::ITexture* target,
                irr::video::SColor clear,
                const std::function<void(irr::video::ITexture*)>& drawScene);

    // One full-screen draw of technique 0, pass 0 of the effect with source
    // in layer 0, into the current render target.
    bool drawFullScreen(CKeEffect& effect, irr::video::ITexture* source);

private:
    bool prepareTargets(irr::core::dimension2du size);
    void releaseTargets();

    irr::IrrlichtDevice* device_;
    IKeVideoDriverExt* driverExt_;
    std::array<irr::video::ITexture*, 2> work_{};
    irr::scene::SMeshBuffer quad_;
};
