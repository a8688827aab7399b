/*
 * Translates the engine's colour-format codes to Irrlicht's and lists the named targets as plain
 * data, without creating a texture. Screen targets follow the full size, the smaller ones by
 * repeated halving. Depth, velocity and shadow entries keep their own formats whatever colour
 * format is asked for.
 */
#include "render/KeRenderTargets.h"

#include <array>
#include <utility>

using irr::core::dimension2du;

bool keIrrColorFormat(int code, irr::video::ECOLOR_FORMAT& out)
{
    using namespace irr::video;
    // KE_FMT_L8 and KE_FMT_L16 have no entry and so are refused. The default code shares
    // A8R8G8B8's format.
    static constexpr std::array<std::pair<int, ECOLOR_FORMAT>, 11> kFormats = {{
        {KE_FMT_A1R5G5B5, ECF_A1R5G5B5},
        {KE_FMT_R5G6B5, ECF_R5G6B5},
        {KE_FMT_R8G8B8, ECF_R8G8B8},
        {KE_FMT_A8R8G8B8, ECF_A8R8G8B8},
        {KE_FMT_R16F, ECF_R16F},
        {KE_FMT_G16R16F, ECF_G16R16F},
        {KE_FMT_A16B16G16R16F, ECF_A16B16G16R16F},
        {KE_FMT_R32F, ECF_R32F},
        {KE_FMT_G32R32F, ECF_G32R32F},
        {KE_FMT_A32B32G32R32F, ECF_A32B32G32R32F},
        {KE_FMT_DEFAULT, ECF_A8R8G8B8},
    }};
    for (const auto& [engine, irrlicht] : kFormats)
        if (engine == code)
        {
            out = irrlicht;
            return true;
        }
    // out is left untouched for an unknown code.
    return false;
}

namespace
{
void addSeries(std::vector<SKeRenderTargetSpec>& out, const char* base, int count,
               dimension2du size, int format)
{
    for (int i = 0; i < count; ++i)
        out.push_back({std::string(base) + "[" + std::to_string(i) + "]", size, format, false});
}

// Halves each side shift times, rounding down: 1366 x 768 shifted by 2 is 341 x 192.
dimension2du shifted(dimension2du size, unsigned shift)
{
    return {size.Width >> shift, size.Height >> shift};
}
} // namespace

std::vector<SKeRenderTargetSpec> keRenderTargetSpecs(int colorFormat, dimension2du full)
{
    // Resolved once here, so no spec in the list carries KE_FMT_DEFAULT.
    const int color = colorFormat == KE_FMT_DEFAULT ? KE_FMT_A8R8G8B8 : colorFormat;
    std::vector<SKeRenderTargetSpec> out;
    addSeries(out, "BackRTT", 4, full, color);
    out.push_back({"DepthRTT", full, KE_FMT_R32F, false});
    out.push_back({"NormalRTT", full, color, false});
    out.push_back({"LightRTT", full, color, false});
    out.push_back({"Velocity", full, KE_FMT_G16R16F, false});
    addSeries(out, "HalfScreen", 3, shifted(full, 1), color);
    addSeries(out, "QuarterScreen", 2, shifted(full, 2), color);
    addSeries(out, "EighthScreen", 2, shifted(full, 3), color);
    addSeries(out, "SixTeenthScreen", 2, shifted(full, 4), color);
    addSeries(out, "ThirtyTwothScreen", 2, shifted(full, 5), color);
    addSeries(out, "SixtyFourthScreen", 2, shifted(full, 6), color);
    out.push_back({"QuarterScreenR32F", shifted(full, 2), KE_FMT_R32F, false});
    out.push_back({"EighthScreenR32F", shifted(full, 3), KE_FMT_R32F, false});
    // Shadow maps have fixed sizes, independent of the full size, and are the entries flagged
    // true.
    out.push_back({"ShadowMap.256", {256, 256}, KE_FMT_R32F, true});
    out.push_back({"ShadowMap.512", {512, 512}, KE_FMT_R32F, true});
    out.push_back({"ShadowMap.512.1", {512, 512}, KE_FMT_R32F, true});
    out.push_back({"ShadowMap.1024", {1024, 1024}, KE_FMT_R32F, true});
    return out;
}
