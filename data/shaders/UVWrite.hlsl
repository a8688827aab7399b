// Texture space seen from a probe: every visible surface point writes its
// texture coordinates, so a probe face records which texel it sees.
// [KEST_BEGIN]
// title Texture coordinates
// float4x4 WorldViewProj : WorldViewProjection
// [KEST_END]

float4x4 WorldViewProj;

struct VsOut
{
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

VsOut vs_main(float4 position : POSITION, float2 uv : TEXCOORD0)
{
    VsOut o;
    o.position = mul(position, WorldViewProj);
    o.uv = uv;
    return o;
}

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    return float4(uv, 0.0, 1.0);
}
