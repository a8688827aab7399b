// Two pixel shaders for one material: the second replaces the first.
float4 vs_main(float4 position : POSITION) : POSITION
{
    return float4(position.xyz, 1);
}

float4 ps_red() : COLOR0
{
    return float4(1, 0, 0, 1);
}

float4 ps_blue() : COLOR0
{
    return float4(0, 0, 1, 1);
}

#ifdef D38
float4 ps_defines() : COLOR0
{
    return float4(D38 / 255.0, 0, 0, 1);
}
#endif
