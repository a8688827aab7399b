/*
 * Reads a COLLADA FX document into an effect definition. createEffectDef loads the bytes,
 * keParseColladaEffectText parses them with pugixml, and KeColladaReader walks the tree from the
 * COLLADA element down, filling the definition as it goes. Most of the walk runs through
 * forChildren, which passes on the elements a place allows and logs the rest. A shader's source
 * first holds an include's sid and becomes a path only in resolveImports, after the walk. Failure
 * is reported through the error text, and the definition is returned either way.
 */
#include "effects/CKeEffectDefLoaderCollada.h"

#include "core/KeLog.h"
#include "effects/CKeEffectDefCollada.h"
#include "pack/KeFileSystem.h"

#include <cstring>
#include <functional>
#include <initializer_list>
#include <pugixml.hpp>

namespace
{

constexpr std::string_view kFileScheme = "file://";

// Every element this reader understands somewhere: one met elsewhere is a
// misplaced tag, any other an unknown section.
constexpr const char* kKnownElements[] = {"COLLADA",
                                          "asset",
                                          "contributor",
                                          "comments",
                                          "subject",
                                          "title",
                                          "created",
                                          "modified",
                                          "library_effects",
                                          "effect",
                                          "profile_CG",
                                          "profile_GLSL",
                                          "newparam",
                                          "semantic",
                                          "annotate",
                                          "bool",
                                          "int",
                                          "float",
                                          "float2",
                                          "float3",
                                          "float4",
                                          "float4x4",
                                          "string",
                                          "usertype",
                                          "sampler1D",
                                          "sampler2D",
                                          "sampler3D",
                                          "samplerRect",
                                          "samplerCube",
                                          "samplerCUBE",
                                          "samplerDepth",
                                          "instance_image",
                                          "wrap_s",
                                          "wrap_t",
                                          "wrap_p",
                                          "minfilter",
                                          "magfilter",
                                          "mipfilter",
                                          "include",
                                          "technique",
                                          "pass",
                                          "states",
                                          "program",
                                          "shader",
                                          "sources",
                                          "inline",
                                          "import",
                                          "compiler",
                                          "bind_uniform",
                                          "param",
                                          "evaluate",
                                          "color_target",
                                          "depth_target",
                                          "stencil_target",
                                          "color_clear",
                                          "depth_clear",
                                          "stencil_clear",
                                          "draw"};

struct SKeValueElement
{
    const char* name;
    EKeFxType type;
};

// Maps the value elements of a newparam to parameter types. Several names share a type:
// samplerRect and samplerDepth count as 2D textures, and both spellings of the cube sampler are
// taken. A name added here should also go into kKnownElements, or it is logged as unknown when it
// stands in a wrong place.
constexpr SKeValueElement kValueElements[] = {
    {"bool", EKeFxType::Bool},
    {"int", EKeFxType::Int},
    {"float", EKeFxType::Float},
    {"float2", EKeFxType::Float2},
    {"float3", EKeFxType::Float3},
    {"float4", EKeFxType::Float4},
    {"float4x4", EKeFxType::Float4x4},
    {"string", EKeFxType::Unknown},
    {"usertype", EKeFxType::Unknown},
    {"sampler1D", EKeFxType::Texture1D},
    {"sampler2D", EKeFxType::Texture2D},
    {"sampler3D", EKeFxType::Texture3D},
    {"samplerRect", EKeFxType::Texture2D},
    {"samplerCube", EKeFxType::TextureCube},
    {"samplerCUBE", EKeFxType::TextureCube},
    {"samplerDepth", EKeFxType::Texture2D},
};

// Exact and case-sensitive; it only decides how forChildren and readParameter log an element they
// do not read.
bool isKnownElement(const char* name)
{
    for (const char* known : kKnownElements)
        if (std::strcmp(name, known) == 0)
            return true;
    return false;
}

// Null means the element carries no parameter value, which readParameter uses to go on to its
// logging branches.
const SKeValueElement* valueElement(const char* name)
{
    for (const SKeValueElement& element : kValueElements)
        if (std::strcmp(name, element.name) == 0)
            return &element;
    return nullptr;
}

// Calls `read` for each child element named in `allowed`, and logs the
// others: misplaced known tags as warnings, unknown sections at debug level.
void forChildren(const pugi::xml_node& node, std::initializer_list<const char*> allowed,
                 const std::function<void(const pugi::xml_node&)>& read)
{
    // Children are read in document order and `read` runs before this returns, so the callers'
    // lambdas may capture locals by reference.
    for (const pugi::xml_node& child : node.children())
    {
        // Text, comments and other non-element nodes are passed over without a log entry.
        if (child.type() != pugi::node_element)
            continue;
        bool isAllowed = false;
        for (const char* name : allowed)
            isAllowed = isAllowed || std::strcmp(child.name(), name) == 0;
        if (isAllowed)
            read(child);
        else if (isKnownElement(child.name()))
            keLog(KE_LOG_WARN, "COLLADA loader warning: Wrong tag usage found %s\n", child.name());
        else
            keLog(KE_LOG_DEBUG, "COLLADA skipping section %s\n", child.name());
    }
}

// Strips blanks and line breaks at both ends, so a word written on its own indented line still
// compares equal; text of nothing but whitespace gives an empty string.
std::string trimmed(const char* text)
{
    std::string_view view(text);
    const size_t first = view.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const size_t last = view.find_last_not_of(" \t\r\n");
    return std::string(view.substr(first, last - first + 1));
}

// A URL of a file as the path the engine opens.
std::string pathOfUrl(const char* url)
{
    std::string_view view(url);
    if (view.starts_with(kFileScheme))
        view.remove_prefix(kFileScheme.size());
    return std::string(view);
}

// The words of a value text, each followed by two spaces, as the engine
// format stores default numbers.
std::string wordsText(const char* text)
{
    // For "1 0.5\n" the first round appends "1  " and leaves " 0.5\n", the second appends "0.5  "
    // and leaves "\n", and the third finds no word and stops, giving "1  0.5  ". Empty text gives
    // an empty string, the mark of a parameter without default.
    std::string out;
    std::string_view view(text);
    while (!view.empty())
    {
        const size_t start = view.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos)
            break;
        view.remove_prefix(start);
        // The last word may have no whitespace after it; find_first_of then returns npos, and the
        // minimum turns that into the rest of the text so that remove_prefix stays within the
        // view.
        const size_t end = std::min(view.find_first_of(" \t\r\n"), view.size());
        out += std::string(view.substr(0, end)) + "  ";
        view.remove_prefix(end);
    }
    return out;
}

