// A textured surface tinted by a colour, and a "flat" technique that shows
// the tint alone. Drawn in clip space: the vertex shader passes positions on.
// [KEST_BEGIN]
// title Tinted
// config techniques : flat
// float4 tint : 1,1,1,1 : pixel color
// texture diffuse : halves.png : filterPoint clamp_to_edge
// [KEST_END]

float4 tint;
sampler2D diffuse;

struct VsOut
{
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

VsOut vs_main(float4 position : POSITION, float2 uv : TEXCOORD0)
{
    VsOut o;
    o.position = position;
    o.uv = uv;
    return o;
}

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
#ifdef USE_TECH_FLAT
    return tint;
#else
    return tex2D(diffuse, uv) * tint;
#endif
}
