// One axis of a separable Gaussian blur between two targets of one size.
// Radius is the blur's reach in the source's own texels (three standard
// deviations); Direction is (1, 0) or (0, 1); the result is scaled by
// Intensity. Drawn on an aligned quad, so uv is a texel centre.
// [KEST_BEGIN]
// title Gaussian blur
// float2 Direction : 1, 0 : pixel
// float Radius : 1 : pixel
// float Intensity : 1 : pixel
// texture 0 : : clamp_to_edge noMipMap
// [KEST_END]

// One register each: constants are set by register.
float2 Direction;
float2 DirectionPad;
float Radius;
float3 RadiusPad;
float Intensity;
float3 IntensityPad;
sampler2D Source : register(s0);

static const int kTaps = 8; // on each side of the centre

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
    float2 texel = float2(abs(ddx(uv.x)), abs(ddy(uv.y)));
    float radius = max(Radius, 0.0);
    float sigma = max(radius / 3.0, 0.001);
    float spacing = radius / kTaps;
    float2 stepUv = Direction * texel * spacing;
    float4 sum = tex2D(Source, uv);
    float total = 1.0;
    for (int i = 1; i <= kTaps; ++i)
    {
        float x = i * spacing;
        float w = exp(-x * x / (2.0 * sigma * sigma));
        sum += w * (tex2D(Source, uv + stepUv * i) + tex2D(Source, uv - stepUv * i));
        total += 2.0 * w;
    }
    return sum / total * Intensity;
}
