/*
 * Turns a parsed effect definition into a drawable CKeEffect. It copies the parameters with their
 * default values, compiles a shader material for each pass, and resolves the pass's render states,
 * constants and samplers, so that drawing needs no search for binds. Textures follow the passes,
 * because only those that a pass binds are loaded. Parameters are referred to by one index, shared
 * by the definition, parameters_ and values_. The first step that fails ends the build.
 */
#include "effects/CKeEffectBuilder.h"

#include "core/KeLog.h"
#include "effects/CKeEffectTextureResolver.h"
#include "effects/KeFxMacros.h"
#include "effects/KeFxTechniqueTable.h"
#include "pack/KeFileSystem.h"

#include <algorithm>
#include <cstring>
#include <irrlicht/irrMath.h>
#include <span>

namespace
{

// One wrap word a definition may use and the clamp mode it selects. Several words may share a
// mode, and letter case does not matter.
struct SWrapWord
{
    const char* word;
    irr::video::E_TEXTURE_CLAMP mode;
};

// Irrlicht 1.8's clamp modes; GL has no separate "border" mirror variants,
// so those mirror once and clamp to the border colour.
constexpr SWrapWord kWrapWords[] = {
    {"WRAP", irr::video::ETC_REPEAT},
    {"REPEAT", irr::video::ETC_REPEAT},
    {"CLAMP", irr::video::ETC_CLAMP},
    {"CLAMP_TO_EDGE", irr::video::ETC_CLAMP_TO_EDGE},
    {"CLAMP_TO_BORDER", irr::video::ETC_CLAMP_TO_BORDER},
    {"BORDER", irr::video::ETC_CLAMP_TO_BORDER},
    {"MIRROR", irr::video::ETC_MIRROR},
    {"MIRRORED_REPEAT", irr::video::ETC_MIRROR},
    {"MIRROR_CLAMP", irr::video::ETC_MIRROR_CLAMP},
    {"MIRROR_CLAMP_TO_EDGE", irr::video::ETC_MIRROR_CLAMP_TO_EDGE},
    {"MIRROR_ONCE", irr::video::ETC_MIRROR_CLAMP_TO_EDGE},
    {"MIRROR_CLAMP_TO_BORDER", irr::video::ETC_MIRROR_CLAMP_TO_BORDER},
};

struct SDepthWord
{
    const char* word;
    irr::video::E_COMPARISON_FUNC comparison;
};

// Irrlicht 1.8 numbers these as the engine does; it has no "never" (its 0
// turns the depth test off), so that word is refused below.
constexpr SDepthWord kDepthWords[] = {
    {"LESS", irr::video::ECFN_LESS},         {"LEQUAL", irr::video::ECFN_LESSEQUAL},
    {"EQUAL", irr::video::ECFN_EQUAL},       {"GREATER", irr::video::ECFN_GREATER},
    {"NOTEQUAL", irr::video::ECFN_NOTEQUAL}, {"GEQUAL", irr::video::ECFN_GREATEREQUAL},
    {"ALWAYS", irr::video::ECFN_ALWAYS},
};

const CKeEffectDef::SShader* findStage(const CKeEffectDef::SPass& pass, EKeFxStage stage)
{
    for (const CKeEffectDef::SShader& shader : pass.shaders)
        if (shader.stage == stage)
            return &shader;
    return nullptr;
}

// Only the word true counts, in any letter case; 1 or yes are false.
bool isTrue(const std::string& value)
{
    return keFxEqualsNoCase(value, "true");
}

// The index found here also addresses values_ and the definition's own parameter list, because
// initParameters fills them in the same order. Of two parameters with one name the first is found;
// -1 means none.
int findParameter(const std::vector<SKeFxParameter>& parameters, const std::string& name)
{
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name)
            return static_cast<int>(i);
    return -1;
}

} // namespace

irr::u8 keFxWrapMode(const std::string& word)
{
    for (const SWrapWord& w : kWrapWords)
        if (keFxEqualsNoCase(word, w.word))
            return static_cast<irr::u8>(w.mode);
    // An unknown word falls back to repeat, the default of SKeFxSampler, instead of failing the
    // build.
    return irr::video::ETC_REPEAT;
}