// The names are matched exactly, and "TESSELATION" has a single L in the document. "VERTEX" has no
// test of its own: it takes the final return, as does a missing or unknown stage.
EKeFxStage stageOf(const char* name)
{
    if (std::strcmp(name, "TESSELATION") == 0)
        return EKeFxStage::Tessellation;
    if (std::strcmp(name, "GEOMETRY") == 0)
        return EKeFxStage::Geometry;
    if (std::strcmp(name, "FRAGMENT") == 0)
        return EKeFxStage::Fragment;
    return EKeFxStage::Vertex;
}

// Fills one definition from one document. The definition is held by reference and must outlive the
// reader. A reader is meant for a single read, since haveEffect_ is not reset and a second
// document's effects would be skipped.
class KeColladaReader
{
public:
    explicit KeColladaReader(CKeEffectDef& definition) : definition_(definition) {}

    void read(const pugi::xml_node& root)
    {
        // asset and library_effects may come in either order, as they fill separate fields.
        forChildren(root, {"asset", "library_effects"},
                    [this](const pugi::xml_node& node)
                    {
                        if (std::strcmp(node.name(), "asset") == 0)
                            readAsset(node);
                        else
                            readLibrary(node);
                    });
        resolveImports();
    }

private:
    // The comments of a contributor and those directly under asset go to the same field, so the
    // one read last stays. created and modified are in the list only to pass without a log entry;
    // their values are not kept.
    void readAsset(const pugi::xml_node& asset)
    {
        forChildren(asset, {"contributor", "comments", "subject", "title", "created", "modified"},
                    [this](const pugi::xml_node& node)
                    {
                        const std::string_view name = node.name();
                        if (name == "contributor")
                            forChildren(node, {"comments"},
                                        [this](const pugi::xml_node& comments)
                                        { definition_.comments = comments.child_value(); });
                        else if (name == "comments")
                            definition_.comments = node.child_value();
                        else if (name == "subject")
                            definition_.subject = node.child_value();
                        else if (name == "title")
                            definition_.title = node.child_value();
                    });
    }

