// The glowing part of an image: surfaces write how much they glow into
// alpha, so the glow starts from colour times alpha.
// [KEST_BEGIN]
// title Glow source
// texture 0 : : clamp_to_edge noMipMap
// [KEST_END]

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
    return float4(c.rgb * c.a, 1.0);
}