SKeFxSampler keFxSamplerOf(const CKeEffectDef::SParameter& parameter)
{
    SKeFxSampler sampler;
    const CKeEffectDef::SSampler& s = parameter.sampler;
    sampler.wrapU = keFxWrapMode(s.wrapS);
    sampler.wrapV = keFxWrapMode(s.wrapT);
    // Each filter word changes the settings left by the one before, so the call order min, mag,
    // mip matters. Min NEAREST with mag LINEAR ends bilinear; min LINEAR with mag NEAREST ends
    // without it; a LINEAR mip filter then turns bilinear on again along with trilinear. A word
    // not listed here changes nothing.
    auto filter = [](const std::string& word, SKeFxSampler& out, bool mip)
    {
        if (keFxEqualsNoCase(word, "NEAREST") || keFxEqualsNoCase(word, "NONE") ||
            keFxEqualsNoCase(word, "POINT"))
        {
            if (!mip)
                out.bilinear = false;
        }
        else if (keFxEqualsNoCase(word, "LINEAR") || keFxEqualsNoCase(word, "WRAP"))
        {
            out.bilinear = true;
            if (mip)
                out.trilinear = true;
        }
        else if (keFxEqualsNoCase(word, "ANISOTROPIC"))
        {
            out.bilinear = true;
            out.trilinear = true;
            out.anisotropy = 8;
        }
    };
    filter(s.minFilter, sampler, false);
    filter(s.magFilter, sampler, false);
    filter(s.mipFilter, sampler, true);
    if (const std::string* srgb = keFindFxAnnotation(parameter.annotations, "SRGB"))
        sampler.srgb = isTrue(*srgb);
    return sampler;
}

// The steps depend on each other: binds look up parameters by index, loadTextures checks which
// parameters the passes bound, and setMaterialLayers reads the slots that loadTextures filled. A
// false return can leave the effect partly filled, so it must not be used for drawing.
bool CKeEffectBuilder::build(const SKeShaderDefine* macros, int baseMaterial)
{
    effectDirectory_ = kePathPath(effect_.definition_->filePath);
    if (!initParameters())
        return fail("Unknown error init parameters");
    if (!initTechniques(macros, baseMaterial))
        return fail("Unknown error init techniques");
    if (!loadTextures())
        return fail("Unknown error load textures");
    setMaterialLayers();
    effect_.driverExt_ = context_.driverExt;
    // initConstantBind does not set a constant's slot pointer, which the stored-value senders read
    // through. This step waits until values_ and the passes have stopped growing, since growth can
    // move them.
    effect_.pointConstantsAtValues();
    effect_.collectBinds();
    if (context_.techniqueLookup)
        effect_.techniqueTable_ =
            keBuildTechniqueTable(*effect_.definition_, *context_.techniqueLookup);
    return true;
}

bool CKeEffectBuilder::initParameters()
{
    for (const CKeEffectDef::SParameter& p : effect_.definition_->parameters)
    {
        // Both lists grow together, one entry per definition parameter, textures included, so one
        // index serves for all.
        effect_.parameters_.push_back({p.name, p.type, p.semantic});
        effect_.values_.push_back(keFxDefaultSlot(p));
    }
    return true;
}

bool CKeEffectBuilder::initTechniques(const SKeShaderDefine* macros, int baseMaterial)
{
    const CKeEffectDef& definition = *effect_.definition_;
    if (definition.techniques.empty())
        return fail("Failed to get effect description");
    for (const CKeEffectDef::STechnique& t : definition.techniques)
    {
        SKeFxTechnique technique;
        technique.name = t.name;
        for (const CKeEffectDef::SPass& p : t.passes)
        {
            SKeFxPass pass;
            if (!initPass(p, macros, baseMaterial, pass))
                return false;
            technique.passes.push_back(std::move(pass));
        }
        effect_.techniques_.push_back(std::move(technique));
    }
    return true;
}

// Beside the definition first, then the include directories, then as given
// (a path the caller already made whole, or one relative to the data folder).
std::string CKeEffectBuilder::findShaderFile(const std::string& source) const
{
    // Order is priority: the first candidate that exists wins, so a file beside the definition
    // hides one of the same name in an include directory. If none exists, the name is returned
    // unchanged and no error is raised here.
    std::vector<std::string> candidates;
    if (!effectDirectory_.empty())
        candidates.push_back(keJoinDataPath(effectDirectory_, source));
    if (context_.includeDirectories)
        for (const std::string& directory : *context_.includeDirectories)
            candidates.push_back(keJoinDataPath(directory, source));
    candidates.push_back(source);
    for (const std::string& candidate : candidates)
        if (keFileExist(candidate))
            return candidate;
    return source;
}

