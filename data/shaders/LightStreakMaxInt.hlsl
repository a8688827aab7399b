// Where light streaks start: drawn into a target half the source's size,
// each pixel keeps the brightest of the 2 x 2 source texels it covers (so a
// single bright texel survives the reduction), of the glowing colour
// (colour times alpha), less Threshold.
// [KEST_BEGIN]
// title Light streak source
// float Threshold : 0 : pixel
// texture 0 : : clamp_to_edge noMipMap
// [KEST_END]

float Threshold;
float3 ThresholdPad;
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

float3 glowing(float2 uv)
{
    float4 c = tex2D(Source, uv);
    return c.rgb * c.a;
}

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    // A quarter of a target pixel is the centre of a source texel.
    float2 h = 0.25 * float2(abs(ddx(uv.x)), abs(ddy(uv.y)));
    float3 taps[4] = {glowing(uv + float2(-h.x, -h.y)), glowing(uv + float2(h.x, -h.y)),
                      glowing(uv + float2(-h.x, h.y)), glowing(uv + float2(h.x, h.y))};
    float3 best = taps[0];
    for (int i = 1; i < 4; ++i)
        if (dot(taps[i], float3(0.299, 0.587, 0.114)) > dot(best, float3(0.299, 0.587, 0.114)))
            best = taps[i];
    return float4(max(best - Threshold, 0.0), 1.0);
}
