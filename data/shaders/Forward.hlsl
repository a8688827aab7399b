// Kest's material effect for LightWave surfaces drawn in one pass: the
// surface's channels (colour, luminosity, diffuse, specularity, glossiness,
// reflection, transparency, translucency, normal map) lit by the ambient
// light and the scene's first light, which lights as a distant light.
// The surface chooses the variant with its USE_ macros; a channel with a
// texture samples it (layers 0-3 take any image, layers 4-7 engine textures).
// The "depth" technique writes the view depth for renderers' depth passes.
// With USE_OUTDEPTH the view depth also goes to a second target; with
// USE_OUTVELOCITY the surface's screen motion since the previous frame goes
// to a third (texture coordinates, red right, green down: this pixel showed
// at uv - motion one frame ago), weighted by the surface's opacity, and the
// depth output then carries no weight, so that a blending pass leaves the
// solid depths under a transparent surface as they were.
//
// [KEST_BEGIN]
// title Forward
// subject LightWave surface, one pass
// config techniques : depth
// float4x4 WorldViewProjection : WorldViewProjection : vertex
// float4x4 World : World : vertex
// float4x4 WorldView : WorldView : vertex
// float4 ViewPosition : ViewPosition : pixel
// float4 LightAmbient : LightAmbient : pixel
// float3 LightDir0 : LightDir0 : pixel
// float4 LightDiffuse0 : LightDiffuse0 : pixel
// float3 SurfaceColor : Surface_BaseColor : pixel color
// float SurfaceLuminosity : Surface_Luminosity : pixel percent
// float SurfaceDiffuse : Surface_Diffuse : pixel percent
// float SurfaceSpecularity : Surface_Specularity : pixel percent
// float SurfaceGlossiness : Surface_Glossiness : pixel percent
// float SurfaceReflectivity : Surface_Reflectivity : pixel percent
// float SurfaceTransparency : Surface_Transparency : pixel percent
// float SurfaceTranslucency : Surface_Translucency : pixel percent
//KEST_PP:D:OUTVELOCITY:// float4x4 PrevWorldViewProjection : PrevWorldViewProjection : vertex
//KEST_PP:D:OUTVELOCITY:// float4 ProjectionJitter : ProjectionJitter : pixel
//KEST_PP:D:TEX_COLOR:// texture ColorMap : Color : repeat
//KEST_PP:D:TEX_NORMAL:// texture NormalMap : Bump : repeat linear
//KEST_PP:D:TEX_SPECULAR:// texture SpecularMap : Specularity : repeat
//KEST_PP:D:TEX_TRANSPARENCY:// texture TransparencyMap : Transparency : repeat
//KEST_PP:D:TEX_LUMINOSITY:// texture LuminosityMap : Luminosity : repeat
//KEST_PP:D:TEX_DIFFUSE:// texture DiffuseMap : Diffuse : repeat
//KEST_PP:D:TEX_GLOSSINESS:// texture GlossinessMap : Glossiness : repeat
//KEST_PP:D:TEX_REFLECIMG:// texture ReflectionMap : ReflectionImage : repeat
// [KEST_END]

// Each value takes a register of its own, as the engine sets constants by
// register: scalars and colours are declared as float4 and read from .x
// and .xyz.
float4x4 WorldViewProjection;
float4x4 World;
float4x4 WorldView;
float4 ViewPosition;
float4 LightAmbient;
float4 LightDir0;
float4 LightDiffuse0;
float4 SurfaceColor;
float4 SurfaceLuminosity;
float4 SurfaceDiffuse;
float4 SurfaceSpecularity;
float4 SurfaceGlossiness;
float4 SurfaceReflectivity;
float4 SurfaceTransparency;
float4 SurfaceTranslucency;
#ifdef USE_OUTVELOCITY
// The node's world, the camera's view and projection of the previous frame.
float4x4 PrevWorldViewProjection;
// The sub-pixel offset this frame's projection carries for antialiasing
// (clip x, y over w): motion leaves it out, the image did not move by it.
float4 ProjectionJitter;
#endif

#ifdef USE_TEX_COLOR
sampler2D ColorMap : register(s0);
#endif
#ifdef USE_TEX_NORMAL
sampler2D NormalMap : register(s1);
#endif
#ifdef USE_TEX_SPECULAR
sampler2D SpecularMap : register(s2);
#endif
#ifdef USE_TEX_TRANSPARENCY
sampler2D TransparencyMap : register(s3);
#endif
#ifdef USE_TEX_LUMINOSITY
sampler2D LuminosityMap : register(s4);
#endif
#ifdef USE_TEX_DIFFUSE
sampler2D DiffuseMap : register(s5);
#endif
#ifdef USE_TEX_GLOSSINESS
sampler2D GlossinessMap : register(s6);
#endif
#ifdef USE_TEX_REFLECIMG
#ifdef USE_TEX_REFLECCUBE
samplerCUBE ReflectionMap : register(s7);
#else
sampler2D ReflectionMap : register(s7);
#endif
#endif

