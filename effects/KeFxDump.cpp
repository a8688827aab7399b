/*
 * Turns an effect definition into text by appending records to one string, from the header fields
 * through parameters to techniques and their passes. Free text is quoted and escaped so that it
 * can't break a line, while names go out as bare words. Nothing is sorted, so the same definition
 * gives the same text, and a change of order shows up as a difference.
 */
#include "effects/KeFxDump.h"

#include <cstdio>

namespace
{

// A quoted text that stays on its line whatever it holds.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
            out += escape;
        }
        else
            out += c;
    }
    return out + "\"";
}

// A bare word, "-" when empty.
std::string word(const std::string& text)
{
    // The placeholder keeps the number of fields on a line constant, so an empty name does not
    // shift the words after it.
    return text.empty() ? "-" : text;
}

const char* stageName(EKeFxStage stage)
{
    switch (stage)
    {
    case EKeFxStage::Tessellation:
        return "tessellation";
    case EKeFxStage::Vertex:
        return "vertex";
    case EKeFxStage::Geometry:
        return "geometry";
    case EKeFxStage::Fragment:
        return "pixel";
    }
    // Reached only by a value outside the listed stages. Without a default label, compilers can
    // warn when a new stage has no case.
    return "unknown";
}

void dumpAnnotations(std::string& out, const std::vector<CKeEffectDef::SAnnotation>& annotations,
                     const char* indent)
{
    for (const CKeEffectDef::SAnnotation& annotation : annotations)
        out += std::string(indent) + "annotation " + word(annotation.name) + " " +
               quoted(annotation.value) + "\n";
}

// The type is written as its enum number, so renumbering EKeFxType changes the dumps.
void dumpParameter(std::string& out, const CKeEffectDef::SParameter& parameter)
{
    out += "param " + word(parameter.name) + " type " +
           std::to_string(static_cast<int>(parameter.type)) + " semantic " +
           quoted(parameter.semantic) + " default " + quoted(parameter.defaultValue) + "\n";
    dumpAnnotations(out, parameter.annotations, "  ");
    // Sampler settings are written for texture types only; for other types they are left out even
    // if set.
    if (!keIsFxTextureType(parameter.type))
        return;
    const CKeEffectDef::SSampler& sampler = parameter.sampler;
    out += "  sampler source " + quoted(sampler.source) + " wrap " + word(sampler.wrapS) + " " +
           word(sampler.wrapT) + " " + word(sampler.wrapP) + " filter " + word(sampler.minFilter) +
           " " + word(sampler.magFilter) + " " + word(sampler.mipFilter) + "\n";
}

void dumpPass(std::string& out, const CKeEffectDef::SPass& pass)
{
    out += "  pass\n";
    dumpAnnotations(out, pass.annotations, "    ");
    for (const CKeEffectDef::SState& state : pass.states)
    {
        out += "    state " + word(state.name) + " " + quoted(state.value);
        // The index is written only together with a parameter reference, so a state with a plain
        // value ends after the quoted value.
        if (!state.paramRef.empty())
            out += " param " + state.paramRef + " index " + std::to_string(state.index);
        out += "\n";
    }
    for (const CKeEffectDef::SShader& shader : pass.shaders)
    {
        out += std::string("    shader ") + stageName(shader.stage) + " entry " +
               word(shader.entry) + " target " + std::to_string(static_cast<int>(shader.target)) +
               "\n";
        // Defines and binds are indented one level deeper than their shader, which is what ties
        // them to it in the text.
        for (const std::string& define : shader.defines)
            out += "      define " + quoted(define) + "\n";
        for (const CKeEffectDef::SBind& bind : shader.binds)
            out += "      bind " + word(bind.symbol) + " " + word(bind.paramRef) + "\n";
    }
}

} // namespace

std::string keDumpEffectDef(const CKeEffectDef& definition)
{
    std::string out;
    out += "title " + quoted(definition.title) + "\n";
    out += "subject " + quoted(definition.subject) + "\n";
    out += "comments " + quoted(definition.comments) + "\n";
    // Flags are stored as annotations, but only the value is written; a name set on one does not
    // appear in the dump.
    for (const CKeEffectDef::SAnnotation& flag : definition.cflags)
        out += "cflag " + word(flag.value) + "\n";
    for (const CKeEffectDef::SParameter& parameter : definition.parameters)
        dumpParameter(out, parameter);
    // Passes carry no name or number in the text, so their order under the technique is what
    // identifies them.
    for (const CKeEffectDef::STechnique& technique : definition.techniques)
    {
        out += "technique " + quoted(technique.name) + "\n";
        dumpAnnotations(out, technique.annotations, "  ");
        for (const CKeEffectDef::SPass& pass : technique.passes)
            dumpPass(out, pass);
    }
    return out;
}
