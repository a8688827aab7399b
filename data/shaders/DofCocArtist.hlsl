// Depth of field, circle of confusion from an artist's focus range: the
// colour of layer 0 with, in alpha, how blurred the pixel is. Pixels at
// DofFocalRangeFocused (view depth in red of layer 1) are sharp; the blur
// grows linearly to its widest at DofFocalRangeMin in front and at
// DofFocalRangeMax behind.
// [KEST_BEGIN]
// title Depth of field, focus range
// float DofFocalRangeMin : DofFocalRangeMin : pixel
// float DofFocalRangeFocused : DofFocalRangeFocused : pixel
// float DofFocalRangeMax : DofFocalRangeMax : pixel
// texture 0 : : clamp_to_edge noMipMap filterPoint
// texture 1 : : clamp_to_edge noMipMap filterPoint
// [KEST_END]

float DofFocalRangeMin;
float3 DofFocalRangeMinPad;
float DofFocalRangeFocused;
float3 DofFocalRangeFocusedPad;
float DofFocalRangeMax;
float3 DofFocalRangeMaxPad;
sampler2D Colour : register(s0);
sampler2D Depth : register(s1);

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
    float z = tex2D(Depth, uv).r;
    float focused = DofFocalRangeFocused;
    float coc = z < focused ? (focused - z) / max(focused - DofFocalRangeMin, 0.0001)
                            : (z - focused) / max(DofFocalRangeMax - focused, 0.0001);
    return float4(tex2D(Colour, uv).rgb, saturate(coc));
}
