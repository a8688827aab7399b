// The fallback renderer: Irrlicht draws the whole scene with its sorting,
// cleared with the scene's background colour; the shown camera effects then
// draw over it, one full-screen pass each. Materials with LightWave surfaces
// are drawn with the engine's forward material effect unless the setup asks
// for Irrlicht's own materials (shaders 0) or the driver cannot run effects.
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
    // "Forward.hlsl" without macros while surface effects are on; else none.
    bool getMaterialEffect(irr::core::stringc& outEffectFile, SShaderMacroList& outMacros,
                           int materialType) override;
    void useSurfaceEffects(bool on) { surfaceEffects_ = on; }
    bool init() override { return true; }

private:
    irr::IrrlichtDevice* device_;
    KeIrrPtr<IKeRendererCtx> context_;
    bool surfaceEffects_ = false;
    KeIrrPtr<CKeCameraEffectPass> cameraEffects_;
};
