/*
 * Turns a scene's description of an effect into typed parameters and hands them to the effect. The
 * KeEffectParams constructor reads the fixed values, and evaluate overwrites the animated ones for
 * a given track time, so it has to run before keApplyEffectValues for a new time to show. Textures
 * and plain values are applied by separate functions that each walk the whole list and skip the
 * other's kind. The parameters keep pointers to the document's value nodes, so the document has to
 * outlive them.
 */
#include "scene/KeEffectParams.h"

#include "core/KeLog.h"
#include "effects/CKeEffect.h"
#include "kf/KfDocument.h"
#include "kf/KfSample.h"

#include <algorithm>
#include <cctype>

namespace
{
// Folds the scene's kinds into fewer: animated and fixed scalars are both Float, vectors and
// arrays both Vector. Anything else becomes None, which keApplyEffectValues reports as an error.
EKeEffectParamKind kindOf(KeEffectParameterKind kind)
{
    switch (kind)
    {
    case KE_EFFECT_PARAM_TEXTURE:
        return EKeEffectParamKind::Texture;
    case KE_EFFECT_PARAM_ANIMATED_SCALAR:
    case KE_EFFECT_PARAM_SCALAR:
        return EKeEffectParamKind::Float;
    case KE_EFFECT_PARAM_VECTOR:
    case KE_EFFECT_PARAM_ARRAY:
        return EKeEffectParamKind::Vector;
    case KE_EFFECT_PARAM_INTEGER:
        return EKeEffectParamKind::Integer;
    case KE_EFFECT_PARAM_UNKNOWN:
        break;
    }
    return EKeEffectParamKind::None;
}

// A plain FP value of more than one item is a vector too: a float4 written
// in a scene must reach the effect whole, not as its first component.
void readFixed(SKeEffectParam& param)
{
    const KfNode* value = param.value;
    if (value->kind == KF_ARRAY)
    {
        // Holds at most four components; an array of 6 items keeps its first 4. The declared kind
        // is not changed, and keApplyEffectValues later goes by the number of floats.
        param.floatCount = int(std::min<uint32_t>(kfElementCount(value), 4));
        for (int i = 0; i < param.floatCount; ++i)
            param.floats[size_t(i)] = kfFloatItem(kfElement(value, uint32_t(i)), value->type, 0);
        return;
    }
    switch (param.kind)
    {
    case EKeEffectParamKind::Texture:
        // kfString may give null, from which a std::string must not be built.
        param.texture = kfString(value) ? kfString(value) : "";
        break;
    case EKeEffectParamKind::Integer:
        param.integer = kfInt(value);
        break;
    case EKeEffectParamKind::Float:
    case EKeEffectParamKind::Vector:
        // An animated curve has another type and matches neither branch; evaluate supplies its
        // number.
        if (value->type == KF_FP && value->count > 1)
        {
            param.kind = EKeEffectParamKind::Vector;
            param.floatCount = int(std::min<uint32_t>(value->count, 4));
            for (int i = 0; i < param.floatCount; ++i)
                param.floats[size_t(i)] = kfFloatItem(value, uint32_t(i));
        }
        else if (value->type == KF_FP)
        {
            param.floatCount = 1;
            param.floats[0] = kfFloatItem(value, 0);
        }
        break;
    case EKeEffectParamKind::None:
        break;
    }
}
} // namespace

// A missing file name or flag text becomes an empty string, so later code can use both without
// null checks.
KeEffectParams::KeEffectParams(const SKeSceneEffect& description)
    : file(description.filename ? description.filename : ""),
      compileFlags(description.cflags ? description.cflags : "")
{
    for (const SKeSceneEffectParameter& source : description.parameters)
    {
        // Continues instead of stopping, so each surplus parameter gets its own warning.
        if (params.size() >= size_t(KE_MAX_EFFECT_PARAMS))
        {
            keLog(KE_LOG_WARN, "%s: shader param '%s' ignored, more than %d parameters",
                  file.c_str(), source.name, KE_MAX_EFFECT_PARAMS);
            continue;
        }
        SKeEffectParam param;
        param.name = source.name ? source.name : "";
        param.value = source.value;
        param.kind = kindOf(source.kind);
        param.colorspace = source.imgColorspace != 0;
        param.reference = source.imgReference != 0;
        if (param.value)
            readFixed(param);
        params.push_back(std::move(param));
    }
    // Gives animated parameters their value at time 0, so the list can be applied before the first
    // evaluate from outside.
    evaluate(0);
}

