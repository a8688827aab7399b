// Adds the source, scaled by Intensity, onto the target (blended one to
// one); a smaller source is stretched with bilinear filtering.
// [KEST_BEGIN]
// title Compose up-sample
// config baseMaterial : transparent_one_one
// float Intensity : 1 : pixel
// texture 0 : : clamp_to_edge noMipMap
// [KEST_END]

float Intensity;
float3 IntensityPad;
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
    return tex2D(Source, uv) * Intensity;
}
