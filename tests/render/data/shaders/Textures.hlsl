// Cube, volume and multiple-target output, on screen-space quads.
samplerCUBE Cube : register(s2);
sampler3D Volume : register(s5);
float3 Direction;
float4 Values0;
float4 Values1;

struct VS_OUTPUT
{
    float4 Position : POSITION;
    float2 TexCoord : TEXCOORD0;
};

struct MRT_OUTPUT
{
    float4 Color0 : COLOR0;
    float4 Color1 : COLOR1;
};

VS_OUTPUT vs_main(float4 position : POSITION, float2 texCoord : TEXCOORD0)
{
    VS_OUTPUT output;
    output.Position = float4(position.xyz, 1);
    output.TexCoord = texCoord;
    return output;
}

float4 ps_cube(VS_OUTPUT input) : COLOR0
{
    return texCUBE(Cube, Direction);
}

float4 ps_volume(VS_OUTPUT input) : COLOR0
{
    return tex3D(Volume, Direction);
}

MRT_OUTPUT ps_targets(VS_OUTPUT input)
{
    MRT_OUTPUT output;
    output.Color0 = Values0;
    output.Color1 = Values1;
    return output;
}

sampler2D Radiance : register(s4);

float4 ps_radiance(VS_OUTPUT input) : COLOR0
{
    return tex2D(Radiance, input.TexCoord);
}
