// The renderer manager over one device. The command-file renderer is not
// built yet: it answers none.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "render/CKeLastFrameInfo.h"
#include "render/IKeRendererManager.h"
#include "render/SKeRenderCommand.h"
#include "render/KeRendererTextures.h"

#include <vector>

class CKeEffect;
class IKeManager;
class IKeSceneManager;

class CKeRendererManager final : public IKeRendererManager
{
public:
    // None of them is owned; the engine manager and the scene-manager
    // extension may be null.
    CKeRendererManager(irr::IrrlichtDevice* device, IKeManager* manager, IKeSceneManager* sceneExt);

    bool createRenderTargets(int colorFormat, std::optional<irr::core::dimension2du> size) override;
    KeIrrPtr<IKeRendererCtx> createContextSimple() override;
    KeIrrPtr<IKeRendererCtx> createContextAdv(const SKeRendererShaderFiles& shaderFiles) override;
    KeIrrPtr<IKeRenderer> createRendererSimple(IKeRendererCtx* context) override;
    KeIrrPtr<IKeRenderer> createRendererLpp(IKeRendererCtx* context,
                                            const std::vector<std::string>& effectFiles) override;
    KeIrrPtr<IKeRenderer> createRendererCmds(IKeRendererCtx* context,
                                             const char* commandFile) override;
    bool createRendererTextures(const SKeRenderCommandList& commands) override;
    // The command renderer of a scene's command list on the advanced
    // context; effects and lights are what its parameters index. None
    // (logged) when a command cannot be built.
    KeIrrPtr<IKeRenderer>
    createRendererCommands(IKeRendererCtx* context, const std::vector<SKeRenderCommand>& commands,
                           const std::vector<CKeEffect*>& effects,
                           const std::vector<irr::scene::ILightSceneNode*>& lights);
    IKeLastFrameInfo* getLastFrameInfo() override { return lastFrameInfo_.get(); }

private:
    irr::IrrlichtDevice* device_;
    IKeManager* manager_;
    IKeSceneManager* sceneExt_;
    KeIrrPtr<CKeLastFrameInfo> lastFrameInfo_;
    KeRendererTextures textures_;
};
