// Effect definition parsing: a surface effect with three techniques parsed
// whole (what a load costs once the file is in memory), against the floor
// of walking the same text line by line and splitting every header line at
// its colons once per technique.
#include "core/KeIrrPtr.h"
#include "core/KeLog.h"
#include "effects/CKeEffectDefKest.h"
#include "effects/CKeEffectDefLoaderKest.h"

#include <benchmark/benchmark.h>
#include <string>
#include <string_view>

namespace
{

constexpr int kTechniques = 3; // the unnamed one, depth and shadow

// About the header of the engine's LightWave surface effects: parameters of
// every kind, textures, conditional lines and directives, then the HLSL.
std::string generateEffect()
{
    std::string text = "// generated surface effect\n// [KEST_BEGIN]\n"
                       "// title Surface\n// subject generated\n"
                       "// config techniques : depth shadow\n"
                       "// function vertexMain : vsMain\n// function pixelMain : psMain\n"
                       "// cflag NORMALMAP\n// cflag FOG\n"
                       "// float4x4 worldViewProj : WorldViewProjection\n"
                       "// float4x4 world : World : both\n"
                       "// float4x4 viewInverse : ViewInverse : pixel\n";
    for (int i = 0; i < 16; ++i)
    {
        const std::string n = std::to_string(i);
        text += "//KEST_PP:D:CHANNEL" + n + ":// float4 channel" + n +
                " : Surface_BaseColor : pixel color\n";
        text += "// #if LAYER" + n + " & !TECH_NDFLT\n";
        text += "// float layer" + n + "Opacity : 0.5 : pixel percent divider\n";
        text += "// texture layer" + n + "Map : layer" + n + ".png : repeat trilinear srgb\n";
        text += "// #else\n// float4 layer" + n + "Tint : 1, 0.5, 0.25, 1 : pixel\n// #endif\n";
    }
    text += "// texture : Color : repeat srgb\n// texture : Bump : clamp_to_edge linear\n"
            "//KEST_PP:D:TECH_SHADOW:// config depth_func : LEQUAL\n"
            "// config baseMaterial : solid\n// [KEST_END]\n";
    for (int i = 0; i < 200; ++i)
        text += "float4 helper" + std::to_string(i) + "(float4 v) { return v * 0.5 + 0.25; }\n";
    return text;
}

const std::string& effectText()
{
    static const std::string text = generateEffect();
    return text;
}

void BM_ParseEffect(benchmark::State& state)
{
    keSetPrintSink([](std::string_view) {});
    const std::string& text = effectText();
    static const SKeShaderDefine macros[] = {
        {"USE_CHANNEL3", nullptr}, {"USE_LAYER5", nullptr}, {nullptr, nullptr}};
    for (auto _ : state)
    {
        const KeIrrPtr<CKeEffectDef> definition =
            KeIrrPtr<CKeEffectDef>::adopt(new CKeEffectDefKest());
        definition->filePath = "surface.fx";
        std::string error;
        if (!keParseKestEffectText(*definition, text, macros, nullptr, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(definition->parameters.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseEffect)->Unit(benchmark::kMicrosecond);

// The floor: find every line and, in the header, every colon, once per
// technique, building nothing.
void BM_LineSplitFloor(benchmark::State& state)
{
    const std::string_view text = effectText();
    for (auto _ : state)
    {
        size_t colons = 0;
        for (int technique = 0; technique < kTechniques; ++technique)
        {
            bool inHeader = false;
            for (size_t at = 0; at < text.size();)
            {
                const size_t end = std::min(text.find('\n', at), text.size());
                const std::string_view line = text.substr(at, end - at);
                at = end + 1;
                if (!inHeader)
                {
                    inHeader = line.find("[KEST_BEGIN]") != std::string_view::npos;
                    continue;
                }
                if (line.find("[KEST_END]") != std::string_view::npos)
                    break;
                for (const char c : line)
                    colons += c == ':';
            }
        }
        benchmark::DoNotOptimize(colons);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LineSplitFloor)->Unit(benchmark::kMicrosecond);

} // namespace