// Builds one pass: checks stages and targets, settles base material and macros, compiles, then
// applies render states and resolves binds. Compiling must come before the binds, because
// constants are looked up through the material type it returns. On the first problem it returns
// false and the caller drops the pass.
bool CKeEffectBuilder::initPass(const CKeEffectDef::SPass& definitionPass,
                                const SKeShaderDefine* macros, int baseMaterial, SKeFxPass& pass)
{
    // Shader files, entries and targets.
    const CKeEffectDef::SShader* vertex = findStage(definitionPass, EKeFxStage::Vertex);
    const CKeEffectDef::SShader* pixel = findStage(definitionPass, EKeFxStage::Fragment);
    // A missing stage becomes an empty source, so one check for empty catches both cases, and
    // vertex and pixel may be dereferenced after it.
    const std::string vertexSource = vertex ? keFxStripFileUrl(vertex->source) : std::string();
    const std::string pixelSource = pixel ? keFxStripFileUrl(pixel->source) : std::string();
    if (vertexSource.empty())
        return fail("Inconsistent Vertex Shader Filename " + vertexSource);
    SKeShaderRequest request;
    // A target of the wrong stage, such as a pixel profile on the vertex shader, also ends in the
    // default branch.
    switch (vertex->target)
    {
    case EKeFxTarget::Vs11:
        request.vertexTarget = irr::video::EVST_VS_1_1;
        break;
    case EKeFxTarget::Vs20:
        request.vertexTarget = irr::video::EVST_VS_2_0;
        break;
    case EKeFxTarget::Vs30:
        request.vertexTarget = irr::video::EVST_VS_3_0;
        break;
    default:
        return fail("Unsupported Vertex Compiler target");
    }
    if (pixelSource.empty())
        return fail("Inconsistent Pixel Shader Filename " + pixelSource);
    switch (pixel->target)
    {
    case EKeFxTarget::Ps11:
        request.pixelTarget = irr::video::EPST_PS_1_1;
        break;
    case EKeFxTarget::Ps20:
        request.pixelTarget = irr::video::EPST_PS_2_0;
        break;
    case EKeFxTarget::Ps30:
        request.pixelTarget = irr::video::EPST_PS_3_0;
        break;
    default:
        return fail("Unsupported Pixel Compiler target");
    }
    request.vertexEntry = vertex->entry.empty() ? "main" : vertex->entry;
    request.pixelEntry = pixel->entry.empty() ? "main" : pixel->entry;

    // Base material and blend parameter.
    int passBase = -1;
    int blend = 0;
    std::string error;
    if (!keGetPassBaseMaterial(definitionPass, passBase, blend, error))
        return fail(error);
    // The pass's own base wins, then the caller's baseMaterial, then 0, which is Irrlicht's
    // EMT_SOLID. With -1 from both, the pass compiles on 0.
    if (passBase < 0)
        passBase = baseMaterial < 0 ? 0 : baseMaterial;

    // Macros: the request's, then each stage's define lines.
    const std::optional<SShaderMacroList> passMacros =
        keGetPassMacros(macros, definitionPass, error);
    if (!passMacros)
        return fail(error);
    // request.macros points into this table, so it must live until getShaderMaterial has returned.
    const std::vector<SKeShaderDefine> macroTable = keMacroTable(*passMacros);

    if (!context_.services)
        return fail("No shader services to compile with");
    request.vertexFile = findShaderFile(vertexSource);
    request.pixelFile = findShaderFile(pixelSource);
    request.callback = context_.callback;
    request.baseMaterial = static_cast<irr::video::E_MATERIAL_TYPE>(passBase);
    request.userData = 0;
    request.macros = macroTable.data();
    request.includeDirs = context_.includeDirectories;
    irr::core::stringc servicesError;
    pass.materialType = context_.services->getShaderMaterial(request, &servicesError);
    // A negative material type means the request failed; the services' own message is preferred
    // when there is one.
    if (pass.materialType < 0)
        return fail(servicesError.size() ? servicesError.c_str()
                                         : "KeGPU: addHighLevelShaderMaterial failed");
    pass.material.MaterialType = static_cast<irr::video::E_MATERIAL_TYPE>(pass.materialType);
    // Irrlicht unpacks the blend word from the float's bits, not its value.
    pass.material.MaterialTypeParam = irr::core::FR(static_cast<irr::u32>(blend));
    pass.material.Lighting = false;

    // Render states.
    bool depthTestDisabled = false;
    if (const std::string* value = keFindFxState(definitionPass.states, "depth_func"))
    {
        // The flag records that the state was given, even if its word is not in the table. ZBuffer
        // then keeps the SMaterial default, except for NEVER, which fails the pass.
        pass.stateFlags |= KE_FX_STATE_DEPTH_FUNC;
        const auto word =
            std::find_if(std::begin(kDepthWords), std::end(kDepthWords),
                         [value](const SDepthWord& w) { return keFxEqualsNoCase(*value, w.word); });
        if (word != std::end(kDepthWords))
            pass.material.ZBuffer = word->comparison;
        else if (keFxEqualsNoCase(*value, "NEVER"))
            return fail("depth_func NEVER is not available with this driver");
    }
    // Comes after depth_func so that a disabled test overrides it: LESS with depth_test_enable
    // false ends with the test off and no depth writes. The value true keeps the comparison chosen
    // above.
    if (const std::string* value = keFindFxState(definitionPass.states, "depth_test_enable"))
    {
        pass.stateFlags |= KE_FX_STATE_DEPTH_TEST;
        if (!isTrue(*value))
        {
            depthTestDisabled = true;
            pass.material.ZBuffer = irr::video::ECFN_NEVER;
            pass.material.ZWriteEnable = false;
        }
    }
    if (const std::string* value = keFindFxState(definitionPass.states, "depth_mask"))
    {
        pass.stateFlags |= KE_FX_STATE_DEPTH_MASK;
        // depth_mask true cannot turn writes back on once the test is disabled, in line with
        // OpenGL, which writes no depth without the test.
        if (!depthTestDisabled)
            pass.material.ZWriteEnable = isTrue(*value);
    }
    if (keFindFxState(definitionPass.states, "point_size_enable"))
    {
        pass.stateFlags |= KE_FX_STATE_POINT_SIZE;
        pass.material.PointCloud = true;
    }

    // Constant and texture binds, stage by stage.
    for (const CKeEffectDef::SShader& stage : definitionPass.shaders)
        if (!initConstantBind(stage, pass))
            return false;

    // Texture states bind a parameter to a pixel layer directly.
    for (const CKeEffectDef::SState& state : definitionPass.states)
    {
        if (state.name != "texture1D" && state.name != "texture2D" && state.name != "texture3D" &&
            state.name != "textureCUBE")
            continue;
        // The state's index is the pixel layer itself, so no register is asked for; a negative
        // index gives nothing to bind to.
        if (state.index < 0)
            continue;
        const int parameter = findParameter(effect_.parameters_, state.paramRef);
        if (parameter < 0)
            return fail("failed to get Param '" + state.paramRef + "' for the texture state'");
        SKeFxShader* pixelShader = nullptr;
        for (SKeFxShader& shader : pass.shaders)
            if (shader.stage == EKeFxShaderStage::Pixel)
                pixelShader = &shader;
        if (!pixelShader)
        {
            pass.shaders.push_back({EKeFxShaderStage::Pixel, {}, {}});
            pixelShader = &pass.shaders.back();
        }
        if (!initTextureBind(EKeFxShaderStage::Pixel, parameter, state.index, pass, *pixelShader))
            return false;
    }
    return true;
}