// Irrlicht's vertex types: a second coordinate set arrives as texture
// coordinate 1; tangent vertices bring the tangent and binormal there.
#if defined(USE_TEX_NORMAL) && !defined(USE_COMPTANGENT) && !defined(USE_UV2)
#define KE_VERTEX_TANGENTS
#endif

struct VS_INPUT
{
    float4 Position : POSITION;
    float3 Normal : NORMAL;
    float2 TexCoord : TEXCOORD0;
#if defined(USE_UV2)
    float2 TexCoord2 : TEXCOORD1;
#elif defined(KE_VERTEX_TANGENTS)
    float3 Tangent : TEXCOORD1;
    float3 Binormal : TEXCOORD2;
#endif
};

struct VS_OUTPUT
{
    float4 Position : POSITION;
    float4 TexCoords : TEXCOORD0; // first set in xy, second in zw
    float3 WorldPosition : TEXCOORD1;
    float3 Normal : TEXCOORD2;
#ifdef KE_VERTEX_TANGENTS
    float3 Tangent : TEXCOORD3;
    float3 Binormal : TEXCOORD4;
#endif
    float Depth : TEXCOORD5;
#ifdef USE_OUTVELOCITY
    float4 Clip : TEXCOORD6;
    float4 PrevClip : TEXCOORD7;
#endif
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.Position = mul(input.Position, WorldViewProjection);
    output.WorldPosition = mul(input.Position, World).xyz;
    output.Normal = mul(float4(input.Normal, 0.0), World).xyz;
    output.TexCoords.xy = input.TexCoord;
#ifdef USE_UV2
    output.TexCoords.zw = input.TexCoord2;
#else
    output.TexCoords.zw = input.TexCoord;
#endif
#ifdef KE_VERTEX_TANGENTS
    output.Tangent = mul(float4(input.Tangent, 0.0), World).xyz;
    output.Binormal = mul(float4(input.Binormal, 0.0), World).xyz;
#endif
    output.Depth = mul(input.Position, WorldView).z;
#ifdef USE_OUTVELOCITY
    output.Clip = output.Position;
    output.PrevClip = mul(input.Position, PrevWorldViewProjection);
#endif
    return output;
}

// The coordinates a channel's texture reads: the second set where the node
// says so.
#define KE_UV(flag) (flag ? input.TexCoords.zw : input.TexCoords.xy)
#ifdef USE_UV2_TEX_COLOR
#define KE_UV2_COLOR true
#else
#define KE_UV2_COLOR false
#endif
#ifdef USE_UV2_TEX_NORMAL
#define KE_UV2_NORMAL true
#else
#define KE_UV2_NORMAL false
#endif
#ifdef USE_UV2_TEX_SPECULAR
#define KE_UV2_SPECULAR true
#else
#define KE_UV2_SPECULAR false
#endif
#ifdef USE_UV2_TEX_TRANSPARENCY
#define KE_UV2_TRANSPARENCY true
#else
#define KE_UV2_TRANSPARENCY false
#endif
#ifdef USE_UV2_TEX_LUMINOSITY
#define KE_UV2_LUMINOSITY true
#else
#define KE_UV2_LUMINOSITY false
#endif
#ifdef USE_UV2_TEX_DIFFUSE
#define KE_UV2_DIFFUSE true
#else
#define KE_UV2_DIFFUSE false
#endif
#ifdef USE_UV2_TEX_GLOSSINESS
#define KE_UV2_GLOSSINESS true
#else
#define KE_UV2_GLOSSINESS false
#endif

float3 surfaceNormal(VS_OUTPUT input)
{
    float3 normal = normalize(input.Normal);
#ifdef USE_TEX_NORMAL
    float2 uv = KE_UV(KE_UV2_NORMAL);
    float3 tangentNormal = tex2D(NormalMap, uv).xyz * 2.0 - 1.0;
#ifdef KE_VERTEX_TANGENTS
    float3 tangent = normalize(input.Tangent);
    float3 binormal = normalize(input.Binormal);
#else
    // Tangents from the screen-space change of position and coordinates.
    float3 dp1 = ddx(input.WorldPosition);
    float3 dp2 = ddy(input.WorldPosition);
    float2 duv1 = ddx(uv);
    float2 duv2 = ddy(uv);
    float3 dp2perp = cross(dp2, normal);
    float3 dp1perp = cross(normal, dp1);
    float3 tangent = dp2perp * duv1.x + dp1perp * duv2.x;
    float3 binormal = dp2perp * duv1.y + dp1perp * duv2.y;
    float scale = rsqrt(max(max(dot(tangent, tangent), dot(binormal, binormal)), 1e-12));
    tangent *= scale;
    binormal *= scale;
#endif
    normal = normalize(tangentNormal.x * tangent + tangentNormal.y * binormal +
                       tangentNormal.z * normal);
#endif
    return normal;
}

