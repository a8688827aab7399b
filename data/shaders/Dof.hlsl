// One blur pass of the depth of field: layer 0 holds colour with the circle
// of confusion in alpha. Each pixel averages samples along two axes, at
// `angle` and 120 degrees further, over a reach of its circle times
// kMaxRadius texels times radiusScale; two passes (angles 0 and 60 degrees)
// spread a blurred pixel over three axes sixty degrees apart. A sharp pixel
// (circle 0) keeps its own colour exactly. The circle passes through in
// alpha for the next pass.
// [KEST_BEGIN]
// title Depth of field blur
// float angle : 0 : pixel
// float radiusScale : 1 : pixel
// texture 0 : : clamp_to_edge noMipMap
// texture 1 : : clamp_to_edge noMipMap filterPoint
// [KEST_END]

float angle;
float3 anglePad;
float radiusScale;
float3 radiusScalePad;
sampler2D Source : register(s0);
sampler2D Depth : register(s1);

static const float kMaxRadius = 8.0;
static const int kTaps = 6; // on each side, per axis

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
    float4 centre = tex2D(Source, uv);
    float reach = centre.a * kMaxRadius * max(radiusScale, 0.0);
    // Sharp pixels, most of a typical frame, skip the taps.
    if (reach < 0.25)
        return centre;
    float2 axisA = float2(cos(angle), sin(angle)) * texel * reach / kTaps;
    float2 axisB = float2(cos(angle + 2.0943951), sin(angle + 2.0943951)) * texel * reach / kTaps;
    float3 sum = centre.rgb;
    for (int i = 1; i <= kTaps; ++i)
    {
        sum += tex2D(Source, uv + axisA * i).rgb + tex2D(Source, uv - axisA * i).rgb;
        sum += tex2D(Source, uv + axisB * i).rgb + tex2D(Source, uv - axisB * i).rgb;
    }
    return float4(sum / (1 + 4 * kTaps), centre.a);
}
