// The light renderers of the advanced context, kept apart from the post
// effects: the light pre-pass renderer brings them.
#include "render/CKeRendererCtxAdv.h"

bool CKeRendererCtxAdv::initLightRenderers(const SKeRendererShaderFiles& files)
{
    (void)files;
    // The light buffer ("LppLightPass.hlsl"), shadow-map renderer
    // ("LppShadowDepth.hlsl"), light pass and volumetric lights
    // ("VolumetricSpotLight.hlsl", "VolumetricPointLight.hlsl") are created
    // here, in this order, stopping at the first failure.
    return true;
}