    void readLibrary(const pugi::xml_node& library)
    {
        forChildren(library, {"effect"},
                    [this](const pugi::xml_node& effect)
                    {
                        // A definition is one effect: the first.
                        if (haveEffect_)
                            keLog(KE_LOG_DEBUG, "COLLADA skipping section %s\n", effect.name());
                        else
                            readEffect(effect);
                        // The flag belongs to the reader and not to one library, so an effect in a
                        // second library_effects element is skipped too.
                        haveEffect_ = true;
                    });
    }

    void readEffect(const pugi::xml_node& effect)
    {
        // The id serves only when there is no name attribute at all; a name that is present but
        // empty is kept as it is.
        definition_.name = effect.attribute("name") ? effect.attribute("name").value()
                                                    : effect.attribute("id").value();
        forChildren(effect, {"annotate", "include", "newparam", "profile_CG", "profile_GLSL"},
                    [this](const pugi::xml_node& node)
                    {
                        const std::string_view name = node.name();
                        if (name == "annotate")
                        {
                            // Optional feature flags of the definition.
                            if (std::strcmp(node.attribute("name").value(), "cflag") == 0)
                                definition_.cflags.push_back({"cflag", annotationValue(node)});
                        }
                        else if (name == "include")
                            readInclude(node);
                        else if (name == "newparam")
                            readParameter(node);
                        else
                            readProfile(node);
                    });
    }

    // Includes of the effect and of its profiles go into one list in document order.
    // resolveImports takes the first with a matching sid, so an earlier include hides a later one
    // of the same sid.
    void readInclude(const pugi::xml_node& include)
    {
        definition_.includes.push_back(
            {include.attribute("sid").value(), pathOfUrl(include.attribute("url").value())});
    }

    void readProfile(const pugi::xml_node& profile)
    {
        // forChildren lets only the two profile elements through to here, so anything but
        // profile_GLSL is profile_CG.
        definition_.profile = std::strcmp(profile.name(), "profile_GLSL") == 0 ? "GLSL" : "CG";
        forChildren(profile, {"include", "newparam", "technique"},
                    [this](const pugi::xml_node& node)
                    {
                        const std::string_view name = node.name();
                        if (name == "include")
                            readInclude(node);
                        else if (name == "newparam")
                            readParameter(node);
                        else
                            readTechnique(node);
                    });
    }

    // The value sits in a typed child, as in <annotate
    // name="cflag"><string>USE_FOG</string></annotate>, which gives "USE_FOG". The child's type is
    // not kept and its text is not trimmed. An annotate without a child element gives an empty
    // string.
    static std::string annotationValue(const pugi::xml_node& annotate)
    {
        const pugi::xml_node value = annotate.find_child(
            [](const pugi::xml_node& child) { return child.type() == pugi::node_element; });
        return value ? value.child_value() : std::string();
    }