// Resolves each bind of one stage to a texture layer or to a constant with its send function. It
// needs the compiled pass.materialType and the parameters from initParameters. Results are kept
// per stage, because the same symbol can sit in different registers in the vertex and pixel
// shaders.
bool CKeEffectBuilder::initConstantBind(const CKeEffectDef::SShader& stage, SKeFxPass& pass)
{
    EKeFxShaderStage kind;
    if (stage.stage == EKeFxStage::Vertex)
        kind = EKeFxShaderStage::Vertex;
    else if (stage.stage == EKeFxStage::Fragment)
        kind = EKeFxShaderStage::Pixel;
    else
        return fail("initConstantBind: Unsupported shader stage");
    pass.shaders.push_back({kind, {}, {}});
    // This reference stays good only while nothing is added to pass.shaders, so the loop must not
    // do that.
    SKeFxShader& shader = pass.shaders.back();
    const bool isVertex = kind == EKeFxShaderStage::Vertex;
    IKeGPUProgrammingServices& services = *context_.services;

    for (const CKeEffectDef::SBind& b : stage.binds)
    {
        if (b.symbol.empty())
            return fail("Failed to get Bind name");
        const int parameter = findParameter(effect_.parameters_, b.paramRef);
        if (parameter < 0)
            return fail("failed to get Param '" + b.paramRef + "' for the Bind '" + b.symbol + "'");
        const SKeFxParameter& p = effect_.parameters_[static_cast<size_t>(parameter)];
        if (p.type == EKeFxType::Unknown)
            return fail("Failed to get Parameter Desc");

        // A constant the compiler dropped has nothing to feed.
        int handle = -1;
        const bool present = isVertex
                                 ? services.getVertexShaderConstantHandle(pass.materialType,
                                                                          b.symbol.c_str(), handle)
                                 : services.getPixelShaderConstantHandle(pass.materialType,
                                                                         b.symbol.c_str(), handle);
        if (!present)
        {
            keLog(KE_LOG_DEBUG, "CKeEffectBuilder: '%s' is not used by the %s shader",
                  b.symbol.c_str(), isVertex ? "vertex" : "pixel");
            continue;
        }
        // A register left at -1 makes keFxSetFloats go by symbol name. That happens when the
        // services know the constant but give a negative handle.
        int registerIndex = -1;
        int registerCount = 0;
        if (handle >= 0)
        {
            if (isVertex)
                services.getVertexShaderConstantDesc(pass.materialType, b.symbol.c_str(),
                                                     registerIndex, registerCount);
            else
                services.getPixelShaderConstantDesc(pass.materialType, b.symbol.c_str(),
                                                    registerIndex, registerCount);
        }

        if (keIsFxTextureType(p.type))
        {
            // For a texture the register is its sampler layer; -1 is passed on too and recorded as
            // a bind without a layer.
            if (!initTextureBind(kind, parameter, registerIndex, pass, shader))
                return false;
            continue;
        }

        SKeFxConstBind constant;
        constant.stage = kind;
        constant.type = p.type;
        constant.symbol = b.symbol;
        constant.semantic = p.semantic;
        constant.parameter = parameter;
        constant.components = keFxComponents(p.type);
        constant.registerIndex = registerIndex;
        constant.registerCount = registerCount;
        const auto& binds = *context_.binds;
        // The order of context_.binds is their priority: the first to return a function gets the
        // constant. CKeEffectBind belongs at the end, as it takes any value kind and would
        // otherwise hide the binds after it.
        for (size_t i = 0; i < binds.size() && !constant.function; ++i)
        {
            // Fresh for each bind, so what a refusing one wrote does not reach the next.
            int bindData[2] = {0, 0};
            if (KeFxBindFunction function = binds[i]->getBindFunction(constant, bindData))
            {
                constant.function = function;
                constant.bind = binds[i].get();
                constant.bindData[0] = bindData[0];
                constant.bindData[1] = bindData[1];
                // Only the last bind accepted a constant that has a semantic. With CKeEffectBind
                // in that place, the shader gets whatever the parameter's slot holds, hence a
                // warning and not a failure.
                if (i + 1 == binds.size() && !p.semantic.empty())
                    keLog(KE_LOG_WARN,
                          "Warning: %s: the Semantic '%s' has no corresponding binding",
                          effect_.name().c_str(), p.semantic.c_str());
            }
        }
        if (!constant.function)
            return fail("failed to get a bind function for " + b.symbol);
        // Each bind is listed once per pass, however many constants it feeds: five constants from
        // one bind give one entry, so it need prepare only once per draw.
        if (std::find(pass.binds.begin(), pass.binds.end(), constant.bind) == pass.binds.end())
            pass.binds.push_back(constant.bind);
        shader.constBinds.push_back(std::move(constant));
    }
    return true;
}

