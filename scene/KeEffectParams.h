// A parameter set taken from a scene's effect description: what the effect
// is compiled from and the values pushed into it, re-evaluated at a track
// time while the scene plays.
#pragma once

#include "core/KeIrrlicht.h"
#include "kf/KfTypes.h"
#include "scene/KeSceneSchema.h"
#include "shader/SShaderMacro.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class CKeEffect;

constexpr int KE_MAX_EFFECT_PARAMS = 30;

enum class EKeEffectParamKind : int
{
    None = -1, // the description gives no value
    Vector = 0,
    Float = 1,
    Integer = 2,
    Texture = 3,
};

struct SKeEffectParam
{
    std::string name;
    EKeEffectParamKind kind = EKeEffectParamKind::None;
    const KfNode* value = nullptr;
    // Vectors keep every component they were written with (three or four).
    std::array<float, 4> floats{};
    int floatCount = 0;
    int integer = 0;
    std::string texture;
    bool colorspace = false;
    bool reference = false;
};

class KeEffectParams
{
public:
    KeEffectParams() = default;
    // Logs a warning for every parameter past the first KE_MAX_EFFECT_PARAMS.
    explicit KeEffectParams(const SKeSceneEffect& description);

    // Samples the animated values at the track time.
    void evaluate(float trackTime);

    std::string file;
    std::string compileFlags;
    std::vector<SKeEffectParam> params;
    // Names the effect does not have are not errors (a scene's choice).
    bool silentErrors = false;
};

// The macros compile flags stand for: each word (separated by blanks, commas
// or semicolons) that is an identifier is defined as "1".
SShaderMacroList keCompileFlagMacros(const std::string& flags);

// Finds a texture the engine already has (reference flag set) or loads one
// (a media path); null when there is none.
using KeEffectTextureSource =
    std::function<irr::video::ITexture*(const std::string& name, bool reference)>;

// Binds every texture parameter; false when one failed (each failure logged,
// naming the effect file and the parameter).
bool keApplyEffectTextures(CKeEffect& effect, const KeEffectParams& params,
                           const KeEffectTextureSource& source);
// Sets every value parameter; false when one failed. A name the effect does
// not have is an error unless silentUnknown is set.
bool keApplyEffectValues(CKeEffect& effect, const KeEffectParams& params, bool silentUnknown);