    static CKeEffectDef::SAnnotation readAnnotation(const pugi::xml_node& annotate)
    {
        return {annotate.attribute("name").value(), annotationValue(annotate)};
    }

    // Settings the element does not name stay empty, which leaves the choice of a default to
    // whoever uses the sampler.
    static void readSampler(const pugi::xml_node& element, CKeEffectDef::SSampler& sampler)
    {
        forChildren(
            element,
            {"instance_image", "wrap_s", "wrap_t", "wrap_p", "minfilter", "magfilter", "mipfilter"},
            [&sampler](const pugi::xml_node& node)
            {
                const std::string_view name = node.name();
                if (name == "instance_image")
                    sampler.source = pathOfUrl(node.attribute("url").value());
                else if (name == "wrap_s")
                    sampler.wrapS = trimmed(node.child_value());
                else if (name == "wrap_t")
                    sampler.wrapT = trimmed(node.child_value());
                else if (name == "wrap_p")
                    sampler.wrapP = trimmed(node.child_value());
                else if (name == "minfilter")
                    sampler.minFilter = trimmed(node.child_value());
                else if (name == "magfilter")
                    sampler.magFilter = trimmed(node.child_value());
                else
                    sampler.mipFilter = trimmed(node.child_value());
            });
    }

    // Walks the children itself instead of using forChildren, because the value elements it
    // accepts come from the kValueElements table. The logging at the end mirrors that of
    // forChildren.
    void readParameter(const pugi::xml_node& newparam)
    {
        CKeEffectDef::SParameter parameter;
        parameter.name = newparam.attribute("sid").value();
        for (const pugi::xml_node& node : newparam.children())
        {
            if (node.type() != pugi::node_element)
                continue;
            const std::string_view name = node.name();
            if (name == "semantic")
                parameter.semantic = trimmed(node.child_value());
            else if (name == "annotate")
                parameter.annotations.push_back(readAnnotation(node));
            else if (const SKeValueElement* value = valueElement(node.name()))
            {
                // A texture parameter fills its sampler and leaves defaultValue empty; other types
                // do the reverse. string and usertype values have type Unknown but still keep
                // their words as the default.
                parameter.type = value->type;
                if (keIsFxTextureType(value->type))
                    readSampler(node, parameter.sampler);
                else
                    parameter.defaultValue = wordsText(node.child_value());
            }
            else if (isKnownElement(node.name()))
                keLog(KE_LOG_WARN, "COLLADA loader warning: Wrong tag usage found %s\n",
                      node.name());
            else
                keLog(KE_LOG_DEBUG, "COLLADA skipping section %s\n", node.name());
        }
        // addParameter refuses a name that exists already, so when the effect and a profile
        // declare the same sid, the one that comes first in the document stays.
        definition_.addParameter(std::move(parameter));
    }

    // Passes are appended in document order. The technique is built in a local and moved into the
    // definition once it is complete.
    void readTechnique(const pugi::xml_node& techniqueNode)
    {
        CKeEffectDef::STechnique technique;
        technique.name = techniqueNode.attribute("sid").value();
        forChildren(techniqueNode, {"annotate", "pass"},
                    [&technique](const pugi::xml_node& node)
                    {
                        if (std::strcmp(node.name(), "annotate") == 0)
                            technique.annotations.push_back(readAnnotation(node));
                        else
                            technique.passes.push_back(readPass(node));
                    });
        definition_.techniques.push_back(std::move(technique));
    }

    static CKeEffectDef::SPass readPass(const pugi::xml_node& passNode)
    {
        CKeEffectDef::SPass pass;
        // evaluate is allowed so that it raises no warning, but no branch below reads it. The
        // shaders of all program elements in a pass end up in one list.
        forChildren(passNode, {"annotate", "states", "program", "evaluate"},
                    [&pass](const pugi::xml_node& node)
                    {
                        const std::string_view name = node.name();
                        if (name == "annotate")
                            pass.annotations.push_back(readAnnotation(node));
                        else if (name == "states")
                            readStates(node, pass.states);
                        else if (name == "program")
                            forChildren(node, {"shader"},
                                        [&pass](const pugi::xml_node& shader)
                                        { pass.shaders.push_back(readShader(shader)); });
                    });
        return pass;
    }

