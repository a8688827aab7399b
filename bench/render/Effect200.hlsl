// A forward-lit surface effect of the size the engine's own effects have:
// normal mapping, four point lights, a shadow map, fog and tone mapping.
#define LIGHT_COUNT 4

float4x4 WorldViewProj;
float4x4 World;
float4x4 ShadowViewProj;
float3 EyePosition;
float4 LightPositions[LIGHT_COUNT];
float4 LightColors[LIGHT_COUNT];
float4 AmbientColor;
float4 DiffuseColor;
float4 SpecularColor;
float SpecularPower;
float Exposure;
float4 FogColor;
float2 FogRange;
float ShadowBias;
float2 ShadowTexel;

sampler2D DiffuseMap;
sampler2D NormalMap;
sampler2D SpecularMap;
sampler2D ShadowMap;

struct VS_INPUT
{
    float4 Position : POSITION;
    float3 Normal : NORMAL;
    float2 TexCoord : TEXCOORD0;
    float3 Tangent : TANGENT;
    float3 Binormal : BINORMAL;
};

struct VS_OUTPUT
{
    float4 Position : POSITION;
    float2 TexCoord : TEXCOORD0;
    float3 WorldPosition : TEXCOORD1;
    float3 Normal : TEXCOORD2;
    float3 Tangent : TEXCOORD3;
    float3 Binormal : TEXCOORD4;
    float4 ShadowPosition : TEXCOORD5;
    float FogFactor : TEXCOORD6;
};

float computeFog(float distance)
{
    return saturate((distance - FogRange.x) / max(FogRange.y - FogRange.x, 0.001));
}

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    float4 world = mul(input.Position, World);
    output.Position = mul(input.Position, WorldViewProj);
    output.TexCoord = input.TexCoord;
    output.WorldPosition = world.xyz;
    output.Normal = normalize(mul(input.Normal, (float3x3)World));
    output.Tangent = normalize(mul(input.Tangent, (float3x3)World));
    output.Binormal = normalize(mul(input.Binormal, (float3x3)World));
    output.ShadowPosition = mul(world, ShadowViewProj);
    output.FogFactor = computeFog(length(world.xyz - EyePosition));
    return output;
}

float3 unpackNormal(float4 texel)
{
    float3 n = texel.xyz * 2.0 - 1.0;
    n.z = sqrt(saturate(1.0 - dot(n.xy, n.xy)));
    return n;
}

float3 surfaceNormal(VS_OUTPUT input)
{
    float3 local = unpackNormal(tex2D(NormalMap, input.TexCoord));
    float3x3 tangentSpace = float3x3(normalize(input.Tangent), normalize(input.Binormal),
                                     normalize(input.Normal));
    return normalize(mul(local, tangentSpace));
}

float shadowTap(float2 uv, float depth)
{
    float stored = tex2D(ShadowMap, uv).r;
    return depth - ShadowBias <= stored ? 1.0 : 0.0;
}

float shadowFactor(float4 shadowPosition)
{
    float3 projected = shadowPosition.xyz / shadowPosition.w;
    float2 uv = projected.xy * float2(0.5, -0.5) + 0.5;
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
    {
        for (int x = -1; x <= 1; ++x)
        {
            sum += shadowTap(uv + float2(x, y) * ShadowTexel, projected.z);
        }
    }
    return sum / 9.0;
}

float attenuation(float range, float distance)
{
    float ratio = saturate(1.0 - distance / max(range, 0.001));
    return ratio * ratio;
}

struct Lighting
{
    float3 diffuse;
    float3 specular;
};

Lighting pointLight(int index, float3 position, float3 normal, float3 view)
{
    Lighting result;
    float3 toLight = LightPositions[index].xyz - position;
    float distance = length(toLight);
    float3 direction = toLight / max(distance, 0.0001);
    float fall = attenuation(LightPositions[index].w, distance);
    float lambert = saturate(dot(normal, direction));
    float3 halfway = normalize(direction + view);
    float highlight = pow(saturate(dot(normal, halfway)), SpecularPower);
    result.diffuse = LightColors[index].rgb * lambert * fall;
    result.specular = LightColors[index].rgb * highlight * fall * (lambert > 0.0 ? 1.0 : 0.0);
    return result;
}

Lighting allLights(float3 position, float3 normal, float3 view)
{
    Lighting total;
    total.diffuse = AmbientColor.rgb;
    total.specular = float3(0, 0, 0);
    for (int i = 0; i < LIGHT_COUNT; ++i)
    {
        Lighting one = pointLight(i, position, normal, view);
        total.diffuse += one.diffuse;
        total.specular += one.specular;
    }
    return total;
}

float3 toneMap(float3 color)
{
    color *= Exposure;
    float3 x = max(0.0, color - 0.004);
    return (x * (6.2 * x + 0.5)) / (x * (6.2 * x + 1.7) + 0.06);
}

float luminance(float3 color)
{
    return dot(color, float3(0.2126, 0.7152, 0.0722));
}

float3 saturation(float3 color, float amount)
{
    return lerp(luminance(color).xxx, color, amount);
}

float4 ps_main(VS_OUTPUT input) : COLOR0
{
    float4 albedo = tex2D(DiffuseMap, input.TexCoord) * DiffuseColor;
    float3 normal = surfaceNormal(input);
    float3 view = normalize(EyePosition - input.WorldPosition);
    Lighting light = allLights(input.WorldPosition, normal, view);
    float shadow = shadowFactor(input.ShadowPosition);
    float3 specular = light.specular * tex2D(SpecularMap, input.TexCoord).rgb * SpecularColor.rgb;
    float3 color = albedo.rgb * light.diffuse * lerp(0.3, 1.0, shadow) + specular * shadow;
    color = lerp(color, FogColor.rgb, input.FogFactor);
    color = saturation(toneMap(color), 1.1);
    return float4(color, albedo.a);
}

float4 ps_depth(VS_OUTPUT input) : COLOR0
{
    float depth = input.ShadowPosition.z / input.ShadowPosition.w;
    return float4(depth, depth * depth, 0, 1);
}

float4 ps_normals(VS_OUTPUT input) : COLOR0
{
    return float4(surfaceNormal(input) * 0.5 + 0.5, 1);
}

float4 ps_unlit(VS_OUTPUT input) : COLOR0
{
    float4 albedo = tex2D(DiffuseMap, input.TexCoord) * DiffuseColor;
    return float4(lerp(albedo.rgb, FogColor.rgb, input.FogFactor), albedo.a);
}
