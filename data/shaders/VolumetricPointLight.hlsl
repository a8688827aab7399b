// Light scattered by the air around a point light, added over the frame:
// each pixel marches its view ray from the camera to the nearest surface
// (the view depth in the depth target; 0 there means open sky) and adds the
// light reaching every step, fading with distance over the light's radius.
// QUALITY_1 to QUALITY_4 choose 16 to 128 steps.
//
// [KEST_BEGIN]
// title Volumetric point light
// float4x4 WorldViewProjection : WorldViewProjection : vertex
// float4 ViewRay : 0 : pixel
// float4 LightPosition : 0 : pixel
// float4 LightColor : 0 : pixel
// float4 LightRadius : 0 : pixel
// float4 LightPower : 0 : pixel
// float4 IntensityClamp : 0 : pixel
// texture DepthBuffer : DepthRTT : preset clamp_to_edge filterPoint noMipMap
// [KEST_END]

float4x4 WorldViewProjection;
float4 ViewRay;
float4 LightPosition; // view space
float4 LightColor;
float4 LightRadius;
float4 LightPower;
float4 IntensityClamp;

sampler2D DepthBuffer : register(s1);

#if defined(QUALITY_4)
#define KE_STEPS 128
#elif defined(QUALITY_3)
#define KE_STEPS 64
#elif defined(QUALITY_2)
#define KE_STEPS 32
#else
#define KE_STEPS 16
#endif

// The blended base material discards fragments whose alpha is 0 (Irrlicht's
// alpha test): every added value carries a tiny alpha.
static const float kKeepAlpha = 1.0 / 65536.0;

struct VS_OUTPUT
{
    float4 Position : POSITION;
    float4 Clip : TEXCOORD0;
};

VS_OUTPUT vs_main(float4 position : POSITION)
{
    VS_OUTPUT output;
    output.Position = mul(position, WorldViewProjection);
    output.Clip = output.Position;
    return output;
}

float4 ps_main(VS_OUTPUT input) : COLOR0
{
    float2 ndc = input.Clip.xy / input.Clip.w;
    float2 uv = float2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    float3 ray = float3(ndc.x * ViewRay.x, ndc.y * ViewRay.y, 1.0);
    float surface = tex2D(DepthBuffer, uv).r;
    float nearest = max(LightPosition.z - LightRadius.x, 0.0);
    float farthest = LightPosition.z + LightRadius.x;
    if (surface > 0.0)
        farthest = min(farthest, surface);
    if (farthest <= nearest)
        return float4(0.0, 0.0, 0.0, 0.0);
    float step = (farthest - nearest) / KE_STEPS;
    float sum = 0.0;
    for (int i = 0; i < KE_STEPS; ++i)
    {
        float3 position = ray * (nearest + (i + 0.5) * step);
        sum += saturate(1.0 - length(position - LightPosition.xyz) / LightRadius.x);
    }
    sum *= step * length(ray) / LightRadius.x;
    float3 color = min(LightColor.rgb * LightPower.x * sum, IntensityClamp.xxx);
    return float4(color, kKeepAlpha);
}
