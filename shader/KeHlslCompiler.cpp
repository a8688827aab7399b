#include "shader/KeHlslCompiler.h"

#include "core/KeLog.h"
#include "shader/KeMacroBudget.h"

#include <algorithm>
#include <cstring>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <list>
#include <memory>

namespace
{

// glslang keeps process-wide tables: started once, never stopped, as the
// compiler library is loaded once for the whole run.
bool startCompiler()
{
    static const bool started = []
    {
        const bool ok = glslang::InitializeProcess();
        if (!ok)
            keLog(KE_LOG_ERROR,
                  "Could not load shader function D3DCompile from dll shaders disabled");
        return ok;
    }();
    return started;
}

constexpr EShMessages kMessages =
    static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl |
                             EShMsgHlslOffsets | EShMsgHlslDX9Compatible | EShMsgHlslLegalization);

// Deepest #include nesting a compile accepts. Real shaders nest a handful of
// files; an include that recurses without a guard would otherwise nest until
// memory runs out, as the compiler itself sets no limit. 32 leaves room for
// generated include trees while failing a runaway at once.
constexpr size_t kMaxIncludeDepth = 32;

// Forwards #include requests to the engine's callback; the text it hands out
// stays owned by the callback until releaseInclude closes it. Each text
// served joins the macro budget before the compiler reads it, and the
// nesting is bounded; a refused include becomes the compiler's own error
// for that #include line.
class IncludeBridge final : public glslang::TShader::Includer
{
public:
    IncludeBridge(IKeIncludeCallback* callback, KeMacroBudget& budget)
        : callback_(callback), budget_(budget)
    {
    }

    IncludeResult* includeLocal(const char* headerName, const char*, size_t) override
    {
        return open(headerName);
    }
    // The compiler asks again here when the local lookup failed; the callback
    // already searched every folder, so a refusal is answered once.
    IncludeResult* includeSystem(const char* headerName, const char*, size_t) override
    {
        if (!refusedName_.empty() && refusedName_ == headerName)
            return refusal(refusals_.back());
        return open(headerName);
    }
    void releaseInclude(IncludeResult* result) override
    {
        if (!result)
            return;
        if (result->userData)
        {
            callback_->close(result->headerData);
            if (const auto open = std::find(nesting_.rbegin(), nesting_.rend(), result->headerName);
                open != nesting_.rend())
                nesting_.erase(std::next(open).base());
        }
        delete result;
    }

    struct Refusal
    {
        std::string sourceInclude; // the source's #include that led there
        std::string why;
    };
    // Refusals inside included files, whose messages name those files.
    const std::vector<Refusal>& nestedRefusals() const { return nestedRefusals_; }

private:
    IncludeResult* open(const char* headerName)
    {
        refusedName_.clear();
        if (!callback_)
            return nullptr;
        if (nesting_.size() >= kMaxIncludeDepth)
            return refuse(headerName, "#include nested deeper than " +
                                          std::to_string(kMaxIncludeDepth) +
                                          " files: " + nestingChain(headerName));
        const void* data = nullptr;
        size_t size = 0;
        if (!callback_->open(headerName, nullptr, &data, &size) || !data)
        {
            const std::string why = callback_->openError();
            return why.empty() ? nullptr : refuse(headerName, why);
        }
        const char* text = static_cast<const char*>(data);
        budget_.addText(std::string_view(text, size), headerName);
        if (std::string error; !budget_.check(error))
        {
            callback_->close(data);
            return refuse(headerName, error);
        }
        nesting_.emplace_back(headerName);
        // userData marks results whose data must go back to the callback.
        auto result =
            std::make_unique<IncludeResult>(headerName, text, size, reinterpret_cast<void*>(1));
        return result.release();
    }

    std::string nestingChain(const std::string& next) const
    {
        std::string chain;
        for (const std::string& name : nesting_)
            chain += name + " -> ";
        return chain + next;
    }

    // The compiler reports a result without a header name as the failure of
    // the #include line, its text being the reason.
    IncludeResult* refuse(const char* headerName, std::string why)
    {
        refusedName_ = headerName;
        if (!nesting_.empty())
            nestedRefusals_.push_back({nesting_.front(), why});
        refusals_.push_back(std::move(why));
        return refusal(refusals_.back());
    }
    static IncludeResult* refusal(const std::string& why)
    {
        return std::make_unique<IncludeResult>("", why.c_str(), why.size(), nullptr).release();
    }

    IKeIncludeCallback* callback_;
    KeMacroBudget& budget_;
    std::vector<std::string> nesting_;
    std::string refusedName_;
    std::list<std::string> refusals_; // the texts refused results point into
    std::vector<Refusal> nestedRefusals_;
};

// The line of the source's first #include of `name`, or 1.
int includeLine(std::string_view text, const std::string& name)
{
    int line = 1;
    for (size_t start = 0; start < text.size(); ++line)
    {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view row = text.substr(start, end - start);
        const size_t hash = row.find_first_not_of(" \t");
        if (hash != std::string_view::npos && row[hash] == '#' &&
            row.find("include", hash) != std::string_view::npos &&
            (row.find('"' + name + '"') != std::string_view::npos ||
             row.find('<' + name + '>') != std::string_view::npos))
            return line;
        start = end + 1;
    }
    return 1;
}

EShLanguage languageOf(EKeShaderStage stage)
{
    return stage == EKeShaderStage::Vertex ? EShLangVertex : EShLangFragment;
}

