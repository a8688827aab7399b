// Small full-screen effects written for the tests: the image in texture
// layer 0 multiplied by a colour, inverted, turned red where it is dark, or
// (for 2D draws) the vertex colour's complement.
#pragma once

#include <fstream>
#include <string>

inline constexpr const char* kKeTestQuadVertexShader = R"(
struct VsOut
{
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float4 colour : COLOR0;
};

VsOut vs_main(float4 position : POSITION, float2 uv : TEXCOORD0, float4 colour : COLOR0)
{
    VsOut o;
    o.position = position;
    o.uv = uv;
    o.colour = colour;
    return o;
}
)";

inline constexpr const char* kKeTestTintEffect = R"(// [KEST_BEGIN]
// title Tint
// float4 tint : 1,1,1,1 : pixel color
// texture source
// [KEST_END]
float4 tint;
sampler2D source : register(s0);
)";

inline constexpr const char* kKeTestTintPixelShader = R"(
float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(source, uv) * tint;
}
)";

inline constexpr const char* kKeTestInvertEffect = R"(// [KEST_BEGIN]
// title Invert
// [KEST_END]
sampler2D source : register(s0);
)";

inline constexpr const char* kKeTestInvertPixelShader = R"(
float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    return float4(1 - tex2D(source, uv).rgb, 1);
}
)";

inline constexpr const char* kKeTestRedPixelShader = R"(
float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    return float4(1 - tex2D(source, uv).r, 0, 0, 1);
}
)";

inline constexpr const char* kKeTestComplementEffect = R"(// [KEST_BEGIN]
// title Complement
// [KEST_END]
)";

inline constexpr const char* kKeTestComplementPixelShader = R"(
float4 ps_main(float2 uv : TEXCOORD0, float4 colour : COLOR0) : COLOR
{
    return float4(1 - colour.rgb, 1);
}
)";

// Writes "<folder>/Tint.fx", "Invert.fx", "Red.fx" (red where the image
// is dark) and "Complement.fx".
inline void keWriteTestCameraEffects(const std::string& folder)
{
    const auto write = [&](const char* name, const char* header, const char* pixel)
    { std::ofstream(folder + "/" + name) << header << kKeTestQuadVertexShader << pixel; };
    write("Tint.fx", kKeTestTintEffect, kKeTestTintPixelShader);
    write("Invert.fx", kKeTestInvertEffect, kKeTestInvertPixelShader);
    write("Red.fx", kKeTestInvertEffect, kKeTestRedPixelShader);
    write("Complement.fx", kKeTestComplementEffect, kKeTestComplementPixelShader);
}