float4 shade(VS_OUTPUT input)
{
    float3 color = SurfaceColor.rgb;
#ifdef USE_TEX_COLOR
    float4 colorTexel = tex2D(ColorMap, KE_UV(KE_UV2_COLOR));
    color *= colorTexel.rgb;
#endif
    float diffuse = SurfaceDiffuse.x;
#ifdef USE_TEX_DIFFUSE
    diffuse *= tex2D(DiffuseMap, KE_UV(KE_UV2_DIFFUSE)).r;
#endif
    float specularity = SurfaceSpecularity.x;
#ifdef USE_TEX_SPECULAR
    specularity *= tex2D(SpecularMap, KE_UV(KE_UV2_SPECULAR)).r;
#endif
    float glossiness = SurfaceGlossiness.x;
#ifdef USE_TEX_GLOSSINESS
    glossiness *= tex2D(GlossinessMap, KE_UV(KE_UV2_GLOSSINESS)).r;
#endif
    float luminosity = SurfaceLuminosity.x;
#ifdef USE_TEX_LUMINOSITY
    luminosity *= tex2D(LuminosityMap, KE_UV(KE_UV2_LUMINOSITY)).r;
#endif

    float3 normal = surfaceNormal(input);
    float3 toEye = normalize(ViewPosition.xyz - input.WorldPosition);
    float3 toLight = normalize(-LightDir0.xyz);
    float facing = dot(normal, toLight);
    float3 light = LightDiffuse0.rgb;

    float3 result = color * (LightAmbient.rgb + light * diffuse * saturate(facing));
#ifdef USE_TRANSLUCENCY
    // Light from behind shows through.
    result += color * light * SurfaceTranslucency.x * saturate(-facing);
#endif
    // LightWave's glossiness spans exponents 4 to 4096.
    float exponent = exp2(2.0 + 10.0 * saturate(glossiness));
    float3 halfway = normalize(toLight + toEye);
    float highlight = facing > 0.0 ? pow(saturate(dot(normal, halfway)), exponent) : 0.0;
    result += light * specularity * highlight;
    result += color * luminosity;

#ifdef USE_TEX_REFLECIMG
    float3 reflected = reflect(-toEye, normal);
#ifdef USE_TEX_REFLECCUBE
    float3 environment = texCUBE(ReflectionMap, reflected).rgb;
#else
    // A latitude-longitude image around the scene.
    float2 latLong = float2(atan2(reflected.x, reflected.z) * 0.15915494 + 0.5,
                            0.5 - asin(clamp(reflected.y, -1.0, 1.0)) * 0.31830988);
    float3 environment = tex2D(ReflectionMap, latLong).rgb;
#endif
    result = lerp(result, environment, saturate(SurfaceReflectivity.x));
#endif

    float opacity = 1.0;
#ifdef USE_TRANSPARENT
    float transparency = SurfaceTransparency.x;
#ifdef USE_TEX_TRANSPARENCY
    transparency *= tex2D(TransparencyMap, KE_UV(KE_UV2_TRANSPARENCY)).r;
#endif
    opacity = 1.0 - saturate(transparency);
#endif
#ifdef USE_TEX_COLOR
    opacity *= colorTexel.a;
#endif
    return float4(result, opacity);
}

#ifdef USE_OUTVELOCITY
float2 motion(VS_OUTPUT input)
{
    // Behind the camera a frame ago: no earlier image of the point, so a
    // motion off the image, which makes the history blend take this frame.
    if (input.PrevClip.w <= 1e-6)
        return float2(2.0, 2.0);
    float2 now = input.Clip.xy / input.Clip.w - ProjectionJitter.xy;
    float2 before = input.PrevClip.xy / input.PrevClip.w;
    return (now - before) * float2(0.5, -0.5);
}
#endif

#ifdef USE_OUTDEPTH
struct PS_OUTPUT
{
    float4 Color : COLOR0;
    float4 Depth : COLOR1;
#ifdef USE_OUTVELOCITY
    float4 Velocity : COLOR2;
#endif
};

PS_OUTPUT ps_main(VS_OUTPUT input)
{
    PS_OUTPUT output;
    output.Color = shade(input);
#ifdef USE_OUTVELOCITY
    output.Depth = float4(input.Depth, 0.0, 0.0, 0.0);
    output.Velocity = float4(motion(input), 0.0, output.Color.a);
#else
    output.Depth = float4(input.Depth, 0.0, 0.0, 1.0);
#endif
    return output;
}
#else
float4 ps_main(VS_OUTPUT input) : COLOR0
{
#ifdef USE_TECH_DEPTH
    return float4(input.Depth, input.Depth, input.Depth, 1.0);
#else
    return shade(input);
#endif
}
#endif
