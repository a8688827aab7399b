// One light of the light pre-pass, added into the light buffer: diffuse
// light in rgb, the specular highlight (white) in a. The geometry targets
// give each pixel its view-space normal (glossiness in alpha) and view
// depth; 0 depth means nothing was drawn there. The variant is chosen with
// USE_DISTANT, USE_POINT or USE_SPOTLIGHT, and for shadowed lights
// USE_SHADOW with one of USE_SH0 (one tap) to USE_SH32 (a 5 x 5 filter
// spread over 32 texels), which decides how soft the shadow's edge is.
//
// The shadow map holds the light's linear depth over its range: the view
// depth divided by the far value for spot lights (perspective), the
// orthographic depth for directional lights.
//
// A spot light's projected image colours everything it lights, as a slide
// projector would: the image spans the light's shadow view (ShadowWorldViewProj
// is set for it whether or not the light casts a shadow), and
// ProjectionImageOn.x says whether there is one.
//
// [KEST_BEGIN]
// title Lpp light pass
// float4x4 WorldViewProjection : WorldViewProjection : vertex
// float4 ViewRay : 0 : pixel
// float4 LightDirection : 0 : pixel
// float4 LightPosition : 0 : pixel
// float4 LightFalloff : 0 : pixel
// float4 LightRadius : 0 : pixel
// float4 LightRadius2 : 0 : pixel
// float4 SpotlightAngles : 0 : pixel
// float4 LightColor : 0 : pixel
// float4x4 ShadowWorldViewProj : 0 : pixel
// float4 ShadowMaxD : 0 : pixel
// float4 ShadowColor : 0 : pixel
// float4 ShadowMapSize : 0 : pixel
// float4 ShadowEpsilon : 0 : pixel
// float4 ProjectionImageOn : 0 : pixel
// texture NormalBuffer : NormalRTT : preset clamp_to_edge filterPoint noMipMap
// texture DepthBuffer : DepthRTT : preset clamp_to_edge filterPoint noMipMap
// texture ShadowMap :  : clamp_to_border filterPoint noMipMap
// texture ProjectionImage :  : clamp_to_border
// [KEST_END]

// One register each: constants are set by register.
float4x4 WorldViewProjection;
float4 ViewRay; // 1 / projection x scale, 1 / projection y scale
float4 LightDirection;
float4 LightPosition;
float4 LightFalloff;
float4 LightRadius;
float4 LightRadius2;
float4 SpotlightAngles; // cosines of the inner and outer cone angles
float4 LightColor;
float4x4 ShadowWorldViewProj;
float4 ShadowMaxD;
float4 ShadowColor;
float4 ShadowMapSize;
float4 ShadowEpsilon;
float4 ProjectionImageOn;

sampler2D NormalBuffer : register(s0);
sampler2D DepthBuffer : register(s1);
#ifdef USE_SHADOW
sampler2D ShadowMap : register(s2);
#endif
#ifdef USE_SPOTLIGHT
sampler2D ProjectionImage : register(s3);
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

// How much of the light reaches a point at `distance`. Mode 1 fades
// linearly to the radius; mode 4 falls off with the inverse distance and
// mode 5 with the inverse square distance, both full inside the radius;
// other modes do not fall off. Nothing reaches past the effective radius.
float falloff(float distance)
{
    if (distance > LightRadius2.x)
        return 0.0;
    float radius = max(LightRadius.x, 1e-6);
    float mode = LightFalloff.x;
    if (abs(mode - 1.0) < 0.5)
        return saturate(1.0 - distance / radius);
    if (abs(mode - 4.0) < 0.5)
        return saturate(radius / max(distance, 1e-6));
    if (abs(mode - 5.0) < 0.5)
    {
        float ratio = saturate(radius / max(distance, 1e-6));
        return ratio * ratio;
    }
    return 1.0;
}

