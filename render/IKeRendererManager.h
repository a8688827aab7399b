// Makes renderer contexts and renderers, the named render targets they
// share, and owns the last-frame information.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/IKeLastFrameInfo.h"
#include "render/IKeRenderer.h"
#include "render/IKeRendererCtx.h"
#include "render/SKeRenderCommand.h"

#include <irrlicht/IReferenceCounted.h>
#include <irrlicht/dimension2d.h>
#include <optional>
#include <string>
#include <vector>

// Engine shader file paths handed to the advanced context, and the SMAA switch.
struct SKeRendererShaderFiles
{
    bool smaa = false;
    std::vector<std::string> paths;
};

class IKeRendererManager : public irr::IReferenceCounted
{
public:
    ~IKeRendererManager() override = default;

    // Without a size the screen size is used.
    virtual bool createRenderTargets(int colorFormat,
                                     std::optional<irr::core::dimension2du> size) = 0;
    virtual KeIrrPtr<IKeRendererCtx> createContextSimple() = 0;
    virtual KeIrrPtr<IKeRendererCtx>
    createContextAdv(const SKeRendererShaderFiles& shaderFiles) = 0;
    virtual KeIrrPtr<IKeRenderer> createRendererSimple(IKeRendererCtx* context) = 0;
    virtual KeIrrPtr<IKeRenderer>
    createRendererLpp(IKeRendererCtx* context, const std::vector<std::string>& effectFiles) = 0;
    virtual KeIrrPtr<IKeRenderer> createRendererCmds(IKeRendererCtx* context,
                                                     const char* commandFile) = 0;
    // The "Create Texture" targets of a command list (render/KeRendererTextures.h).
    virtual bool createRendererTextures(const SKeRenderCommandList& commands) = 0;
    virtual IKeLastFrameInfo* getLastFrameInfo() = 0;
};
