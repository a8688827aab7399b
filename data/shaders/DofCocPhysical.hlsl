// Depth of field, circle of confusion from lens values: the colour of
// layer 0 with, in alpha, how blurred the pixel is (0 sharp, 1 the widest
// blur). It grows with the distance from the focal plane relative to the
// pixel's own depth (view depth in red of layer 1), and shrinks as the
// f-stop closes.
// [KEST_BEGIN]
// title Depth of field, lens
// float FocalDistance : FocalDistance : pixel
// float FStop : FStop : pixel
// texture 0 : : clamp_to_edge noMipMap filterPoint
// texture 1 : : clamp_to_edge noMipMap filterPoint
// [KEST_END]

float FocalDistance;
float3 FocalDistancePad;
float FStop;
float3 FStopPad;
sampler2D Colour : register(s0);
sampler2D Depth : register(s1);

// The circle (in widest blurs) of an object twice the focal distance
// away at f/1.
static const float kApertureScale = 4.0;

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
    float z = max(tex2D(Depth, uv).r, 0.0001);
    float coc = abs(z - FocalDistance) / z * kApertureScale / max(FStop, 0.1);
    return float4(tex2D(Colour, uv).rgb, saturate(coc));
}