// Works on the stored nodes, so it can be called again with any time, in any order. Arrays and
// parameters without a value keep what the constructor gave them.
void KeEffectParams::evaluate(float trackTime)
{
    for (SKeEffectParam& param : params)
    {
        const KfNode* value = param.value;
        if (!value || value->kind != KF_VALUE)
            continue;
        if (value->type == KF_FP_C)
        {
            param.floats[0] = KF_FP_Lerp(value, trackTime);
            // A count of 1 makes keApplyEffectValues use setFloat.
            param.floatCount = 1;
        }
        else if (value->type == KF_FP && value->count == 3)
        {
            const KfFloat3 v = KF_FP3_Lerp(value, trackTime);
            std::copy(v.begin(), v.end(), param.floats.begin());
            param.floatCount = 3;
        }
    }
}

// Splits the flags into words and defines each identifier as 1. "FOO -O2,BAR 1X A=2" gives FOO and
// BAR; the others are dropped for the dash, the leading digit and the equals sign.
SShaderMacroList keCompileFlagMacros(const std::string& flags)
{
    SShaderMacroList macros;
    std::string word;
    // Only identifiers can be macros; compiler switches such as "-O2" are
    // not for the preprocessor.
    const auto flush = [&]
    {
        // The casts keep characters above 127 from reaching the ctype functions as negative
        // values, which is undefined. Two separators in a row produce an empty word, and the first
        // test rejects it.
        const bool identifier =
            !word.empty() && !std::isdigit(static_cast<unsigned char>(word[0])) &&
            std::all_of(word.begin(), word.end(),
                        [](char c)
                        { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
        if (identifier)
            macros.push_back({word, "1"});
        // Cleared for rejected words too, or they would run into the next one.
        word.clear();
    };
    for (const char c : flags)
    {
        if (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\n' || c == '\r')
            flush();
        else
            word += c;
    }
    // The last word has no separator after it and would be lost without this call.
    flush();
    return macros;
}

// Goes on after a failure, so one call logs every texture that is missing or refused, and the
// result is false if there was at least one.
bool keApplyEffectTextures(CKeEffect& effect, const KeEffectParams& params,
                           const KeEffectTextureSource& source)
{
    bool done = true;
    const char* file = params.file.c_str();
    for (const SKeEffectParam& param : params.params)
    {
        if (param.kind != EKeEffectParamKind::Texture || param.name.empty())
            continue;
        // An empty source counts as a texture not found. The reference flag goes along so that the
        // source can tell textures to look up from textures to load, the same split the two
        // messages below make.
        irr::video::ITexture* texture = source ? source(param.texture, param.reference) : nullptr;
        if (!texture)
        {
            keLog(KE_LOG_ERROR,
                  param.reference ? "%s: failed to find texture '%s' of shader param %s"
                                  : "%s: failed to load texture '%s' of shader param %s",
                  file, param.texture.c_str(), param.name.c_str());
            done = false;
            continue;
        }
        SKeFxSampler sampler;
        // Has to be set before flags() packs the sampler's state for the effect.
        sampler.srgb = param.colorspace;
        if (!effect.setTextureByName(param.name, texture, sampler.flags()))
        {
            keLog(KE_LOG_ERROR, "%s: failed to set texture '%s' of shader param %s", file,
                  param.texture.c_str(), param.name.c_str());
            done = false;
        }
    }
    return done;
}

bool keApplyEffectValues(CKeEffect& effect, const KeEffectParams& params, bool silentUnknown)
{
    bool done = true;
    const char* file = params.file.c_str();
    for (const SKeEffectParam& param : params.params)
    {
        if (param.kind == EKeEffectParamKind::Texture)
            continue;
        if (param.kind == EKeEffectParamKind::None)
        {
            keLog(KE_LOG_ERROR, "%s: shader param '%s' unknown type %d", file, param.name.c_str(),
                  int(param.kind));
            done = false;
            continue;
        }
        // Looked up by name on each call, so one parameter list can serve effects that number
        // their parameters differently.
        const int index = effect.getParameterIndex(param.name);
        if (index < 0)
        {
            // A scene that silences parameter errors shares one description
            // between effects that take different parameters.
            if (!silentUnknown)
            {
                keLog(KE_LOG_ERROR, "%s: no effect param with name '%s'", file, param.name.c_str());
                done = false;
            }
            continue;
        }
        bool set = false;
        // Integers have their own setter. The rest is chosen by count, not by kind, so a vector
        // that holds a single number is set as a plain float.
        if (param.kind == EKeEffectParamKind::Integer)
            set = effect.setInt(index, param.integer);
        else if (param.floatCount == 1)
            set = effect.setFloat(index, param.floats[0]);
        else
            set = effect.setFloats(index, param.floats.data(), param.floatCount);
        // Collects failures without ending the loop; the remaining parameters are still set.
        done &= set;
    }
    return done;
}
