/*
 * Creates the render targets, contexts and renderers for one device and hands the objects out as
 * counted interface pointers. The order of calls matters: the light pre-pass renderer finds its
 * targets by name when it initialises, so createRenderTargets has to run before createRendererLpp,
 * and a context is made before the renderer that takes it. Renderers that follow the previous
 * frame share the manager's single last-frame object. Where a step of the setup fails, the caller
 * gets an empty pointer or false instead of a half-built object.
 */
#include "render/CKeRendererManager.h"

#include "core/KeIrrlicht.h"
#include "core/KeLog.h"
#include "core/KeTextureFlagGuard.h"
#include "render/CKeRendererCmds.h"
#include "render/CKeRendererCtx.h"
#include "render/CKeRendererCtxAdv.h"
#include "render/CKeRendererLpp.h"
#include "render/CKeRendererSimple.h"
#include "render/IKeManager.h"
#include "render/KeRenderTargets.h"

using namespace irr;

namespace
{
bool createTarget(video::IVideoDriver* driver, const SKeRenderTargetSpec& spec)
{
    // Only a starting value: a format that cannot be converted fails the target before the driver
    // is asked for a texture.
    video::ECOLOR_FORMAT format = video::ECF_A8R8G8B8;
    if (!keIrrColorFormat(spec.format, format))
        return false;
    return driver->addRenderTargetTexture(spec.size, spec.name.c_str(), format) != nullptr;
}
} // namespace

CKeRendererManager::CKeRendererManager(IrrlichtDevice* device, IKeManager* manager,
                                       IKeSceneManager* sceneExt)
    : device_(device), manager_(manager), sceneExt_(sceneExt),
      lastFrameInfo_(KeIrrPtr<CKeLastFrameInfo>::adopt(new CKeLastFrameInfo(device, sceneExt)))
{
}

bool CKeRendererManager::createRenderTargets(int colorFormat,
                                             std::optional<core::dimension2du> size)
{
    video::IVideoDriver* driver = device_->getVideoDriver();
    const core::dimension2du full = size ? *size : driver->getScreenSize();
    // Named so that it lives until the function returns and spans the whole loop; an unnamed
    // temporary would be destroyed at the end of this statement.
    const KeTextureFlagGuard noMipMaps(driver, video::ETCF_CREATE_MIP_MAPS, false);
    bool screenTargets = true;
    bool shadowMaps = true;
    for (const SKeRenderTargetSpec& spec : keRenderTargetSpecs(colorFormat, full))
    {
        // The conditional picks which flag takes the result, and the loop goes on after a failure.
        // If one shadow map fails and the rest succeed, screenTargets stays true, shadowMaps
        // becomes false, and the second message below is the one logged.
        const bool made = createTarget(driver, spec);
        (spec.shadowMap ? shadowMaps : screenTargets) &= made;
    }
    if (!screenTargets)
    {
        keLog(KE_LOG_ERROR, "CKeRenderTargets failed to create render targets");
        return false;
    }
    if (!shadowMaps)
    {
        keLog(KE_LOG_ERROR, "CKeRenderTargets failed to create shadow map render targets");
        return false;
    }
    return true;
}

KeIrrPtr<IKeRendererCtx> CKeRendererManager::createContextSimple()
{
    return KeIrrPtr<IKeRendererCtx>::adopt(new CKeRendererCtx());
}

KeIrrPtr<IKeRendererCtx>
CKeRendererManager::createContextAdv(const SKeRendererShaderFiles& shaderFiles)
{
    // The constructor runs even with a null manager; only init is held back by the check.
    auto context = KeIrrPtr<CKeRendererCtxAdv>::adopt(new CKeRendererCtxAdv(device_, manager_));
    if (!manager_ || !context->init(shaderFiles))
        return {};
    // The local pointer drops its reference on return, so the result takes one of its own.
    return KeIrrPtr<IKeRendererCtx>::share(context.get());
}

KeIrrPtr<IKeRenderer> CKeRendererManager::createRendererSimple(IKeRendererCtx* context)
{
    return KeIrrPtr<IKeRenderer>::adopt(new CKeRendererSimple(
        device_, context, manager_ ? manager_->getVideoDriverExt() : nullptr));
}

KeIrrPtr<IKeRenderer>
CKeRendererManager::createRendererLpp(IKeRendererCtx* context,
                                      const std::vector<std::string>& effectFiles)
{
    auto renderer = KeIrrPtr<CKeRendererLpp>::adopt(new CKeRendererLpp(device_, manager_, context));
    // The renderer does not own this object, so the manager must outlive it.
    renderer->setLastFrameInfo(lastFrameInfo_.get());
    if (!renderer->init(effectFiles))
        return {};
    return KeIrrPtr<IKeRenderer>::share(renderer.get());
}

KeIrrPtr<IKeRenderer> CKeRendererManager::createRendererCmds(IKeRendererCtx* context,
                                                             const char* commandFile)
{
    (void)context;
    (void)commandFile;
    keNotAvailable("CKeRendererCmds");
    return {};
}

KeIrrPtr<IKeRenderer> CKeRendererManager::createRendererCommands(
    IKeRendererCtx* context, const std::vector<SKeRenderCommand>& commands,
    const std::vector<CKeEffect*>& effects, const std::vector<scene::ILightSceneNode*>& lights)
{
    // A null context also casts to null, so it is turned down like a simple one, before anything
    // is created.
    auto* advanced = dynamic_cast<CKeRendererCtxAdv*>(context);
    if (!advanced)
        return {};
    auto renderer = KeIrrPtr<CKeRendererCmds>::adopt(
        new CKeRendererCmds(device_, manager_, advanced, sceneExt_, lastFrameInfo_.get()));
    // The commands are built only once init has succeeded.
    if (!renderer->init() || !renderer->buildCommands(commands, effects, lights))
        return {};
    return KeIrrPtr<IKeRenderer>::share(renderer.get());
}

bool CKeRendererManager::createRendererTextures(const SKeRenderCommandList& commands)
{
    return textures_.create(device_->getVideoDriver(),
                            manager_ ? manager_->getVideoDriverExt() : nullptr, commands);
}
