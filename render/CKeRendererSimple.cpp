/*
 * Draws a frame by handing the camera effect pass a callback that has the scene manager draw
 * everything. The clear colour and the effect list are read from the context on each call, so
 * changes there show in the next frame.
 */
#include "render/CKeRendererSimple.h"

#include "core/KeIrrlicht.h"

CKeRendererSimple::CKeRendererSimple(irr::IrrlichtDevice* device, IKeRendererCtx* context,
                                     IKeVideoDriverExt* driverExt)
    : device_(device), context_(KeIrrPtr<IKeRendererCtx>::share(context)),
      cameraEffects_(
          KeIrrPtr<CKeCameraEffectPass>::adopt(new CKeCameraEffectPass(device, driverExt)))
{
}

bool CKeRendererSimple::render(irr::video::ITexture* target)
{
    const irr::video::SColor clear =
        context_ ? context_->getFrameInfo().clearColor : irr::video::SColor(0);
    // Static, so the reference below stays bound to a living, empty list when there is no context.
    static const std::vector<CKeEffect*> kNone;
    const std::vector<CKeEffect*>& effects =
        context_ ? context_->getFrameInfo().cameraEffects : kNone;
    irr::scene::ISceneManager* scene = device_->getSceneManager();
    cameraEffects_->render(effects, target, clear,
                           [scene](irr::video::ITexture*) { scene->drawAll(); });
    return true;
}

bool CKeRendererSimple::getMaterialEffect(irr::core::stringc& outEffectFile,
                                          SShaderMacroList& outMacros, int materialType)
{
    if (!surfaceEffects_)
        return IKeRenderer::getMaterialEffect(outEffectFile, outMacros, materialType);
    // The material type plays no part here, and macros left in the caller's list are dropped.
    outEffectFile = "Forward.hlsl";
    outMacros.clear();
    return true;
}
