// The fallback renderer: Irrlicht draws the whole scene with its own
// materials and sorting, cleared with the scene's background colour; the
// shown camera effects then draw over it, one full-screen pass each.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "render/CKeCameraEffectPass.h"
#include "render/IKeRenderer.h"
#include "render/IKeRendererCtx.h"

class IKeVideoDriverExt;

class CKeRendererSimple final : public IKeRenderer
{
public:
    // The device and the extension (may be null: no camera effects) are not
    // owned; the context (may be null) is held.
    CKeRendererSimple(irr::IrrlichtDevice* device, IKeRendererCtx* context,
                      IKeVideoDriverExt* driverExt = nullptr);

    bool render(irr::video::ITexture* target) override;
    bool init() override { return true; }

private:
    irr::IrrlichtDevice* device_;
    KeIrrPtr<IKeRendererCtx> context_;
    KeIrrPtr<CKeCameraEffectPass> cameraEffects_;
};