    // Missing attributes give empty strings, so a plain state has an empty paramRef, which is how
    // keSetFxState tells it from a sampler state. The name is passed in because a member of a
    // grouped state is named after its parent as well.
    static CKeEffectDef::SState readState(const pugi::xml_node& node, std::string name)
    {
        CKeEffectDef::SState state;
        state.name = std::move(name);
        state.value = node.attribute("value").value();
        state.paramRef = node.attribute("param").value();
        // Without an index attribute the state keeps the -1 it starts with, meaning no texture
        // unit.
        if (const pugi::xml_attribute index = node.attribute("index"))
            state.index = index.as_int(-1);
        return state;
    }

    // Uses no allowed list: each child element is taken as a state, whatever its name, so a
    // misspelt state is stored and not logged here.
    static void readStates(const pugi::xml_node& states, std::vector<CKeEffectDef::SState>& out)
    {
        for (const pugi::xml_node& node : states.children())
        {
            if (node.type() != pugi::node_element)
                continue;
            const pugi::xml_node member = node.find_child(
                [](const pugi::xml_node& child) { return child.type() == pugi::node_element; });
            // An element with an attribute, or without child elements, is one state. Otherwise its
            // members are split up: blend_func holding <src value="ONE"/> and <dest value="ZERO"/>
            // becomes "blend_func src" = "ONE" and "blend_func dest" = "ZERO".
            if (!member || node.first_attribute())
            {
                out.push_back(readState(node, node.name()));
                continue;
            }
            // A state of several values ("blend_func" with "src" and
            // "dest"): one state per member.
            for (const pugi::xml_node& part : node.children())
                if (part.type() == pugi::node_element)
                    out.push_back(readState(part, std::string(node.name()) + " " + part.name()));
        }
    }

    // Builds a shader from its sources, compiler and bind_uniform children. A target name that
    // keFxTargetFromName does not know, or a shader without a compiler element, leaves the target
    // Unknown.
    static CKeEffectDef::SShader readShader(const pugi::xml_node& shaderNode)
    {
        CKeEffectDef::SShader shader;
        shader.stage = stageOf(shaderNode.attribute("stage").value());
        forChildren(shaderNode, {"sources", "compiler", "bind_uniform"},
                    [&shader](const pugi::xml_node& node)
                    {
                        const std::string_view name = node.name();
                        if (name == "sources")
                        {
                            shader.entry = node.attribute("entry").value();
                            forChildren(node, {"inline", "import"},
                                        [&shader](const pugi::xml_node& source)
                                        {
                                            if (std::strcmp(source.name(), "inline") == 0)
                                                shader.defines.push_back(
                                                    trimmed(source.child_value()));
                                            else if (shader.source.empty())
                                                // The include's sid until the whole effect is read.
                                                shader.source = source.attribute("ref").value();
                                        });
                        }
                        else if (name == "compiler")
                            shader.target = keFxTargetFromName(node.attribute("target").value());
                        else
                        {
                            // One bind per bind_uniform. Without a param child the paramRef stays
                            // empty; with several, the last one counts.
                            CKeEffectDef::SBind bind;
                            bind.symbol = node.attribute("symbol").value();
                            forChildren(node, {"param"},
                                        [&bind](const pugi::xml_node& param)
                                        { bind.paramRef = param.attribute("ref").value(); });
                            shader.binds.push_back(std::move(bind));
                        }
                    });
        return shader;
    }

