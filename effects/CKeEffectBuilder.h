// Turns a definition into a runnable effect: parameter slots with their
// defaults, one shader material type per pass (through the shader services),
// render states, every shader constant resolved once to a bind and a
// register, texture layers and their samplers, and the textures the
// parameters name. One builder per effect being built.
#pragma once

#include "core/KeIrrPtr.h"
#include "effects/CKeEffect.h"
#include "effects/CKeEffectTechLookup.h"
#include "effects/IKeEffectBind.h"
#include "effects/IKeEffectTextureResolver.h"
#include "shader/IKeGPUProgrammingServices.h"

#include <string>
#include <vector>

class IKeVideoDriverExt;

struct SKeFxBuildContext
{
    IKeGPUProgrammingServices* services = nullptr;
    IKeVideoDriverExt* driverExt = nullptr;
    const std::vector<KeIrrPtr<IKeEffectBind>>* binds = nullptr; // the plain bind last
    const std::vector<KeIrrPtr<IKeEffectTextureResolver>>* resolvers = nullptr;
    const std::vector<std::string>* includeDirectories = nullptr;
    const std::vector<std::string>* textureDirectories = nullptr;
    CKeEffectTechLookup* techniqueLookup = nullptr;
    irr::video::IShaderConstantSetCallBack* callback = nullptr;
};

class CKeEffectBuilder
{
public:
    CKeEffectBuilder(const SKeFxBuildContext& context, CKeEffect& effect)
        : context_(context), effect_(effect)
    {
    }

    // `macros` ends with an empty name (may be null); `baseMaterial` serves
    // passes that name none (-1: solid). False with errorText set on failure.
    bool build(const SKeShaderDefine* macros, int baseMaterial);
    const std::string& errorText() const { return errorText_; }

private:
    bool initParameters();
    bool initTechniques(const SKeShaderDefine* macros, int baseMaterial);
    bool initPass(const CKeEffectDef::SPass& definitionPass, const SKeShaderDefine* macros,
                  int baseMaterial, SKeFxPass& pass);
    bool initConstantBind(const CKeEffectDef::SShader& stage, SKeFxPass& pass);
    bool initTextureBind(EKeFxShaderStage stage, int parameter, int layer, SKeFxPass& pass,
                         SKeFxShader& shader);
    bool loadTextures();
    void setMaterialLayers();
    std::string findShaderFile(const std::string& source) const;
    bool fail(const std::string& text)
    {
        if (errorText_.empty())
            errorText_ = text;
        return false;
    }

    const SKeFxBuildContext& context_;
    CKeEffect& effect_;
    std::string effectDirectory_;
    std::string errorText_;
};

// Irrlicht's wrap mode for a wrap word of a definition ("REPEAT", "CLAMP",
// "MIRROR", ...), repeat for an empty or unknown word.
irr::u8 keFxWrapMode(const std::string& word);
// The sampler settings of a definition sampler and the texture's annotations.
SKeFxSampler keFxSamplerOf(const CKeEffectDef::SParameter& parameter);