// Records which layer the parameter uses and gives that layer the parameter's sampler settings;
// the texture itself is set later. Valid layers are 0 to 7 for pixel and 0 to 3 for vertex
// shaders, so pixel layer 8 fails the build.
bool CKeEffectBuilder::initTextureBind(EKeFxShaderStage stage, int parameter, int layer,
                                       SKeFxPass& pass, SKeFxShader& shader)
{
    if (stage == EKeFxShaderStage::Pixel && layer >= KE_FX_PIXEL_TEXTURE_LAYERS)
        return fail("Sampler illegal index > MATERIAL_MAX_TEXTURES");
    if (stage == EKeFxShaderStage::Vertex && layer >= KE_FX_VERTEX_TEXTURE_LAYERS)
        return fail("Sampler illegal index > MATERIAL_MAX_TEXTURES_VERTEX");
    shader.textureBinds.push_back({parameter, layer});
    // A negative layer touches no layer array, but the recorded bind still counts as bound in
    // loadTextures.
    if (layer < 0)
        return true;
    const SKeFxSampler sampler =
        keFxSamplerOf(effect_.definition_->parameters[static_cast<size_t>(parameter)]);
    const std::span<SKeFxLayer> layers = stage == EKeFxShaderStage::Vertex
                                             ? std::span<SKeFxLayer>(pass.vertexLayers)
                                             : std::span<SKeFxLayer>(pass.pixelLayers);
    layers[static_cast<size_t>(layer)].sampler = sampler.flags();
    // The first pixel layers also exist in Irrlicht's material and get the settings there too.
    // With four such layers, layer 2 is set in both places and layer 5 only in pixelLayers.
    if (stage == EKeFxShaderStage::Pixel &&
        static_cast<irr::u32>(layer) < irr::video::MATERIAL_MAX_TEXTURES)
        sampler.applyTo(pass.material.TextureLayer[layer]);
    return true;
}

