// A DX9-style effect: semantics on struct members, a float4x4 applied with
// mul(pos, M), sampler2D + tex2D, an include and macros.
#include "Common.hlsl"

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.Position = mul(input.Position, WorldViewProj);
    output.TexCoord = input.TexCoord;
    output.Color = input.Color;
    return output;
}

float4 ps_main(VS_OUTPUT input) : COLOR0
{
#ifdef USE_TEXTURE
    float4 color = tex2D(DiffuseMap, input.TexCoord) * input.Color;
#else
    float4 color = input.Color;
#endif
    return color * Tint * SCALE;
}
