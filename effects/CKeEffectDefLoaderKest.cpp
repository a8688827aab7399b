/*
 * Turns the comment-style header of a shader source, the lines between a begin and an end marker,
 * into the parameters, techniques, shader entries, states and annotations of an effect definition.
 * createEffectDef reads the file and passes its text to keParseKestEffectText, which runs one
 * KeKestHeaderParse for the unnamed technique and then another over the same text for each name
 * the first run stored in the "techniques" annotation. Within a run parseHeader cuts lines,
 * parseLine resolves conditions and directives, and applyText dispatches on the leading word; an
 * include recurses into parseHeader. The runs share one definition, but each starts from its own
 * copy of the defined names.
 */
#include "effects/CKeEffectDefLoaderKest.h"

#include "effects/CKeEffectDefKest.h"
#include "effects/KeFxDirectives.h"
#include "effects/KeSurfaceChannels.h"
#include "pack/KeFileSystem.h"

#include <array>
#include <optional>
#include <utility>

namespace
{

// Limits of the header syntax. Longer or more is refused with an error that
// names the line rather than cut: a cut line would quietly mean something
// else.
constexpr size_t kMaxHeaderLine = 255;
// The error messages spell these limits out as text ("63 characters", "32 segments"), so a changed
// value needs its message changed too.
constexpr size_t kMaxConditionName = 63;
constexpr size_t kMaxSegments = 32;
// Serves twice: for the words of a line's first segment and for the flag words of its third.
constexpr size_t kMaxTokens = 20;
// A parameter's value slot holds 16 words.
constexpr size_t kMaxDefaultNumbers = 16;

// Both markers are searched for anywhere in a line, so they may sit behind comment slashes or
// other text.
constexpr std::string_view kBegin = "[KEST_BEGIN]";
constexpr std::string_view kEnd = "[KEST_END]";
// Must start the line. A full prefix reads //KEST_PP:D:NAME: for "only if NAME is defined" or
// //KEST_PP:U:NAME: for "only if it is not"; see applyConditions.
constexpr std::string_view kConditionPrefix = "//KEST_PP:";
// Reported only when a parse fails without having set a text of its own.
constexpr const char* kPresetError = "Unknown error in Kest shader";

// LightWave surface texture channels a texture line may take its source from.
constexpr const char* kTextureChannels[] = {
    "BaseColor",       "Luminosity",      "Diffuse",          "Specularity", "Reflectivity",
    "Transparency",    "Translucency",    "RefractionIndex",  "Bump",        "Glossiness",
    "ReflectionImage", "RefractionImage", "ReflectionImage2", "Color"};


// Matrices are stored as their transposed counterpart (the engine's matrices
// are transposed against the shader's) and the particle names as what the
// particle binds serve.
constexpr std::pair<const char*, const char*> kSemanticTranslation[] = {
    {"Projection", "ProjectionTranspose"},
    {"ProjectionTranspose", "Projection"},
    {"ViewProjection", "ViewProjectionTranspose"},
    {"ViewProjectionTranspose", "ViewProjection"},
    {"View", "ViewTranspose"},
    {"ViewTranspose", "View"},
    {"ViewInverse", "ViewInverseTranspose"},
    {"ViewInverseTranspose", "ViewInverse"},
    {"PrevProjection", "PrevProjectionTranspose"},
    {"PrevProjectionTranspose", "PrevProjection"},
    {"PrevViewProjection", "PrevViewProjectionTranspose"},
    {"PrevViewProjectionTranspose", "PrevViewProjection"},
    {"PrevView", "PrevViewTranspose"},
    {"PrevViewTranspose", "PrevView"},
    {"PrevViewInverse", "PrevViewInverseTranspose"},
    {"PrevViewInverseTranspose", "PrevViewInverse"},
    {"ViewInversePrevViewProjection", "ViewInversePrevViewProjectionTranspose"},
    {"ViewInversePrevViewProjectionTranspose", "ViewInversePrevViewProjection"},
    {"PrevWorld", "PrevWorldTranspose"},
    {"PrevWorldTranspose", "PrevWorld"},
    {"PrevWorldViewProjection", "PrevWorldViewProjectionTranspose"},
    {"PrevWorldViewProjectionTranspose", "PrevWorldViewProjection"},
    {"ViewPosition", "ViewPosition"},
    {"ViewDeterminant", "ViewDeterminant"},
    {"WorldViewProjection", "WorldViewProjectionTranspose"},
    {"WorldViewProjectionTranspose", "WorldViewProjection"},
    {"WorldView", "WorldViewTranspose"},
    {"WorldViewTranspose", "WorldView"},
    {"WorldViewInverse", "WorldViewInverseTranspose"},
    {"WorldViewInverseTranspose", "WorldViewInverse"},
    {"WorldInverse", "WorldInverseTranspose"},
    {"WorldInverseTranspose", "WorldInverse"},
    {"World", "WorldTranspose"},
    {"WorldTranspose", "World"},
    {"ParticleColor", "LWHV_Color"},
    {"ParticleSize", "LWHV_Size"},
    {"ParticleRotation", "LWHV_Rotation"},
    {"ParticleGradColorNum", "LWHV_ColorNumKeys"},
    {"ParticleGradColorKeyParams", "LWHV_ColorKeyParams"},
    {"ParticleGradColorKeyValues", "LWHV_ColorKeyValues"},
    {"ParticleGradSizeNum", "LWHV_SizeNumKeys"},
    {"ParticleGradSizeKeyParams", "LWHV_SizeKeyParams"},
    {"ParticleGradSizeKeyValues", "LWHV_SizeKeyValues"},
    {"ParticleTimeNow", "Time"},
};
// Looked up after the channel names of keSurfaceChannelNames, so an entry here takes effect only
// for a name that list does not match.
constexpr std::pair<const char*, const char*> kSurfaceTranslation[] = {
    {"Surface_Roughness", "LW_Roughness"},
    {"Surface_ReflectionMaxMip", "LW_ReflectionMaxMip"},
};

// floatN and floatNRef are stored as a plain Float. A line whose first word is not in this table
// is not a parameter line and is passed over.
constexpr std::pair<const char*, EKeFxType> kParameterTypes[] = {
    {"int", EKeFxType::Int},       {"integer", EKeFxType::Int},
    {"bool", EKeFxType::Bool},     {"float", EKeFxType::Float},
    {"float2", EKeFxType::Float2}, {"float3", EKeFxType::Float3},
    {"float4", EKeFxType::Float4}, {"float4x4", EKeFxType::Float4x4},
    {"floatN", EKeFxType::Float},  {"floatNRef", EKeFxType::Float},
};

// One bit for each flag word, so the words of a line combine in a single mask: "cube srgb" gives 1
// + 8192 = 8193.
enum ETextureFlag : unsigned
{
    TEXTURE_CUBE = 1u,
    TEXTURE_3D = 2u,
    // The source text is stored as the semantic exactly as written, without the channel lookup.
    TEXTURE_PRESET = 4u,
    TEXTURE_REPEAT = 8u,
    TEXTURE_CLAMP = 16u,
    TEXTURE_CLAMP_TO_EDGE = 32u,
    // Clamps T and P only; S keeps repeating.
    TEXTURE_CLAMP_V = 64u,
    TEXTURE_CLAMP_TO_EDGE_V = 128u,
    TEXTURE_CLAMP_TO_BORDER = 256u,
    TEXTURE_NO_MIP_MAP = 512u,
    TEXTURE_FILTER_POINT = 1024u,
    TEXTURE_TRILINEAR = 2048u,
    TEXTURE_R32F = 4096u,
    TEXTURE_SRGB = 8192u,
    TEXTURE_LINEAR = 16384u,
    TEXTURE_IMAGE = 32768u,
    TEXTURE_IMAGE_REF = 65536u,
    // Matters only for a texture line with a name, where it moves the bind from the pixel to the
    // vertex shader.
    TEXTURE_VERTEX = 131072u,
    TEXTURE_DIVIDER = 262144u,
    TEXTURE_DIV_AFTER = 524288u,
};
constexpr std::pair<const char*, unsigned> kTextureFlags[] = {
    {"cube", TEXTURE_CUBE},
    {"3d", TEXTURE_3D},
    {"preset", TEXTURE_PRESET},
    {"repeat", TEXTURE_REPEAT},
    {"clamp", TEXTURE_CLAMP},
    {"clamp_to_edge", TEXTURE_CLAMP_TO_EDGE},
    {"clamp_v", TEXTURE_CLAMP_V},
    {"clamp_to_edge_v", TEXTURE_CLAMP_TO_EDGE_V},
    {"clamp_to_border", TEXTURE_CLAMP_TO_BORDER},
    {"noMipMap", TEXTURE_NO_MIP_MAP},
    {"filterPoint", TEXTURE_FILTER_POINT},
    {"trilinear", TEXTURE_TRILINEAR},
    {"r32f", TEXTURE_R32F},
    {"srgb", TEXTURE_SRGB},
    {"linear", TEXTURE_LINEAR},
    {"image", TEXTURE_IMAGE},
    {"imageref", TEXTURE_IMAGE_REF},
    {"vertex", TEXTURE_VERTEX},
    {"divider", TEXTURE_DIVIDER},
    {"divafter", TEXTURE_DIV_AFTER},
};

// The stage bits are ranked rather than combined: parseParameter takes the first one set of pixel,
// vertex and both.
enum EParameterFlag : unsigned
{
    PARAMETER_PIXEL = 1u,
    PARAMETER_VERTEX = 2u,
    PARAMETER_BOTH = 4u,
    PARAMETER_COLOR = 8u,
    PARAMETER_PERCENT = 16u,
    PARAMETER_DIVIDER = 32u,
    PARAMETER_DIV_AFTER = 64u,
};
constexpr std::pair<const char*, unsigned> kParameterFlags[] = {
    {"pixel", PARAMETER_PIXEL},        {"vertex", PARAMETER_VERTEX},
    {"both", PARAMETER_BOTH},          {"color", PARAMETER_COLOR},
    {"percent", PARAMETER_PERCENT},    {"divider", PARAMETER_DIVIDER},
    {"divafter", PARAMETER_DIV_AFTER},
};

// Indices into a pass's shaders; they have to match the order in which addTechnique pushes the two
// stages.
constexpr size_t kVertexShader = 0;
constexpr size_t kPixelShader = 1;

// Case-sensitive. A text shorter than the prefix yields a shorter substring and so compares
// unequal.
bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && keFxEqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Strips only spaces unless told otherwise, so tabs stay by default. The result is a view into
// `text`, empty when there is nothing but blanks.
std::string_view trim(std::string_view text, std::string_view blanks = " ")
{
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Pieces of `text` between any of `separators`, empty pieces dropped.
std::vector<std::string_view> splitWords(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> words;
    size_t start = 0;
    while (start < text.size())
    {
        // When no separator is left, npos is cut to the text's size; the step to end + 1 then ends
        // the loop. "a  b" split at spaces gives "a" and "b", as the empty piece between the two
        // spaces has end equal to start.
        const size_t end = std::min(text.find_first_of(separators, start), text.size());
        if (end > start)
            words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Touches a to z only, so the technique names built from it do not depend on the locale.
std::string upperAscii(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// Words are matched without regard to case, and a word the table does not hold is ignored rather
// than refused.
template <class Table>
unsigned flagBits(const std::vector<std::string_view>& words, const Table& table)
{
    unsigned bits = 0;
    for (const std::string_view word : words)
        for (const auto& [name, bit] : table)
            if (keFxEqualsNoCase(word, name))
                bits |= bit;
    return bits;
}

// "LW_Tex_" + the channel a texture source names, or nothing.
std::optional<std::string> textureChannelSemantic(std::string_view source)
{
    for (const char* channel : kTextureChannels)
        if (keFxEqualsNoCase(source, channel))
        {
            // "Color" is an alias: it yields LW_Tex_BaseColor. Every other channel keeps the
            // table's spelling, whatever case the header used.
            const std::string_view name =
                std::string_view(channel) == "Color" ? "BaseColor" : channel;
            return "LW_Tex_" + std::string(name);
        }
    return std::nullopt;
}

// "LW_" + the known channel after a "Surface_" prefix, in the spelling of the table and not of the
// header; nothing when the prefix is missing or the channel unknown, so the caller can try the
// next reading.
std::optional<std::string> surfaceChannelSemantic(std::string_view text)
{
    constexpr std::string_view kSurface = "Surface_";
    if (!startsWithNoCase(text, kSurface))
        return std::nullopt;
    const std::string_view channel = text.substr(kSurface.size());
    for (const char* known : keSurfaceChannelNames)
        if (keFxEqualsNoCase(channel, known))
            return "LW_" + std::string(known);
    return std::nullopt;
}

// Matches whole names without regard to case and returns the stored counterpart: "view" gives
// "ViewTranspose".
std::optional<std::string> translatedSemantic(std::string_view text)
{
    for (const auto& [written, stored] : kSemanticTranslation)
        if (keFxEqualsNoCase(text, written))
            return std::string(stored);
    for (const auto& [written, stored] : kSurfaceTranslation)
        if (keFxEqualsNoCase(text, written))
            return std::string(stored);
    return std::nullopt;
}

// An empty directory leaves the name as it is, since adding a slash would turn a relative name
// into a path from the root.
std::string joinPath(const std::string& directory, const std::string& name)
{
    if (directory.empty())
        return name;
    const char last = directory.back();
    return (last == '/' || last == '\\') ? directory + name : directory + "/" + name;
}

// Where a header line sits, for the errors that name it.
struct SKeHeaderPlace
{
    // Not owned: points to the string given to parseHeader, which has to outlive the place.
    const std::string* origin = nullptr;
    int line = 0;
    // 0 for the effect file itself, one more for each include level.
    int depth = 0;
    int textureCounter = 0; // units of texture lines that give none
};

// One parse of a file's header for one technique.
class KeKestHeaderParse
{
public:
    // `names` is taken by value because addTechnique adds the technique's own names to it; the
    // caller's set must stay as it was for the next technique.
    KeKestHeaderParse(CKeEffectDef& definition, const std::vector<std::string>* includeDirectories,
                      KeFxDefinedNames names, const std::string& techniqueName, bool withCflags)
        : definition_(definition), includeDirectories_(includeDirectories),
          names_(std::move(names)), directives_(names_), withCflags_(withCflags),
          techniqueName_(techniqueName)
    {
    }

    // Meant for one call per object, as each call appends a technique. On false the definition
    // keeps whatever was read up to the error.
    bool run(std::string_view text, std::string& outError)
    {
        // Has to come first: pass() and shader() reach into the technique added here, and
        // conditions in the header may test the names it defines.
        addTechnique();
        error_ = kPresetError;
        if (!parseHeader(text, definition_.filePath, 0))
        {
            outError = error_;
            return false;
        }
        // Checked only once the whole text is read. Includes share the same directives object, so
        // a block left open in an included file counts here as well.
        if (directives_.hasOpenBlock())
        {
            outError = "missing #endif";
            return false;
        }
        return true;
    }

private:
    // The technique of this run is the last one in the definition, and it has exactly one pass.
    CKeEffectDef::SPass& pass() { return definition_.techniques.back().passes.front(); }
    CKeEffectDef::SShader& shader(size_t stage) { return pass().shaders[stage]; }

    // Appends the technique this run fills, with one pass of a vertex and a pixel shader. The
    // entries vs_main and ps_main hold until a function line replaces them.
    void addTechnique()
    {
        CKeEffectDef::STechnique technique;
        technique.name = techniqueName_;
        CKeEffectDef::SPass pass;
        pass.shaders.push_back(
            {EKeFxStage::Vertex, "vs_main", definition_.filePath, EKeFxTarget::Vs30, {}, {}});
        pass.shaders.push_back(
            {EKeFxStage::Fragment, "ps_main", definition_.filePath, EKeFxTarget::Ps30, {}, {}});
        // The unnamed technique and one called "default" get no extra names. A technique "Glow"
        // defines TECH_NDFLT and TECH_GLOW for header conditions, and USE_TECH_NDFLT and
        // USE_TECH_GLOW for the shader code of both stages.
        if (!techniqueName_.empty() && techniqueName_ != "default")
        {
            const std::string upper = upperAscii(techniqueName_);
            names_.emplace("TECH_NDFLT");
            names_.emplace("TECH_" + upper);
            for (CKeEffectDef::SShader& stage : pass.shaders)
            {
                stage.defines.emplace_back("#define USE_TECH_NDFLT");
                stage.defines.push_back("#define USE_TECH_" + upper);
            }
        }
        technique.passes.push_back(std::move(pass));
        definition_.techniques.push_back(std::move(technique));
    }

    // Records the error with file and line and returns false, so that a caller can report and
    // leave in one statement.
    bool failAt(const SKeHeaderPlace& place, const std::string& what)
    {
        error_ = *place.origin + "(" + std::to_string(place.line) + "): " + what;
        return false;
    }

    // For messages that are taken as they stand, without file and line.
    bool fail(std::string error)
    {
        error_ = std::move(error);
        return false;
    }

    // Walks one text, the effect file or an include, and hands each line between the markers to
    // parseLine. Every call begins outside the header, so an included file needs its own begin
    // marker, and its end marker stops only that file. A text without a begin marker adds nothing
    // and is no error.
    bool parseHeader(std::string_view text, const std::string& origin, int depth)
    {
        SKeHeaderPlace place{&origin, 1, depth, 0};
        bool inHeader = false;
        size_t position = 0;
        while (position < text.size())
        {
            // Runs of line ends are skipped; CR LF counts as one line end.
            while (position < text.size() && (text[position] == '\r' || text[position] == '\n'))
            {
                if (text[position] == '\n' || position + 1 == text.size() ||
                    text[position + 1] != '\n')
                    ++place.line;
                ++position;
            }
            if (position >= text.size())
                break;
            const size_t end = std::min(text.find_first_of("\r\n", position), text.size());
            const std::string_view line = text.substr(position, end - position);
            position = end;
            if (!inHeader)
            {
                // The marker line itself is dropped, so nothing else written on it is parsed.
                inHeader = line.find(kBegin) != std::string_view::npos;
                continue;
            }
            if (line.find(kEnd) != std::string_view::npos)
                break;
            // Checked only inside the header; shader code before or after the markers may have
            // lines of any length.
            if (line.size() > kMaxHeaderLine)
                return failAt(place, "header line longer than 255 characters");
            if (!parseLine(line, place))
                return false;
        }
        return true;
    }

    // The text the line's conditional prefixes leave; nothing when a
    // condition fails or a prefix is malformed, as the line then has no
    // effect (whatever else it holds, so a line never fails a load only
    // because its condition is false); no value on an error.
    std::optional<std::string_view> applyConditions(std::string_view line,
                                                    const SKeHeaderPlace& place)
    {
        std::string_view rest = line;
        while (startsWith(rest, kConditionPrefix))
        {
            std::string_view prefix = rest.substr(kConditionPrefix.size());
            if (prefix.size() < 2 || (prefix[0] != 'D' && prefix[0] != 'U') || prefix[1] != ':')
                return std::string_view();
            const bool wantsDefined = prefix[0] == 'D';
            prefix.remove_prefix(2);
            const size_t colon = prefix.find(':');
            if (colon == std::string_view::npos)
                return std::string_view();
            // `colon` is the length of the name, since the D: or U: before it is already removed.
            if (colon > kMaxConditionName)
            {
                failAt(place, "conditional name longer than 63 characters");
                return std::nullopt;
            }
            const bool defined = names_.find(prefix.substr(0, colon)) != names_.end();
            if (defined != wantsDefined)
                return std::string_view();
            rest = prefix.substr(colon + 1);
        }
        return rest;
    }

    // Returns false only for an error that ends the load. Lines that are not comments, decoration
    // and false conditions all return true without effect.
    bool parseLine(std::string_view line, SKeHeaderPlace& place)
    {
        const std::optional<std::string_view> applied = applyConditions(line, place);
        if (!applied)
            return false;
        const std::string_view text = *applied;
        // Code between the markers is passed over; only line comments that start in the first
        // column carry declarations.
        if (!startsWith(text, "//"))
            return true;
        const std::string_view afterSlashes = text.substr(2);
        const std::string_view firstVisible = trim(afterSlashes, " \t");
        if (firstVisible.empty())
            return true;
        const char first = firstVisible.front();
        if (first != '#' && (first < '0' || first > 'z'))
            return true;
        // Directives see every remaining line, as they decide whether text inside a conditional
        // block counts.
        const SKeFxDirectiveResult result = directives_.apply(afterSlashes);
        switch (result.kind)
        {
        case EKeFxDirective::Error:
            return fail(result.error);
        case EKeFxDirective::Include:
            return parseInclude(result.include, place);
        case EKeFxDirective::None:
            return true;
        case EKeFxDirective::Text:
            break;
        }
        // A line starting with '#' that still comes back as text is no declaration and is ignored.
        if (result.text.empty() || result.text.front() == '#')
            return true;
        return applyText(result.text, place);
    }

    // Handles one line of plain header text. Free-text keywords come first, then the line is cut
    // into segments at ':' or ';', and the first word of the first segment picks the parser.
    bool applyText(std::string_view text, SKeHeaderPlace& place)
    {
        // Compared before the line is cut, so a title may hold colons: "title Fire: part 2" is
        // stored as "Fire: part 2". The keywords are case-sensitive and need the space after them.
        for (const auto& [keyword, field] :
             {std::pair{std::string_view("title "), &definition_.title},
              std::pair{std::string_view("subject "), &definition_.subject},
              std::pair{std::string_view("comments "), &definition_.comments}})
            if (startsWith(text, keyword))
            {
                *field = text.substr(keyword.size());
                return true;
            }
        if (startsWith(text, "cflag "))
        {
            // Every technique parses the same text again; only the first run records flags, or
            // each would be listed once per technique. "cflag FOG" is stored as USE_FOG.
            if (withCflags_)
                definition_.cflags.push_back({"cflag", "USE_" + std::string(text.substr(6))});
            return true;
        }

        std::vector<std::string_view> segments;
        size_t start = 0;
        // Runs one step past the end so that the last segment is closed too. "float gSize : 1.5 :
        // pixel" gives "float gSize", "1.5" and "pixel"; empty segments are kept, because the
        // position tells value from flags.
        for (size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || text[i] == ':' || text[i] == ';')
            {
                if (segments.size() == kMaxSegments)
                    return failAt(place, "more than 32 segments");
                segments.push_back(trim(text.substr(start, i - start)));
                start = i + 1;
            }
        // Always has a front segment, as even an empty text yields one. Slashes separate words
        // here like blanks do.
        const std::vector<std::string_view> tokens = splitWords(segments.front(), "\t/ \r\n");
        if (tokens.size() > kMaxTokens)
            return failAt(place, "more than 20 tokens");
        if (tokens.empty())
            return true;
        if (keFxEqualsNoCase(tokens[0], "function"))
            return parseFunction(tokens, segments);
        if (keFxEqualsNoCase(tokens[0], "config"))
            return parseConfig(tokens, segments);
        if (keFxEqualsNoCase(tokens[0], "texture"))
            return parseTexture(tokens, segments, place);
        return parseParameter(tokens, segments, place);
    }

    // Sets a stage's entry point: "function pixelMain : myPS" makes myPS the pixel entry. A second
    // word other than vertexMain or pixelMain is ignored.
    bool parseFunction(const std::vector<std::string_view>& tokens,
                       const std::vector<std::string_view>& segments)
    {
        if (tokens.size() < 2)
            return fail("entry point has " + std::to_string(tokens.size()) +
                        " tokens0 less than 2");
        if (segments.size() < 2)
            return fail("entry point has " + std::to_string(segments.size() - 1) +
                        " tokens less than 1");
        if (keFxEqualsNoCase(tokens[1], "vertexMain"))
            shader(kVertexShader).entry = segments[1];
        else if (keFxEqualsNoCase(tokens[1], "pixelMain"))
            shader(kPixelShader).entry = segments[1];
        return true;
    }

    // Stores a setting as an annotation of the technique or as a state or annotation of its pass.
    // Unknown keys are ignored.
    bool parseConfig(const std::vector<std::string_view>& tokens,
                     const std::vector<std::string_view>& segments)
    {
        if (tokens.size() < 2)
            return fail("config has " + std::to_string(tokens.size()) + " tokens0 less than 2");
        const std::string_view key = tokens[1];
        const std::string_view value = segments.size() > 1 ? segments[1] : std::string_view();
        CKeEffectDef::STechnique& technique = definition_.techniques.back();
        // tangents and point_size_enable are switches that need no value, so they are tested
        // before the check that skips lines with an empty one.
        if (keFxEqualsNoCase(key, "tangents"))
            keSetFxAnnotation(technique.annotations, "tangents", "true");
        else if (keFxEqualsNoCase(key, "point_size_enable"))
            keSetFxState(pass().states, "point_size_enable", "true");
        else if (value.empty())
            return true;
        else if (keFxEqualsNoCase(key, "baseMaterial"))
            keSetFxAnnotation(pass().annotations, "baseMaterial", value);
        else if (keFxEqualsNoCase(key, "render"))
            keSetFxAnnotation(technique.annotations, "render", value);
        else if (keFxEqualsNoCase(key, "rendertarget"))
            keSetFxAnnotation(technique.annotations, "rendertarget", value);
        else if (keFxEqualsNoCase(key, "depth_test_enable"))
            keSetFxState(pass().states, "depth_test_enable", value);
        else if (keFxEqualsNoCase(key, "depth_mask"))
            keSetFxState(pass().states, "depth_mask", value);
        else if (keFxEqualsNoCase(key, "depth_func"))
            keSetFxState(pass().states, "depth_func", value);
        else if (keFxEqualsNoCase(key, "techniques"))
        {
            // Brings the list to single spaces, because keParseKestEffectText later splits it at
            // spaces only and would take a tab as part of a name.
            std::string joined;
            for (const std::string_view word : splitWords(value, " \t"))
                joined += (joined.empty() ? "" : " ") + std::string(word);
            keSetFxAnnotation(technique.annotations, "techniques", joined);
        }
        return true;
    }

    // The tests run in a fixed order and later ones overwrite earlier ones, whatever the order of
    // the words in the header: "trilinear noMipMap" still ends with a LINEAR mip filter. Fields no
    // flag touches keep the sampler's defaults.
    static void applyTextureSampler(unsigned flags, CKeEffectDef::SSampler& sampler)
    {
        // P always follows T, so the _V flags clamp the third coordinate as well.
        auto wrap = [&sampler](const char* s, const char* tp)
        {
            sampler.wrapS = s;
            sampler.wrapT = tp;
            sampler.wrapP = tp;
        };
        if (flags & TEXTURE_REPEAT)
            wrap("REPEAT", "REPEAT");
        if (flags & TEXTURE_CLAMP)
            wrap("CLAMP", "CLAMP");
        if (flags & TEXTURE_CLAMP_TO_EDGE)
            wrap("CLAMP_TO_EDGE", "CLAMP_TO_EDGE");
        if (flags & TEXTURE_CLAMP_V)
            wrap("REPEAT", "CLAMP");
        if (flags & TEXTURE_CLAMP_TO_EDGE_V)
            wrap("REPEAT", "CLAMP_TO_EDGE");
        if (flags & TEXTURE_CLAMP_TO_BORDER)
            wrap("CLAMP_TO_BORDER", "CLAMP_TO_BORDER");
        if (flags & TEXTURE_NO_MIP_MAP)
            sampler.mipFilter = "NONE";
        if (flags & TEXTURE_FILTER_POINT)
            sampler.minFilter = sampler.magFilter = "NEAREST";
        if (flags & TEXTURE_TRILINEAR)
            sampler.mipFilter = sampler.minFilter = sampler.magFilter = "LINEAR";
    }

    // Flags that are no sampler state become annotations. Without "srgb" or "linear" no SRGB
    // annotation is written, which keeps "not stated" apart from "false".
    static void applyTextureAnnotations(unsigned flags,
                                        std::vector<CKeEffectDef::SAnnotation>& annotations)
    {
        if (flags & TEXTURE_R32F)
            keSetFxAnnotation(annotations, "format", "r32f");
        if (flags & TEXTURE_SRGB)
            keSetFxAnnotation(annotations, "SRGB", "true");
        if (flags & TEXTURE_LINEAR)
            keSetFxAnnotation(annotations, "SRGB", "false");
        if (flags & TEXTURE_IMAGE)
            keSetFxAnnotation(annotations, "UIWidget", "Image");
        if (flags & TEXTURE_IMAGE_REF)
            keSetFxAnnotation(annotations, "UIWidget", "ImageRef");
        if (flags & TEXTURE_DIVIDER)
            keSetFxAnnotation(annotations, "UIDivider", "before");
        if (flags & TEXTURE_DIV_AFTER)
            keSetFxAnnotation(annotations, "UIDivider", "after");
    }

    // The flags are the third segment. A line with fewer segments leaves outWords empty and is
    // valid.
    bool flagWords(const std::vector<std::string_view>& segments, const SKeHeaderPlace& place,
                   std::vector<std::string_view>& outWords)
    {
        if (segments.size() > 2)
            outWords = splitWords(segments[2], " \r\n");
        if (outWords.size() > kMaxTokens)
            return failAt(place, "more than 20 flag words");
        return true;
    }

    // Reads "texture [unit or name] : source : flags". A numbered texture becomes a texture state
    // of the pass; a named one becomes a bind of one shader. "texture 3 : Color : srgb" in
    // technique Glow gives parameter Tex_Glow_3 with semantic LW_Tex_BaseColor and a texture2D
    // state at unit 3.
    bool parseTexture(const std::vector<std::string_view>& tokens,
                      const std::vector<std::string_view>& segments, SKeHeaderPlace& place)
    {
        std::string name;
        // Stays -1 for a named texture, which passes the range check below and selects the bind
        // instead of the state.
        int unit = -1;
        // No unit and no name: the next number of this file's counter is taken. Units written out
        // in other lines do not advance it. A longer digit string than three is set to the limit,
        // so it is refused below and std::stoi cannot throw for being out of range.
        if (tokens.size() < 2)
            unit = place.textureCounter++;
        else if (tokens[1].find_first_not_of("0123456789") == std::string_view::npos)
            unit = tokens[1].size() > 3 ? KE_FX_PIXEL_TEXTURE_LAYERS
                                        : std::stoi(std::string(tokens[1]));
        else
            name = tokens[1];
        if (unit >= KE_FX_PIXEL_TEXTURE_LAYERS)
            return failAt(place, "sampler unit beyond the " +
                                     std::to_string(KE_FX_PIXEL_TEXTURE_LAYERS) +
                                     " texture layers");

        std::vector<std::string_view> words;
        if (!flagWords(segments, place, words))
            return false;
        const unsigned flags = flagBits(words, kTextureFlags);

        CKeEffectDef::SParameter parameter;
        // "cube" wins when "3d" is given as well.
        parameter.type = (flags & TEXTURE_CUBE) ? EKeFxType::TextureCube
                         : (flags & TEXTURE_3D) ? EKeFxType::Texture3D
                                                : EKeFxType::Texture2D;
        applyTextureSampler(flags, parameter.sampler);
        applyTextureAnnotations(flags, parameter.annotations);
        // With "preset" the source is the semantic as written; a known channel becomes its LW_Tex_
        // semantic; other text is kept as the sampler's source.
        if (segments.size() > 1 && !segments[1].empty())
        {
            const std::string_view source = segments[1];
            if (flags & TEXTURE_PRESET)
                parameter.semantic = source;
            else if (std::optional<std::string> semantic = textureChannelSemantic(source))
                parameter.semantic = std::move(*semantic);
            else
                parameter.sampler.source = source;
        }
        const bool isNamed = unit < 0;
        // The technique name is part of a numbered texture's name, so that unit 0 of two
        // techniques gives two parameters. For the unnamed technique it is empty and unit 3 is
        // called Tex__3.
        parameter.name = isNamed ? name : "Tex_" + techniqueName_ + "_" + std::to_string(unit);
        // Type and name are copied out because the parameter is moved away two lines on and both
        // are still needed.
        const EKeFxType type = parameter.type;
        const std::string parameterName = parameter.name;
        definition_.addParameter(std::move(parameter));
        if (isNamed)
        {
            const size_t stage = (flags & TEXTURE_VERTEX) ? kVertexShader : kPixelShader;
            shader(stage).binds.push_back({parameterName, parameterName});
        }
        else
        {
            // The state's name has to agree with the parameter's type chosen above.
            const char* stateName = type == EKeFxType::TextureCube ? "textureCUBE"
                                    : type == EKeFxType::Texture3D ? "texture3D"
                                                                   : "texture2D";
            pass().states.push_back({stateName, {}, parameterName, unit});
        }
        return true;
    }

    // Reads "type name : semantic or default : flags". The second segment is tried as a surface
    // channel, then as a translated semantic, then as numbers, and is otherwise kept as a semantic
    // in its own spelling.
    bool parseParameter(const std::vector<std::string_view>& tokens,
                        const std::vector<std::string_view>& segments, const SKeHeaderPlace& place)
    {
        std::optional<EKeFxType> type;
        for (const auto& [word, kind] : kParameterTypes)
            if (keFxEqualsNoCase(tokens[0], word))
                type = kind;
        // Tested before the segment counts, so an ordinary remark in the header is skipped instead
        // of failing the load.
        if (!type)
            return true;
        if (tokens.size() < 2)
            return fail("param line has " + std::to_string(tokens.size()) + " tokens0 less than 2");
        if (segments.size() < 2)
            return fail("param line has " + std::to_string(segments.size() - 1) +
                        " tokens less than 1");

        CKeEffectDef::SParameter parameter;
        parameter.name = tokens[1];
        parameter.type = *type;
        const std::string_view second = segments[1];
        if (std::optional<std::string> semantic = surfaceChannelSemantic(second))
            parameter.semantic = std::move(*semantic);
        else if (std::optional<std::string> translated = translatedSemantic(second))
            parameter.semantic = std::move(*translated);
        else if (second.empty() || !isLetter(second.front()))
        {
            // Reached when the segment is empty or does not start with a letter. "1, 0.5,0"
            // becomes "1  0.5  0  ", each number followed by two spaces; an empty segment leaves
            // the parameter with neither default nor semantic. The numbers are not checked to be
            // numeric here.
            const std::vector<std::string_view> numbers = splitWords(second, ",");
            size_t count = 0;
            for (const std::string_view number : numbers)
            {
                const std::string_view trimmed = trim(number, " \t");
                if (trimmed.empty())
                    continue;
                if (++count > kMaxDefaultNumbers)
                    return failAt(place, "more than 16 default numbers");
                parameter.defaultValue += std::string(trimmed) + "  ";
            }
        }
        else
            parameter.semantic = second;

        std::vector<std::string_view> words;
        if (!flagWords(segments, place, words))
            return false;
        const unsigned flags = flagBits(words, kParameterFlags);
        // The two share the UIWidget annotation, so only one is written and "color" goes first.
        if (flags & PARAMETER_COLOR)
            keSetFxAnnotation(parameter.annotations, "UIWidget", "Color");
        else if (flags & PARAMETER_PERCENT)
            keSetFxAnnotation(parameter.annotations, "UIWidget", "Percent");
        if (flags & PARAMETER_DIVIDER)
            keSetFxAnnotation(parameter.annotations, "UIDivider", "before");
        if (flags & PARAMETER_DIV_AFTER)
            keSetFxAnnotation(parameter.annotations, "UIDivider", "after");

        // Kept for the binds, since the parameter is moved into the definition on the next line.
        const std::string name = parameter.name;
        definition_.addParameter(std::move(parameter));
        const CKeEffectDef::SBind bind{name, name};
        // Exactly one branch runs. "pixel vertex" binds to the pixel shader alone; binding to both
        // stages takes the word "both". Without a stage word the bind goes to the vertex shader.
        if (flags & PARAMETER_PIXEL)
            shader(kPixelShader).binds.push_back(bind);
        else if (flags & PARAMETER_VERTEX)
            shader(kVertexShader).binds.push_back(bind);
        else if (flags & PARAMETER_BOTH)
        {
            shader(kVertexShader).binds.push_back(bind);
            shader(kPixelShader).binds.push_back(bind);
        }
        else
            shader(kVertexShader).binds.push_back(bind);
        return true;
    }

    // Parses the first candidate that exists, within the current technique and with the same
    // defined names and open conditional blocks.
    bool parseInclude(const std::string& name, const SKeHeaderPlace& place)
    {
        // Also ends a file that includes itself, directly or in a circle, with an error instead of
        // endless recursion.
        if (place.depth + 1 > KE_FX_MAX_INCLUDE_DEPTH)
            return failAt(place, "include '" + name + "' nested deeper than " +
                                     std::to_string(KE_FX_MAX_INCLUDE_DEPTH) + " levels");
        // Names are resolved against the directory of the effect file, even when an include asks
        // for them, and then against the include directories in their order.
        std::vector<std::string> candidates{joinPath(kePathPath(definition_.filePath), name)};
        if (includeDirectories_)
            for (const std::string& directory : *includeDirectories_)
                candidates.push_back(joinPath(directory, name));
        for (const std::string& candidate : candidates)
        {
            if (!keFileExist(candidate))
                continue;
            const std::optional<std::vector<uint8_t>> bytes = keFileReadAll(candidate);
            // A file that exists but cannot be read ends the search; later directories are not
            // tried.
            if (!bytes)
                break;
            // Owns the text the recursive call views, so it has to live until that call returns.
            const std::string text(bytes->begin(), bytes->end());
            // Like the effect file itself, an include ends at its first zero byte.
            return parseHeader(std::string_view(text.c_str()), candidate, place.depth + 1);
        }
        return fail("failed to load effect definition include '" + name + "'");
    }

    CKeEffectDef& definition_;
    // Not owned; may be null, which means no further directories.
    const std::vector<std::string>* includeDirectories_;
    // Must stay declared before directives_, which is constructed from it: members are initialised
    // in the order of their declaration.
    KeFxDefinedNames names_;
    KeFxDirectives directives_;
    bool withCflags_;
    std::string techniqueName_;
    std::string error_;
};

// Collects the names conditions are tested against, without the "USE_" that the shader code sees:
// macro USE_FOG is tested as FOG. The list ends at the first null or empty name, and a null list
// gives an empty set.
KeFxDefinedNames definedNames(const SKeShaderDefine* macros)
{
    KeFxDefinedNames names;
    for (const SKeShaderDefine* macro = macros; macro && macro->name && *macro->name; ++macro)
    {
        const std::string_view name = macro->name;
        names.emplace(startsWith(name, "USE_") ? name.substr(4) : name);
    }
    return names;
}

} // namespace

// `extension` is given without its dot and compared without regard to case.
bool keHasFileExtension(const std::string& path, const char* extension)
{
    const size_t dot = path.rfind('.');
    // A dot followed by a path separator belongs to a directory: "dir.fx/readme" has no extension.
    if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos)
        return false;
    return keFxEqualsNoCase(std::string_view(path).substr(dot + 1), extension);
}

// Expects a definition without techniques, as the list of names is read from the first one. False
// with outError set at the first failure; what was parsed before it stays in the definition.
bool keParseKestEffectText(CKeEffectDef& definition, std::string_view text,
                           const SKeShaderDefine* macros,
                           const std::vector<std::string>* includeDirectories,
                           std::string& outError)
{
    outError.clear();
    const KeFxDefinedNames names = definedNames(macros);
    // The unnamed technique is parsed first, because only its config line tells which other
    // techniques there are.
    if (!KeKestHeaderParse(definition, includeDirectories, names, "", true).run(text, outError))
        return false;
    std::string techniques;
    for (const CKeEffectDef::SAnnotation& annotation : definition.techniques.front().annotations)
        if (keFxEqualsNoCase(annotation.name, "techniques"))
        {
            techniques = annotation.value;
            break;
        }
    // The words are views into `techniques`, which is a copy: the runs append to
    // definition.techniques, and that may move the annotations it came from.
    for (const std::string_view technique : splitWords(techniques, " "))
        if (!KeKestHeaderParse(definition, includeDirectories, names, std::string(technique), false)
                 .run(text, outError))
            return false;
    return true;
}

bool CKeEffectDefLoaderKest::isLoadableFileExtension(const std::string& path) const
{
    return keHasFileExtension(path, "hlsl") || keHasFileExtension(path, "fx") ||
           keHasFileExtension(path, "osl");
}

// Returns a new definition in every case, also on failure, and the caller owns it. Success is told
// by an empty outError, not by the pointer.
CKeEffectDef*
CKeEffectDefLoaderKest::createEffectDef(const std::string& path, const SKeShaderDefine* macros,
                                        const std::vector<std::string>* includeDirectories,
                                        std::string& outError)
{
    auto* definition = new CKeEffectDefKest();
    // Set before parsing: the shaders take it as their file, includes are resolved against it and
    // errors name it.
    definition->filePath = path;
    definition->name = kePathFilename(path, false);
    outError.clear();

    const std::optional<std::vector<uint8_t>> bytes = keFileReadAll(path);
    if (!bytes)
    {
        outError = "Cannot open file";
        return definition;
    }
    if (bytes->empty())
    {
        outError = "Error";
        return definition;
    }
    // The header is read as text: it ends at the first zero byte.
    const std::string file(bytes->begin(), bytes->end());
    // The returned bool is not needed here, as a failed parse reports through outError.
    keParseKestEffectText(*definition, file.c_str(), macros, includeDirectories, outError);
    return definition;
}