#ifdef USE_SHADOW
#if defined(USE_SH1)
#define KE_SHADOW_SPREAD 1.0
#elif defined(USE_SH2)
#define KE_SHADOW_SPREAD 2.0
#elif defined(USE_SH4)
#define KE_SHADOW_SPREAD 4.0
#elif defined(USE_SH8)
#define KE_SHADOW_SPREAD 8.0
#elif defined(USE_SH16)
#define KE_SHADOW_SPREAD 16.0
#elif defined(USE_SH32)
#define KE_SHADOW_SPREAD 32.0
#endif

// 1 where the light reaches the point, 0 in shadow, between at soft edges.
float lit(float3 position)
{
    float4 light = mul(float4(position, 1.0), ShadowWorldViewProj);
    if (light.w <= 0.0)
        return 1.0;
    float2 uv = light.xy / light.w * float2(0.5, -0.5) + 0.5;
#ifdef USE_SPOTLIGHT
    float depth = light.w / ShadowMaxD.x;
#else
    float depth = light.z / light.w;
#endif
    depth -= ShadowEpsilon.x;
#ifdef KE_SHADOW_SPREAD
    float2 texel = KE_SHADOW_SPREAD / (2.0 * ShadowMapSize.xy);
    float sum = 0.0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            sum += depth <= tex2D(ShadowMap, uv + float2(x, y) * texel).r ? 1.0 : 0.0;
    return sum / 25.0;
#else
    return depth <= tex2Dlod(ShadowMap, float4(uv, 0.0, 0.0)).r ? 1.0 : 0.0;
#endif
}
#endif

float4 ps_main(VS_OUTPUT input) : COLOR0
{
    float2 ndc = input.Clip.xy / input.Clip.w;
    float2 uv = float2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    float depth = tex2Dlod(DepthBuffer, float4(uv, 0.0, 0.0)).r;
    if (depth <= 0.0)
        return float4(0.0, 0.0, 0.0, 0.0);
    float3 position = float3(ndc.x * depth * ViewRay.x, ndc.y * depth * ViewRay.y, depth);

#ifdef USE_DISTANT
    float3 toLight = -normalize(LightDirection.xyz);
    float amount = 1.0;
#else
    float3 offset = LightPosition.xyz - position;
    float distance = length(offset);
    float3 toLight = offset / max(distance, 1e-6);
    float amount = falloff(distance);
#endif
#ifdef USE_SPOTLIGHT
    float cone = dot(-toLight, normalize(LightDirection.xyz));
    amount *= smoothstep(SpotlightAngles.y, max(SpotlightAngles.x, SpotlightAngles.y + 1e-4),
                         cone);
#endif
    // Out of reach: nothing to add (the blend drops a zero alpha).
    if (amount <= 0.0)
        return float4(0.0, 0.0, 0.0, 0.0);
    float4 geometry = tex2Dlod(NormalBuffer, float4(uv, 0.0, 0.0));
    float3 normal = normalize(geometry.xyz);
    float facing = saturate(dot(normal, toLight));
    if (facing <= 0.0)
        return float4(0.0, 0.0, 0.0, 0.0);
    float3 light = LightColor.rgb * amount;
#ifdef USE_SPOTLIGHT
    // Inside the cone the light's view always lies ahead of it (w > 0).
    if (ProjectionImageOn.x > 0.5)
    {
        float4 slide = mul(float4(position, 1.0), ShadowWorldViewProj);
        light *= tex2D(ProjectionImage, slide.xy / max(slide.w, 1e-6) * float2(0.5, -0.5) + 0.5).rgb;
    }
#endif
#ifdef USE_SHADOW
    light *= lerp(ShadowColor.rgb, float3(1.0, 1.0, 1.0), lit(position));
#endif
    float3 toEye = normalize(-position);
    float exponent = exp2(2.0 + 10.0 * saturate(geometry.a));
    float highlight = pow(saturate(dot(normal, normalize(toLight + toEye))), exponent);
    float brightness = dot(light, float3(0.299, 0.587, 0.114));
    return float4(light * facing, max(brightness * highlight, kKeepAlpha));
}
