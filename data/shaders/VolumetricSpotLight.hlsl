// Light scattered by the air inside a spot light's cone, added over the
// frame. Each pixel marches its view ray from the camera to the nearest
// surface (the view depth in the depth target; 0 there means open sky) and
// adds, for every step inside the cone, the light that reaches that point:
// fading with distance over the light's radius and towards the cone's edge,
// and, with USE_SHADOW, only where the shadow map sees the point; with
// USE_PROJIMAGE the projected image colours it. QUALITY_1 to QUALITY_4
// choose 16 to 128 steps.
//
// [KEST_BEGIN]
// title Volumetric spot light
// float4x4 WorldViewProjection : WorldViewProjection : vertex
// float4 ViewRay : 0 : pixel
// float4 LightPosition : 0 : pixel
// float4 LightColor : 0 : pixel
// float4 LightRadius : 0 : pixel
// float4 LightPower : 0 : pixel
// float4 LightTanThetaSqr : 0 : pixel
// float4 LightConeBase : 0 : pixel
// float4 SoftEdgeRatio : 0 : pixel
// float4 IntensityClamp : 0 : pixel
// float4x4 invConeTransform : 0 : pixel
// float4x4 LightWorldViewProj : 0 : pixel
// float4 ShadowMaxD : 0 : pixel
// float4 ShadowEpsilon : 0 : pixel
// texture DepthBuffer : DepthRTT : preset clamp_to_edge filterPoint noMipMap
// texture ShadowMap :  : clamp_to_border filterPoint noMipMap
// texture ProjectionImage :  : clamp_to_border
// [KEST_END]

float4x4 WorldViewProjection;
float4 ViewRay;
float4 LightPosition; // view space
float4 LightColor;
float4 LightRadius;
float4 LightPower;
float4 LightTanThetaSqr;
float4 LightConeBase;
float4 SoftEdgeRatio;
float4 IntensityClamp;
float4x4 invConeTransform;   // view space to the cone's (apex at 0, axis +Z)
float4x4 LightWorldViewProj; // view space to the shadow map's clip space
float4 ShadowMaxD;
float4 ShadowEpsilon;

sampler2D DepthBuffer : register(s1);
#ifdef USE_SHADOW
sampler2D ShadowMap : register(s2);
#endif
#ifdef USE_PROJIMAGE
sampler2D ProjectionImage : register(s3);
#endif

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

float3 lightAt(float3 position)
{
    float3 cone = mul(float4(position, 1.0), invConeTransform).xyz;
    if (cone.z <= LightConeBase.x)
        return float3(0.0, 0.0, 0.0);
    float spread = dot(cone.xy, cone.xy) / (cone.z * cone.z * LightTanThetaSqr.x);
    if (spread >= 1.0)
        return float3(0.0, 0.0, 0.0);
    float edge = saturate((1.0 - sqrt(spread)) / max(SoftEdgeRatio.x, 1e-3));
    float reach = saturate(1.0 - length(cone) / LightRadius.x);
    float3 light = float3(1.0, 1.0, 1.0) * edge * reach;
#if defined(USE_SHADOW) || defined(USE_PROJIMAGE)
    float4 map = mul(float4(position, 1.0), LightWorldViewProj);
    float2 uv = map.xy / map.w * float2(0.5, -0.5) + 0.5;
#endif
#ifdef USE_SHADOW
    float depth = map.w / ShadowMaxD.x - ShadowEpsilon.x;
    light *= depth <= tex2D(ShadowMap, uv).r ? 1.0 : 0.0;
#endif
#ifdef USE_PROJIMAGE
    light *= tex2D(ProjectionImage, uv).rgb;
#endif
    return light;
}

float4 ps_main(VS_OUTPUT input) : COLOR0
{
    float2 ndc = input.Clip.xy / input.Clip.w;
    float2 uv = float2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    float3 ray = float3(ndc.x * ViewRay.x, ndc.y * ViewRay.y, 1.0);
    float surface = tex2D(DepthBuffer, uv).r;
    // Only the stretch of the ray that can be within the light's reach.
    float nearest = max(LightPosition.z - LightRadius.x, 0.0);
    float farthest = LightPosition.z + LightRadius.x;
    if (surface > 0.0)
        farthest = min(farthest, surface);
    if (farthest <= nearest)
        return float4(0.0, 0.0, 0.0, 0.0);
    float step = (farthest - nearest) / KE_STEPS;
    float3 sum = float3(0.0, 0.0, 0.0);
    for (int i = 0; i < KE_STEPS; ++i)
        sum += lightAt(ray * (nearest + (i + 0.5) * step));
    sum *= step * length(ray) / LightRadius.x;
    float3 color = min(LightColor.rgb * LightPower.x * sum, IntensityClamp.xxx);
    return float4(color, kKeepAlpha);
}
