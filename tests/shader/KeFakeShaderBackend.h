// A shader backend whose "compiler" expands quoted #include lines through
// the include callback (closing each include once read, as a real compiler
// does) and turns the expanded text, entry point and defines into a
// SPIR-V-shaped word stream. A source containing "#error" fails to compile.
#pragma once

#include "shader/CKeCompileOnlyShaderBackend.h"
#include "shader/KeMacroDigest.h"

#include <cstring>
#include <map>
#include <string>

class KeFakeShaderBackend final : public CKeCompileOnlyShaderBackend
{
public:
    bool bytecodeShaders = true;
    bool materialUpdates = true;
    // Makes replacement fail while isAvailable still reports the feature, so a caller meets the
    // error path rather than the unsupported one.
    bool failMaterialUpdates = false;
    // Counts compiles that fail during expansion too, but not those compileShader turns away for a
    // null text or a target out of range.
    int compileCount = 0;
    int nextMaterialType = 100;
    // Material type -> the two programs it runs now.
    std::map<int, std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> materials;

    bool isAvailable(EKeDriverFeature feature) override
    {
        if (feature == EKeDriverFeature::ShaderFromBytecode)
            return bytecodeShaders;
        if (feature == EKeDriverFeature::UpdateShaderMaterial)
            return materialUpdates;
        return false;
    }

    bool compileShader(const SKeHlslSource& source, std::vector<uint8_t>& out,
                       irr::core::stringc* errors) override
    {
        const bool vertex = source.stage == EKeShaderStage::Vertex;
        const auto target = vertex ? static_cast<unsigned>(source.vertexTarget)
                                   : static_cast<unsigned>(source.pixelTarget);
        const unsigned targetCount = vertex ? static_cast<unsigned>(irr::video::EVST_COUNT)
                                            : static_cast<unsigned>(irr::video::EPST_COUNT);
        // A null text is refused but an empty one compiles. The unsigned cast turns a negative
        // target into a huge value, so one comparison covers both ends of the range. This path
        // leaves errors untouched.
        if (!source.text.data() || target >= targetCount)
            return false;
        return fakeCompile(vertex ? "vs" : "ps", source, out, errors);
    }
    int addShaderMaterialFromTokens(std::span<const uint8_t> vertex, std::span<const uint8_t> pixel,
                                    int, irr::video::IShaderConstantSetCallBack*, int) override
    {
        // Types are handed out in sequence, 100, 101 and so on, and a number is not reused.
        const int type = nextMaterialType++;
        materials[type] = {{vertex.begin(), vertex.end()}, {pixel.begin(), pixel.end()}};
        return type;
    }
    bool replaceShaderMaterialTokens(int type, std::span<const uint8_t> vertex,
                                     std::span<const uint8_t> pixel,
                                     irr::core::stringc* errors) override
    {
        // The lookup comes first because operator[] below would create an entry for an unknown
        // type. On failure the material keeps its previous programs.
        if (failMaterialUpdates || !materials.count(type))
        {
            if (errors)
                *errors = "no such program";
            return false;
        }
        materials[type] = {{vertex.begin(), vertex.end()}, {pixel.begin(), pixel.end()}};
        return true;
    }

private:
    // Appends text to out line by line, recursing at each include so that its content lands in
    // place of the directive. All levels share out and error; after a failure out holds whatever
    // was expanded up to that point.
    bool expand(std::string_view text, IKeIncludeCallback* includes, const void* parent,
                std::string& out, std::string& error)
    {
        size_t start = 0;
        while (start < text.size())
        {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            const std::string_view line = text.substr(start, end - start);
            // For a last line without a newline, end is the text size, so start passes it and the
            // loop stops. Each kept line gets a newline, making "a" and "a\n" expand alike.
            start = end + 1;
            if (line.starts_with("#error"))
            {
                error = "C:\\fake\\memory(3,1): error X1000: " + std::string(line.substr(6));
                return false;
            }
            if (!line.starts_with("#include \""))
            {
                out.append(line);
                out += '\n';
                continue;
            }
            // The name starts after the 10 characters of the opening directive: in #include "a.h"
            // the last quote is at 13, giving 3 characters.
            const std::string name(line.substr(10, line.rfind('"') - 10));
            const void* data = nullptr;
            size_t size = 0;
            if (!includes || !includes->open(name.c_str(), parent, &data, &size))
            {
                error = "memory(1,10): error X1507: failed to open source file: '" + name + "'";
                return false;
            }
            // The included file's own data pointer becomes the parent of its nested includes; the
            // top level passes null.
            const bool ok =
                expand({static_cast<const char*>(data), size}, includes, data, out, error);
            // Closing comes before the check so that a failed nested expansion still releases its
            // data. By now out holds copies of the lines.
            includes->close(data);
            if (!ok)
                return false;
        }
        return true;
    }

    bool fakeCompile(const char* stage, const SKeHlslSource& source, std::vector<uint8_t>& out,
                     irr::core::stringc* errors)
    {
        ++compileCount;
        // Stage and entry point lead the hashed text, so the same source gives different bytes as
        // a vertex and as a pixel shader. The target is not included, so changing it alone leaves
        // the bytes the same.
        std::string expanded = std::string(stage) + source.entryPoint;
        // The list may be null and ends at a null or empty name. Defines A=1 and B without a
        // definition add "A=1;B=;"; they are hashed, not substituted into the source.
        for (const SKeShaderDefine* d = source.defines; d && d->name && d->name[0]; ++d)
            expanded += std::string(d->name) + "=" + (d->definition ? d->definition : "") + ";";
        std::string error;
        if (!expand(source.text, source.includes, nullptr, expanded, error))
        {
            if (errors)
                *errors = error.c_str();
            return false;
        }
        const SKeDigest160 digest = keMacroDigest160(expanded, 0);
        // Five fixed words followed by the five digest words make 40 bytes, so equal inputs give
        // equal programs. out is written only here, after expansion has succeeded.
        const uint32_t words[] = {0x07230203u, 0x00010000u, 0u,        16u,       0u,
                                  digest[0],   digest[1],   digest[2], digest[3], digest[4]};
        out.resize(sizeof words);
        std::memcpy(out.data(), words, sizeof words);
        return true;
    }
};
