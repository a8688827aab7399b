/*
 * Turns an effect definition into the text of a COLLADA FX document and saves it. writeEffectDef
 * has keColladaEffectText build the whole document in memory and opens the target only afterwards.
 * One KeColladaText object serves one document: its constructor completes the include list, then
 * write() walks the definition from the asset block down to the passes and appends indented lines
 * to a single string. Shaders refer to their source files by include id, so the include list has
 * to be complete before the first line is written.
 */
#include "effects/CKeEffectDefWriterCollada.h"

#include "effects/IKeEffectDefLoader.h"

#include <cstdio>
#include <fstream>

namespace
{

constexpr std::string_view kFileScheme = "file://";
// Both asset times use this constant and no clock is read, so writing the same definition again
// gives the same text.
constexpr const char* kStamp = "2012-01-01T00:00:00";

// Text and attribute values: the five special characters as entities, and
// control characters as character references so that nothing is lost.
std::string escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would
            // be negative, pass the "< 0x20" test and be written as references. With it they are
            // copied unchanged. Newlines do become references; tabs stay as they are.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            {
                // The longest reference, for 0x1f, has six characters, so with the terminator it
                // needs seven of the eight bytes.
                char reference[8];
                std::snprintf(reference, sizeof reference, "&#x%x;", static_cast<unsigned>(c));
                out += reference;
            }
            else
                out += c;
        }
    }
    return out;
}

// A path as a URL: the file scheme once, whether or not the path has it.
std::string fileUrl(const std::string& path)
{
    return path.starts_with(kFileScheme) ? path : std::string(kFileScheme) + path;
}

// Texture types map to sampler elements because a texture parameter is written together with its
// sampler states. A type with no element of its own ends up as "string".
const char* valueElement(EKeFxType type)
{
    switch (type)
    {
    case EKeFxType::Bool:
        return "bool";
    case EKeFxType::Float:
        return "float";
    case EKeFxType::Float2:
        return "float2";
    case EKeFxType::Float3:
        return "float3";
    case EKeFxType::Float4:
        return "float4";
    case EKeFxType::Float4x4:
        return "float4x4";
    case EKeFxType::Int:
        return "int";
    case EKeFxType::Texture1D:
        return "sampler1D";
    case EKeFxType::Texture2D:
        return "sampler2D";
    case EKeFxType::Texture3D:
        return "sampler3D";
    case EKeFxType::TextureCube:
        return "samplerCube";
    case EKeFxType::Unknown:
        break;
    }
    return "string";
}

// What a parameter without default numbers is written with.
std::string zeroText(EKeFxType type)
{
    switch (type)
    {
    case EKeFxType::Bool:
        return "false";
    case EKeFxType::Float2:
        return "0 0";
    case EKeFxType::Float3:
        return "0 0 0";
    case EKeFxType::Float4:
        return "0 0 0 0";
    case EKeFxType::Float4x4:
    {
        // The first zero has no space before it; the loop adds fifteen more, which makes the
        // sixteen entries of the matrix.
        std::string zeros = "0";
        for (int i = 1; i < 16; ++i)
            zeros += " 0";
        return zeros;
    }
    default:
        return {};
    }
}

// The default numbers separated by single spaces.
std::string valueText(const CKeEffectDef::SParameter& parameter)
{
    std::string text;
    size_t at = 0;
    const std::string& numbers = parameter.defaultValue;
    // Each round copies one run of non-blank characters. For "  1.0 \n 2" the first round finds
    // start 2 and end 5, the second start 8 and end 9, and the result is "1.0 2".
    while (at < numbers.size())
    {
        // Finding nothing here means only blanks are left, so trailing whitespace adds no
        // separator to the result.
        const size_t start = numbers.find_first_not_of(" \t\r\n", at);
        if (start == std::string::npos)
            break;
        // The last number has no blank after it, so the search returns npos; the minimum turns
        // that into the end of the string.
        const size_t end = std::min(numbers.find_first_of(" \t\r\n", start), numbers.size());
        text += (text.empty() ? "" : " ") + numbers.substr(start, end - start);
        at = end;
    }
    // A default made only of whitespace leaves the text empty too, and so is treated like a
    // missing one.
    return text.empty() ? zeroText(parameter.type) : text;
}

