// Clears a depth target (view depth in red) to "nothing here": ClearDepth,
// farther than anything a scene draws.
// [KEST_BEGIN]
// title Depth clear
// float ClearDepth : 100000 : pixel
// [KEST_END]

float ClearDepth;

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
    return float4(ClearDepth, ClearDepth, ClearDepth, ClearDepth);
}
