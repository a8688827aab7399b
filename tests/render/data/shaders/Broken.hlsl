float4 Color;

float4 ps_main() : COLOR0
{
    return Colour;
}