// glslang says "ERROR: file:line: text"; the engine's tools expect the
// Direct3D compiler's "file(line,column): error: text", with an unnamed
// source called memory.
std::string directStyleMessages(const std::string& log)
{
    std::string out;
    size_t start = 0;
    while (start < log.size())
    {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        std::string kind;
        std::string rest;
        for (const char* prefix : {"ERROR: ", "WARNING: "})
            if (line.rfind(prefix, 0) == 0)
            {
                kind = prefix[0] == 'E' ? "error" : "warning";
                rest = line.substr(std::strlen(prefix));
            }
        const size_t colon = rest.find(':');
        const size_t second = colon == std::string::npos ? colon : rest.find(':', colon + 1);
        const std::string number =
            second == std::string::npos ? "" : rest.substr(colon + 1, second - colon - 1);
        if (kind.empty() || number.empty() ||
            number.find_first_not_of("0123456789") != std::string::npos)
        {
            if (!line.empty())
                out += line + "\n";
            continue;
        }
        const std::string file = colon == 0 ? "memory" : rest.substr(0, colon);
        size_t text = second + 1;
        while (text < rest.size() && rest[text] == ' ')
            ++text;
        out += file + "(" + number + ",1): " + kind + ": " + rest.substr(text) + "\n";
    }
    return out;
}

} // namespace

bool keHlslCompilerAvailable()
{
    return startCompiler();
}

std::string keHlslDefinePreamble(const SKeShaderDefine* defines)
{
    std::string preamble;
    for (const SKeShaderDefine* d = defines; d && d->name && d->name[0]; ++d)
    {
        preamble += "#define ";
        preamble += d->name;
        preamble += ' ';
        preamble += d->definition ? d->definition : "";
        preamble += '\n';
    }
    return preamble;
}

bool keCompileHlsl(const SKeHlslSource& source, std::vector<uint8_t>& outSpirv,
                   std::string& outErrors)
{
    if (!startCompiler())
    {
        outErrors = "Shader compilation failed";
        return false;
    }
    const EShLanguage language = languageOf(source.stage);
    glslang::TShader shader(language);
    const char* text = source.text.data();
    const int length = static_cast<int>(source.text.size());
    const char* name = "";
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    shader.setEntryPoint(source.entryPoint);
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setAutoMapLocations(true);
    const std::string preamble = keHlslDefinePreamble(source.defines);
    shader.setPreamble(preamble.c_str());

    // The compiler expands macros without a limit, so a runaway expansion is
    // refused from the definitions before it starts (KeMacroBudget.h).
    KeMacroBudget budget;
    budget.addText(preamble, "");
    budget.addText(source.text, "");
    if (std::string error; !budget.check(error))
    {
        outErrors = directStyleMessages("ERROR: " + error + "\n");
        return false;
    }
    IncludeBridge includer(source.includes, budget);
    if (!shader.parse(GetDefaultResources(), 100, false, kMessages, includer))
    {
        // A refusal deep in the includes is told first at the source's own
        // #include line: callers keep a message from its first "memory(" on.
        std::string refused;
        for (const auto& [sourceInclude, why] : includer.nestedRefusals())
            refused += "memory(" + std::to_string(includeLine(source.text, sourceInclude)) +
                       ",1): error: '#include' : " + why + "\n";
        outErrors = refused + directStyleMessages(shader.getInfoLog());
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(kMessages) || !program.mapIO())
    {
        outErrors = directStyleMessages(program.getInfoLog());
        return false;
    }
    std::vector<unsigned int> words;
    glslang::SpvOptions options;
    options.disableOptimizer = false;
    options.validate = false;
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(language), words, &logger, &options);
    if (words.empty())
    {
        outErrors = logger.getAllMessages();
        return false;
    }
    outSpirv.resize(words.size() * sizeof(unsigned int));
    std::memcpy(outSpirv.data(), words.data(), outSpirv.size());
    return true;
}

namespace
{

// Every target is accepted and compiled alike by glslang; one past the
// list is refused as the driver would refuse it.
bool isKnownTarget(const SKeHlslSource& source)
{
    if (source.stage == EKeShaderStage::Vertex)
        return static_cast<unsigned>(source.vertexTarget) < irr::video::EVST_COUNT;
    return static_cast<unsigned>(source.pixelTarget) < irr::video::EPST_COUNT;
}

size_t countDefines(const SKeShaderDefine* defines)
{
    size_t count = 0;
    for (const SKeShaderDefine* d = defines; d && d->name && d->name[0]; ++d)
        ++count;
    return count;
}

void reportCompileFailure(const std::string& message, irr::core::stringc* outErrors)
{
    const std::string text = message.empty() ? "Shader compilation failed" : message;
    if (outErrors)
        *outErrors = text.c_str();
    else
        keLog(KE_LOG_ERROR, "Compile shader compilation failed:%s", text.c_str());
}

} // namespace

bool keCompileShader(const SKeHlslSource& source, std::vector<uint8_t>& outBytecode,
                     irr::core::stringc* outErrors)
{
    if (!source.text.data())
        return false;
    if (!isKnownTarget(source))
    {
        keLog(KE_LOG_ERROR, source.stage == EKeShaderStage::Vertex
                                ? "Invalid HLSL vertex shader compilation target"
                                : "Invalid HLSL pixel shader compilation target");
        return false;
    }
    if (countDefines(source.defines) >= KE_MAX_SHADER_DEFINES)
    {
        reportCompileFailure("Shader compilation failed, too many defines", outErrors);
        return false;
    }
    if (!keHlslCompilerAvailable())
        return false;
    SKeHlslSource named = source;
    if (!named.entryPoint)
        named.entryPoint = "main";
    std::vector<uint8_t> spirv;
    std::string errors;
    if (!keCompileHlsl(named, spirv, errors))
    {
        reportCompileFailure(errors, outErrors);
        return false;
    }
    outBytecode = std::move(spirv);
    return true;
}