bool CKeEffectBuilder::loadTextures()
{
    const CKeEffectDef& definition = *effect_.definition_;
    for (size_t index = 0; index < effect_.parameters_.size(); ++index)
    {
        const SKeFxParameter& p = effect_.parameters_[index];
        if (!keIsFxTextureType(p.type))
            continue;
        // One bind in any pass of any technique is enough. Before initTechniques has run nothing
        // is bound, and no texture would be loaded.
        bool bound = false;
        for (const SKeFxTechnique& t : effect_.techniques_)
            for (const SKeFxPass& pass : t.passes)
                for (const SKeFxShader& shader : pass.shaders)
                    for (const SKeFxTextureBind& bind : shader.textureBinds)
                        bound = bound || bind.parameter == static_cast<int>(index);
        if (!bound)
        {
            keLog(KE_LOG_DEBUG,
                  "CKeEffectBuilder::loadTextures : The Texture Parameter '%s' is not bound to "
                  "any shader sampler, do not load texture.",
                  p.name.c_str());
            continue;
        }
        // Surface channels (and a sprite surface's clip image) are filled per
        // draw by the surface that is drawn.
        if (p.semantic.starts_with("LW_Tex_") || p.semantic.starts_with("LWHV_Tex_"))
            continue;
        const std::string& url = definition.parameters[index].sampler.source;
        // With neither a semantic nor a file there is nothing to resolve; the slot keeps its
        // default until a setter fills it.
        if (p.semantic.empty() && url.empty())
            continue;
        irr::video::ITexture* texture = nullptr;
        static const std::vector<std::string> kNone;
        const auto& directories =
            context_.textureDirectories ? *context_.textureDirectories : kNone;
        if (context_.resolvers)
            for (const auto& resolver : *context_.resolvers)
                if ((texture =
                         resolver->resolve(p.type, p.semantic, url, effectDirectory_, directories)))
                    break;
        // One unresolved texture fails the whole build, also when there are no resolvers to ask.
        if (!texture)
            return fail("Failed to get Texture [ Semantic=" +
                        (p.semantic.empty() ? std::string("<null>") : p.semantic) +
                        " ImageUrl=" + (url.empty() ? std::string("<null>") : url) +
                        " ] of parameter " + (p.name.empty() ? std::string("<Unknown!>") : p.name));
        keLog(KE_LOG_DEBUG,
              "CKeEffectBuilder::loadParameterTexture : loaded Semantic='%s' Url='%s'",
              p.semantic.c_str(), url.c_str());
        SKeFxValueSlot& slot = effect_.values_[index];
        slot = {};
        // A texture slot holds the pointer's bytes from word 0 and the sampler flags in word 2. A
        // 64-bit pointer takes words 0 and 1, so the flags cannot sit any lower.
        std::memcpy(slot.words.data(), &texture, sizeof texture);
        slot.words[2] = keFxSamplerOf(definition.parameters[index]).flags();
    }
    return true;
}

void CKeEffectBuilder::setMaterialLayers()
{
    for (size_t index = 0; index < effect_.parameters_.size(); ++index)
    {
        if (!keIsFxTextureType(effect_.parameters_[index].type))
            continue;
        // A null texture is skipped, so its layers keep the sampler settings from initTextureBind.
        // This is the case for parameters whose texture is only supplied after the build.
        irr::video::ITexture* texture = effect_.getTexture(static_cast<int>(index));
        const uint32_t sampler = effect_.values_[index].words[2];
        if (texture)
            effect_.setTextureAt(static_cast<int>(index), texture, sampler);
    }
}
