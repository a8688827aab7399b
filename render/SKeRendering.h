// The application frame's state: the renderer objects in use and what the
// application wants the next frames drawn with. The engine owns one and
// lends it with keUseRendering.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "render/CKeRendererManager.h"
#include "render/IKeRenderer.h"
#include "render/IKeRendererCtx.h"
#include "render/SKeRenderSettings.h"

#include <functional>

struct SKeRendering
{
    SKeAppRenderSettings settings;
    irr::IrrlichtDevice* device = nullptr;
    // Declared in creation order: the renderer goes first, the manager last.
    KeIrrPtr<CKeRendererManager> manager;
    KeIrrPtr<IKeRendererCtx> context;
    KeIrrPtr<IKeRenderer> renderer;
    // A shown scene's own renderer (its render commands) in place of the
    // one above while it is set.
    KeIrrPtr<IKeRenderer> selected;
    irr::video::ITexture* dummyTarget = nullptr;
    bool advanced = false;
    bool sceneOpen = false;
    bool targetsRendered = false;
    bool deviceReset = false;
    std::function<void()> overlayFlush;
};
