// The fallback renderer: Irrlicht draws the whole scene with its own
// materials and sorting, cleared with the scene's background colour.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "render/IKeRenderer.h"
#include "render/IKeRendererCtx.h"

class CKeRendererSimple final : public IKeRenderer
{
public:
    // The device is not owned; the context (may be null) is held.
    CKeRendererSimple(irr::IrrlichtDevice* device, IKeRendererCtx* context);

    bool render(irr::video::ITexture* target) override;
    bool init() override { return true; }

private:
    irr::IrrlichtDevice* device_;
    KeIrrPtr<IKeRendererCtx> context_;
};
