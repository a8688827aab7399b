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
    bool failMaterialUpdates = false;
    int compileCount = 0;
    int nextMaterialType = 100;
    // Material type -> the two programs it runs now.
    std::map<int, std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> materials;

    bool isAvailable(int feature) override
    {
        if (feature == KE_FEATURE_SHADER_FROM_BYTECODE)
            return bytecodeShaders;
        if (feature == KE_FEATURE_UPDATE_SHADER_MATERIAL)
            return materialUpdates;
        return false;
    }

    bool compileVertexShader(const char* source, size_t length, const char* entryPoint, int target,
                             const SKeShaderDefine* defines, IKeIncludeCallback* includes,
                             std::vector<uint8_t>& out, irr::core::stringc* errors) override
    {
        return fakeCompile("vs", source, length, entryPoint, target, 7, defines, includes, out,
                           errors);
    }
    bool compilePixelShader(const char* source, size_t length, const char* entryPoint, int target,
                            const SKeShaderDefine* defines, IKeIncludeCallback* includes,
                            std::vector<uint8_t>& out, irr::core::stringc* errors) override
    {
        return fakeCompile("ps", source, length, entryPoint, target, 11, defines, includes, out,
                           errors);
    }
    int addShaderMaterialFromTokens(std::span<const uint8_t> vertex, std::span<const uint8_t> pixel,
                                    int, irr::video::IShaderConstantSetCallBack*, int) override
    {
        const int type = nextMaterialType++;
        materials[type] = {{vertex.begin(), vertex.end()}, {pixel.begin(), pixel.end()}};
        return type;
    }
    bool replaceShaderMaterialTokens(int type, std::span<const uint8_t> vertex,
                                     std::span<const uint8_t> pixel,
                                     irr::core::stringc* errors) override
    {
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
            const std::string name(line.substr(10, line.rfind('"') - 10));
            const void* data = nullptr;
            size_t size = 0;
            if (!includes || !includes->open(name.c_str(), parent, &data, &size))
            {
                error = "memory(1,10): error X1507: failed to open source file: '" + name + "'";
                return false;
            }
            const bool ok =
                expand({static_cast<const char*>(data), size}, includes, data, out, error);
            includes->close(data);
            if (!ok)
                return false;
        }
        return true;
    }

    bool fakeCompile(const char* stage, const char* source, size_t length, const char* entryPoint,
                     int target, int targetCount, const SKeShaderDefine* defines,
                     IKeIncludeCallback* includes, std::vector<uint8_t>& out,
                     irr::core::stringc* errors)
    {
        if (!source || target < 0 || target >= targetCount)
            return false;
        ++compileCount;
        std::string expanded = std::string(stage) + entryPoint;
        for (const SKeShaderDefine* d = defines; d && d->name && d->name[0]; ++d)
            expanded += std::string(d->name) + "=" + (d->definition ? d->definition : "") + ";";
        std::string error;
        if (!expand({source, length}, includes, nullptr, expanded, error))
        {
            if (errors)
                *errors = error.c_str();
            return false;
        }
        const SKeDigest160 digest = keMacroDigest160(expanded, 0);
        const uint32_t words[] = {0x07230203u, 0x00010000u, 0u,        16u,       0u,
                                  digest[0],   digest[1],   digest[2], digest[3], digest[4]};
        out.resize(sizeof words);
        std::memcpy(out.data(), words, sizeof words);
        return true;
    }
};