    // Imports name includes that may stand anywhere in the effect, so they
    // are resolved once the whole document is read.
    void resolveImports()
    {
        // Visits each shader of the finished definition and replaces the sid in its source with
        // the url of the include. It must run once only, since a second run would look up the
        // paths as sids.
        for (CKeEffectDef::STechnique& technique : definition_.techniques)
            for (CKeEffectDef::SPass& pass : technique.passes)
                for (CKeEffectDef::SShader& shader : pass.shaders)
                {
                    // A shader without an import has nothing to resolve and gets no warning.
                    if (shader.source.empty())
                        continue;
                    const std::string ref = std::move(shader.source);
                    // A string that was moved from has no guaranteed content, so it is cleared
                    // explicitly; the check after the loop relies on an empty source meaning that
                    // nothing was found.
                    shader.source.clear();
                    for (const CKeEffectDef::SInclude& include : definition_.includes)
                        if (include.sid == ref)
                        {
                            shader.source = include.url;
                            break;
                        }
                    // An unresolved import does not fail the load: the shader stays in its pass
                    // with an empty source, and the warning names the sid that was looked for.
                    if (shader.source.empty())
                        keLog(KE_LOG_WARN,
                              "COLLADA Warning missing include reference for source ref '%s'\n",
                              ref.c_str());
                }
    }

    CKeEffectDef& definition_;
    // Set once the first effect element has been met, in whichever library it stands.
    bool haveEffect_ = false;
};

} // namespace

// Fills `definition` from document text and returns true, or returns false with outError set. On
// success outError is left as it was, so the caller must clear it beforehand. The definition's
// filePath should be set before the call because the warning prints it.
bool keParseColladaEffectText(CKeEffectDef& definition, std::string_view text,
                              std::string& outError)
{
    pugi::xml_document document;
    // load_buffer parses a copy of its own, so `text` is neither changed nor needed afterwards.
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
    const pugi::xml_node root = document.child("COLLADA");
    // Both tests are needed: pugixml can keep a partial tree after a syntax error, so a root may
    // exist although parsing failed, and well-formed XML of another kind parses but has no COLLADA
    // root. Nothing has been written to the definition at this point.
    if (!parsed || !root)
    {
        keLog(KE_LOG_WARN, "COLLADA loader: '%s' is no COLLADA document (%s)",
              definition.filePath.c_str(), parsed ? "no COLLADA element" : parsed.description());
        // The caller gets only this short text; the reason, such as the parser's description, goes
        // to the log.
        outError = "Error";
        return false;
    }
    // The reader is a temporary that lives for this one call, while the document it walks is still
    // in scope.
    KeColladaReader(definition).read(root);
    return true;
}

// Judges by the file name only. An "xml" file may hold something else entirely, which shows when
// the parser looks for the COLLADA element.
bool CKeEffectDefLoaderCollada::isLoadableFileExtension(const std::string& path) const
{
    return keHasFileExtension(path, "dae") || keHasFileExtension(path, "xml");
}

// The macros and the directory list go unnamed because a COLLADA document is read the same way for
// any request. The result is never null, so success must be judged by outError being empty. The
// new object starts with one reference, which passes to the caller.
CKeEffectDef* CKeEffectDefLoaderCollada::createEffectDef(const std::string& path,
                                                         const SKeShaderDefine*,
                                                         const std::vector<std::string>*,
                                                         std::string& outError)
{
    auto* definition = new CKeEffectDefCollada();
    definition->filePath = path;
    // Cleared before anything can fail, so text left from an earlier attempt is not taken for an
    // error of this one.
    outError.clear();
    const std::optional<std::vector<uint8_t>> bytes = keFileReadAll(path);
    if (!bytes)
    {
        // The definition is still returned, holding nothing but its path and the default field
        // values.
        outError = "File Not Found";
        return definition;
    }
    // The return value can be ignored because a failure also sets outError. The view points into
    // `bytes`, which stays alive until this function returns.
    keParseColladaEffectText(
        *definition, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
        outError);
    return definition;
}
