// Linear colour to display colour: each channel raised to 1 / Gamma
// (alpha kept).
// [KEST_BEGIN]
// title Gamma
// float Gamma : 2.2 : pixel
// texture 0 : : clamp_to_edge noMipMap filterPoint
// [KEST_END]

float Gamma;
float3 GammaPad;
sampler2D Source : register(s0);

struct VsOut
{
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

VsOut vs_main(float4 position : POSITION, float2 uv : TEXCOORD0)
{
    VsOut o;
    o.position = position;
    o.uv = uv;
    return o;
}

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    float4 c = tex2D(Source, uv);
    return float4(pow(saturate(c.rgb), 1.0 / max(Gamma, 0.001)), c.a);
}
