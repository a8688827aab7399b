// What a pass is compiled with and blended as: the macros of its shader
// stages merged with the request's, and the Irrlicht base material and blend
// parameter its material type is created with.
#pragma once

#include "effects/CKeEffectDef.h"
#include "shader/SKeShaderDefine.h"
#include "shader/SShaderMacro.h"

#include <optional>
#include <string>
#include <vector>

// Irrlicht's blend factor for a name ("SRC_ALPHA", ...), 1 (one) when unknown.
int keFxBlendFactor(std::string_view name);

// Base material -1 when the pass names none (the builder's default applies).
bool keGetPassBaseMaterial(const CKeEffectDef::SPass& pass, int& outBaseMaterial,
                           int& outBlendParameter, std::string& outError);

// Appends the macros of the stage's define texts ("#define NAME [VALUE]").
bool keGetStageMacros(const CKeEffectDef::SShader& shader, SShaderMacroList& outMacros,
                      std::string& outError);

// Appends the macros of `add` that `target` lacks; a name already there keeps
// its definition (a different one is logged as a warning). Always true.
bool keMergeMacros(SShaderMacroList& target, const SShaderMacroList& add);

// The request's macros (ended by an empty name, may be null) merged with the
// macros of every stage of the pass, in stage order.
std::optional<SShaderMacroList> keGetPassMacros(const SKeShaderDefine* request,
                                                const CKeEffectDef::SPass& pass,
                                                std::string& outError);

// The table the shader services take: pointers into `macros` (which must
// outlive it), a null definition for an empty one, ended by a null pair.
std::vector<SKeShaderDefine> keMacroTable(const SShaderMacroList& macros);