const char* stageName(EKeFxStage stage)
{
    switch (stage)
    {
    case EKeFxStage::Tessellation:
        return "TESSELATION";
    case EKeFxStage::Vertex:
        return "VERTEX";
    case EKeFxStage::Geometry:
        return "GEOMETRY";
    case EKeFxStage::Fragment:
        return "FRAGMENT";
    }
    return "VERTEX";
}

// Builds the text of one document. It keeps a reference to the definition, which must outlive the
// object, but has its own copy of the includes because it may add to them.
class KeColladaText
{
public:
    explicit KeColladaText(const CKeEffectDef& definition) : definition_(definition)
    {
        // Gives every non-empty shader source an include entry. Since includeFor searches the
        // growing list, a source shared by several shaders is added once. The number in a new id
        // is the list size at that moment: with two includes in the definition, the first added
        // one is "source2".
        includes_ = definition.includes;
        for (const CKeEffectDef::STechnique& technique : definition.techniques)
            for (const CKeEffectDef::SPass& pass : technique.passes)
                for (const CKeEffectDef::SShader& shader : pass.shaders)
                    if (!shader.source.empty() && includeFor(shader.source).empty())
                        includes_.push_back(
                            {"source" + std::to_string(includes_.size()), shader.source});
    }

    // Good for one call per object, since the finished text is moved out of out_ at the end.
    std::string write()
    {
        line(0, "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
        line(0, "<COLLADA xmlns=\"http://www.collada.org/2008/03/COLLADASchema\" version=\"1.5.0\" "
                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                "xsi:schemaLocation=\"http://www.collada.org/2008/03/COLLADASchema "
                "http://www.khronos.org/files/collada_schema_1_5\">");
        writeAsset();
        line(1, "<library_effects>");
        line(2, "<effect id=\"" + escaped(definition_.name) + "\" name=\"" +
                    escaped(definition_.name) + "\">");
        for (const CKeEffectDef::SAnnotation& flag : definition_.cflags)
            writeAnnotation(3, flag);
        for (const CKeEffectDef::SInclude& include : includes_)
            line(3, "<include sid=\"" + escaped(include.sid) + "\" url=\"" +
                        escaped(fileUrl(include.url)) + "\"/>");
        for (const CKeEffectDef::SParameter& parameter : definition_.parameters)
            writeParameter(parameter);
        // Only the exact text "GLSL" selects the GLSL profile; any other value, an empty one
        // included, is written as CG. The name is kept in a variable so that the opening and
        // closing tags match.
        const std::string profile = definition_.profile == "GLSL" ? "profile_GLSL" : "profile_CG";
        line(3, "<" + profile + ">");
        for (const CKeEffectDef::STechnique& technique : definition_.techniques)
            writeTechnique(technique);
        line(3, "</" + profile + ">");
        line(2, "</effect>");
        line(1, "</library_effects>");
        line(0, "</COLLADA>");
        return std::move(out_);
    }

private:
    void line(int depth, const std::string& text)
    {
        out_.append(static_cast<size_t>(depth) * 2, ' ');
        out_ += text;
        out_ += '\n';
    }

    // Escapes the text itself, so callers pass it raw; escaping it beforehand would turn "&" into
    // a doubly escaped entity. The element name is written as given.
    void element(int depth, const char* name, const std::string& text)
    {
        line(depth, std::string("<") + name + ">" + escaped(text) + "</" + name + ">");
    }

    // Compares the strings exactly, so two spellings of one path count as different sources. An
    // empty result tells the constructor that an entry has to be added.
    std::string includeFor(const std::string& source) const
    {
        for (const CKeEffectDef::SInclude& include : includes_)
            if (include.url == source)
                return include.sid;
        return {};
    }

    void writeAsset()
    {
        line(1, "<asset>");
        line(2, "<contributor>");
        element(3, "comments", definition_.comments);
        line(2, "</contributor>");
        element(2, "created", kStamp);
        element(2, "modified", kStamp);
        element(2, "subject", definition_.subject);
        element(2, "title", definition_.title);
        line(1, "</asset>");
    }

    // The value is written as a string element whatever it contains, so a number in an annotation
    // also goes out as text.
    void writeAnnotation(int depth, const CKeEffectDef::SAnnotation& annotation)
    {
        line(depth, "<annotate name=\"" + escaped(annotation.name) + "\">");
        element(depth + 1, "string", annotation.value);
        line(depth, "</annotate>");
    }

    // Writes annotations, then the semantic if there is one, then the value. Texture parameters
    // get a sampler element with nested settings, while all others get one element holding their
    // default numbers.
    void writeParameter(const CKeEffectDef::SParameter& parameter)
    {
        line(3, "<newparam sid=\"" + escaped(parameter.name) + "\">");
        for (const CKeEffectDef::SAnnotation& annotation : parameter.annotations)
            writeAnnotation(4, annotation);
        if (!parameter.semantic.empty())
            element(4, "semantic", parameter.semantic);
        const char* value = valueElement(parameter.type);
        if (keIsFxTextureType(parameter.type))
        {
            const CKeEffectDef::SSampler& sampler = parameter.sampler;
            line(4, std::string("<") + value + ">");
            if (!sampler.source.empty())
                line(5, "<instance_image url=\"" + escaped(fileUrl(sampler.source)) + "\"/>");
            // Pairs each element name with a pointer to its setting, which avoids copying the
            // strings. An empty setting is left out rather than written as an empty element.
            for (const auto& [name, text] :
                 {std::pair{"wrap_s", &sampler.wrapS}, std::pair{"wrap_t", &sampler.wrapT},
                  std::pair{"wrap_p", &sampler.wrapP}, std::pair{"minfilter", &sampler.minFilter},
                  std::pair{"magfilter", &sampler.magFilter},
                  std::pair{"mipfilter", &sampler.mipFilter}})
                if (!text->empty())
                    element(5, name, *text);
            line(4, std::string("</") + value + ">");
        }
        else
            element(4, value, valueText(parameter));
        line(3, "</newparam>");
    }

    // Writes the states in list order. A name without a space becomes an element of its own, and a
    // name with one is split into a group and a member. Only neighbours share a group element: if
    // another state stands between two members, the group is opened a second time.
    void writeStates(const std::vector<CKeEffectDef::SState>& states)
    {
        line(6, "<states>");
        for (size_t i = 0; i < states.size(); ++i)
        {
            const CKeEffectDef::SState& state = states[i];
            const size_t space = state.name.find(' ');
            if (space == std::string::npos)
            {
                line(7, "<" + state.name + stateAttributes(state) + "/>");
                continue;
            }
            // "blend_func src" and "blend_func dest" are the members of one
            // state element.
            const std::string group = state.name.substr(0, space);
            line(7, "<" + group + ">");
            // For "blend_func src" the space is at index 10, so the group is "blend_func" and the
            // member "src". Comparing with the space included keeps a longer name that merely
            // begins with "blend_func" out of the group. The loop advances the outer index and
            // runs at least once, as the current state matches its own group.
            for (; i < states.size() && states[i].name.starts_with(group + " "); ++i)
                line(8, "<" + states[i].name.substr(space + 1) + stateAttributes(states[i]) + "/>");
            // The inner loop stops one past the last member and the outer loop increments again,
            // so without this step the state after a group would be skipped.
            --i;
            line(7, "</" + group + ">");
        }
        line(6, "</states>");
    }

    static std::string stateAttributes(const CKeEffectDef::SState& state)
    {
        std::string attributes;
        // The value is left out only when it is empty and a parameter is named. A state with
        // neither still gets an empty value attribute, and one with both gets both.
        if (!state.value.empty() || state.paramRef.empty())
            attributes += " value=\"" + escaped(state.value) + "\"";
        if (!state.paramRef.empty())
            attributes += " param=\"" + escaped(state.paramRef) + "\"";
        // A negative index means the state has none; index 0 is a real one and is written.
        if (state.index >= 0)
            attributes += " index=\"" + std::to_string(state.index) + "\"";
        return attributes;
    }

    // Writes the entry point with its source, then the compile target, then the links from shader
    // symbols to effect parameters.
    void writeShader(const CKeEffectDef::SShader& shader)
    {
        line(7, std::string("<shader stage=\"") + stageName(shader.stage) + "\">");
        line(8, "<sources entry=\"" + escaped(shader.entry) + "\">");
        for (const std::string& define : shader.defines)
            element(9, "inline", define);
        // The lookup finds an entry because the constructor added one for each source the
        // definition's includes lacked.
        if (!shader.source.empty())
            line(9, "<import ref=\"" + escaped(includeFor(shader.source)) + "\"/>");
        line(8, "</sources>");
        line(8, std::string("<compiler platform=\"PC\" target=\"") + keFxTargetName(shader.target) +
                    "\"/>");
        for (const CKeEffectDef::SBind& bind : shader.binds)
        {
            line(8, "<bind_uniform symbol=\"" + escaped(bind.symbol) + "\">");
            line(9, "<param ref=\"" + escaped(bind.paramRef) + "\"/>");
            line(8, "</bind_uniform>");
        }
        line(7, "</shader>");
    }

    void writeTechnique(const CKeEffectDef::STechnique& technique)
    {
        line(4, "<technique sid=\"" + escaped(technique.name) + "\">");
        for (const CKeEffectDef::SAnnotation& annotation : technique.annotations)
            writeAnnotation(5, annotation);
        // Passes are numbered by position and the count restarts in each technique, so the ids run
        // P0, P1 and so on. They are unique only within their technique.
        int passNumber = 0;
        for (const CKeEffectDef::SPass& pass : technique.passes)
        {
            line(5, "<pass sid=\"P" + std::to_string(passNumber++) + "\">");
            for (const CKeEffectDef::SAnnotation& annotation : pass.annotations)
                writeAnnotation(6, annotation);
            writeStates(pass.states);
            line(6, "<program>");
            for (const CKeEffectDef::SShader& shader : pass.shaders)
                writeShader(shader);
            line(6, "</program>");
            line(6, "<evaluate/>");
            line(5, "</pass>");
        }
        line(4, "</technique>");
    }

    const CKeEffectDef& definition_;
    std::vector<CKeEffectDef::SInclude> includes_;
    std::string out_;
};

} // namespace

std::string keColladaEffectText(const CKeEffectDef& definition)
{
    // The temporary object lives until write() has returned its string, and the reference it holds
    // is not used after that.
    return KeColladaText(definition).write();
}

bool CKeEffectDefWriterCollada::isWritableFileExtension(const std::string& path) const
{
    return keHasFileExtension(path, "dae");
}

bool CKeEffectDefWriterCollada::writeEffectDef(const std::string& path,
                                               const CKeEffectDef& definition,
                                               std::string& outError)
{
    const std::string text = keColladaEffectText(definition);
    // Binary mode keeps line ends as single newlines on every platform. Opening truncates an
    // existing file, so its old content is gone even if the write then fails.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a full disk may show up only here; the stream is therefore
    // tested after it. A failed open also arrives at that test, with the write skipped.
    out.close();
    if (!out)
    {
        outError = "cannot write '" + path + "'";
        return false;
    }
    return true;
}
