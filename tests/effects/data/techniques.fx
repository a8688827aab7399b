// A lit surface with depth and shadow techniques.
// [KEST_BEGIN]
// title Techniques
// subject Depth and shadow passes beside the default one
// config techniques : depth shadow
// function vertexMain : vsLit
// function pixelMain : psLit
// float4x4 worldViewProj : WorldViewProjection
//KEST_PP:U:TECH_NDFLT:// float4 tint : 1,0.5,0.25,1 : pixel color
//KEST_PP:D:TECH_SHADOW:// config depth_func : LEQUAL
// texture : diffuse.png : repeat
// [KEST_END]

float4x4 worldViewProj;
float4 tint;
sampler2D diffuse : register(s0);

float4 vsLit(float4 position : POSITION) : POSITION
{
    return mul(position, worldViewProj);
}

float4 psLit() : COLOR
{
#ifdef USE_TECH_NDFLT
    return 0;
#else
    return tint;
#endif
}
