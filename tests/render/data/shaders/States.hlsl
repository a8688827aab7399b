// Screen-space quads for render-state tests: positions arrive in clip space.
float4 Color;
float2 PixelOffset;
sampler2D Map;

struct VS_OUTPUT
{
    float4 Position : POSITION;
    float2 TexCoord : TEXCOORD0;
};

VS_OUTPUT vs_main(float4 position : POSITION, float2 texCoord : TEXCOORD0)
{
    VS_OUTPUT output;
    output.Position = float4(position.xy + PixelOffset, position.z, 1);
    output.TexCoord = texCoord;
    return output;
}

float4 ps_flat(VS_OUTPUT input) : COLOR0
{
    return Color;
}

float4 ps_textured(VS_OUTPUT input) : COLOR0
{
    return tex2D(Map, input.TexCoord);
}

float4 Palette[3];

float4 ps_palette(VS_OUTPUT input) : COLOR0
{
    return Palette[2] + Palette[0] * 0.0;
}

float4 ps_vpos(float2 pixel : VPOS) : COLOR0
{
    return float4(pixel.x / 255.0, pixel.y / 255.0, 0, 1);
}
