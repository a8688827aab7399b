#include "render/CKeRendererSimple.h"

#include "core/KeIrrlicht.h"

CKeRendererSimple::CKeRendererSimple(irr::IrrlichtDevice* device, IKeRendererCtx* context)
    : device_(device), context_(KeIrrPtr<IKeRendererCtx>::share(context))
{
}

bool CKeRendererSimple::render(irr::video::ITexture* target)
{
    const irr::video::SColor clear =
        context_ ? context_->getFrameInfo().clearColor : irr::video::SColor(0);
    device_->getVideoDriver()->setRenderTarget(target, true, true, clear);
    device_->getSceneManager()->drawAll();
    return true;
}

bool CKeRendererSimple::getMaterialEffect(irr::core::stringc& outEffectFile,
                                          SShaderMacroList& outMacros, int materialType)
{
    if (!surfaceEffects_)
        return IKeRenderer::getMaterialEffect(outEffectFile, outMacros, materialType);
    outEffectFile = "Forward.hlsl";
    outMacros.clear();
    return true;
}
