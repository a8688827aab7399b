// An effect definition: what an effect file says about its parameters,
// techniques, passes and shader stages, before anything is compiled. Both
// the engine's own effect format and COLLADA FX fill this one model, so the
// builder and the writers never care where a definition came from.
#pragma once

#include "core/KeIrrlicht.h"

#include <string>
#include <string_view>
#include <vector>

// Value kinds of effect parameters; the numbers are shared with effect tools
// and the dump format.
enum class EKeFxType : int
{
    Unknown = 0, // COLLADA string and usertype values
    Bool = 1,
    Float = 2,
    Float2 = 3,
    Float3 = 4,
    Float4 = 5,
    Float4x4 = 6,
    Int = 7,
    Texture1D = 8,
    Texture2D = 9,
    Texture3D = 10,
    TextureCube = 12,
};

bool keIsFxTextureType(EKeFxType type);

// The stage kinds are COLLADA FX's; the engine's own format fills Vertex and
// Fragment (its pixel stage).
enum class EKeFxStage : int
{
    Tessellation,
    Vertex,
    Geometry,
    Fragment,
};

// Compile target codes of a shader stage.
enum class EKeFxTarget : int
{
    Unknown = 0,
    Vs11 = 1,
    Vs20 = 2,
    Vs30 = 3,
    Ps11 = 4,
    Ps20 = 5,
    Ps30 = 6,
};

// "vs_1_1" ... "ps_3_0"; Unknown for any other text, "" for Unknown.
EKeFxTarget keFxTargetFromName(std::string_view name);
const char* keFxTargetName(EKeFxTarget target);

// Texture layers a pass material offers, as the engine's material renderer
// binds them.
constexpr int KE_FX_PIXEL_TEXTURE_LAYERS = 8;
constexpr int KE_FX_VERTEX_TEXTURE_LAYERS = 4;

class CKeEffectDef : public irr::IReferenceCounted
{
public:
    struct SAnnotation
    {
        std::string name;
        std::string value;
    };

    struct SSampler
    {
        std::string source; // image file name
        std::string wrapS, wrapT, wrapP;
        std::string minFilter, magFilter, mipFilter;
    };

    struct SParameter
    {
        std::string name;
        EKeFxType type = EKeFxType::Unknown;
        std::string semantic;
        // The default numbers, each followed by two spaces; empty when none.
        std::string defaultValue;
        std::vector<SAnnotation> annotations;
        SSampler sampler; // texture parameters
    };

    struct SState
    {
        std::string name;
        std::string value;
        std::string paramRef; // sampler states: the parameter bound
        int index = -1;       // sampler states: the texture unit
    };

    struct SBind
    {
        std::string symbol;   // shader variable
        std::string paramRef; // parameter name
    };

    struct SShader
    {
        EKeFxStage stage = EKeFxStage::Vertex;
        std::string entry;
        std::string source;
        EKeFxTarget target = EKeFxTarget::Unknown;
        // "#define NAME [VALUE]" texts turned into macros of this stage.
        std::vector<std::string> defines;
        std::vector<SBind> binds;
    };

    struct SPass
    {
        std::vector<SState> states;
        std::vector<SAnnotation> annotations;
        std::vector<SShader> shaders;
    };

    struct STechnique
    {
        std::string name;
        std::vector<SAnnotation> annotations;
        std::vector<SPass> passes;
    };

    // Where a shader source of a COLLADA FX definition comes from.
    struct SInclude
    {
        std::string sid;
        std::string url;
    };

    // Whether the macros of a request change what this definition says: the
    // engine format's conditional lines do, COLLADA FX has none.
    virtual bool usesMacros() const = 0;

    std::string name;
    std::string title;
    std::string subject;
    std::string comments;
    std::string filePath;
    // "CG" or "GLSL": the COLLADA FX profile the techniques sit in.
    std::string profile = "CG";
    std::vector<SParameter> parameters;
    // Optional feature flags: annotations named "cflag" valued "USE_" + flag.
    std::vector<SAnnotation> cflags;
    std::vector<STechnique> techniques;
    std::vector<SInclude> includes;

    const SParameter* findParameter(std::string_view parameterName) const;
    // Adds `parameter` unless one of its name exists; true when added.
    bool addParameter(SParameter parameter);
};

// Sets `name` to `value`, replacing an earlier value of that name.
void keSetFxAnnotation(std::vector<CKeEffectDef::SAnnotation>& annotations, std::string_view name,
                       std::string_view value);
// The value of `name` (exact), or null.
const std::string* keFindFxAnnotation(const std::vector<CKeEffectDef::SAnnotation>& annotations,
                                      std::string_view name);
// Sets the plain (non-sampler) state `name` to `value`.
void keSetFxState(std::vector<CKeEffectDef::SState>& states, std::string_view name,
                  std::string_view value);
// The value of state `name` (exact), or null.
const std::string* keFindFxState(const std::vector<CKeEffectDef::SState>& states,
                                 std::string_view name);

// ASCII comparison without regard to case.
bool keFxEqualsNoCase(std::string_view a, std::string_view b);
