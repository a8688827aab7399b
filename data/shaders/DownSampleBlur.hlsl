// Halves an image: drawn into a target half the source's size, each pixel
// averages the 4 x 4 source texels around it (four bilinear taps, each on
// the corner of a 2 x 2 block), which also softens the result a little.
// [KEST_BEGIN]
// title Down-sample blur
// texture 0 : : clamp_to_edge noMipMap
// [KEST_END]

sampler2D Source : register(s0);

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
    // Half a target pixel is one source texel.
    float2 h = 0.5 * float2(abs(ddx(uv.x)), abs(ddy(uv.y)));
    return 0.25 * (tex2D(Source, uv + float2(-h.x, -h.y)) + tex2D(Source, uv + float2(h.x, -h.y)) +
                   tex2D(Source, uv + float2(-h.x, h.y)) + tex2D(Source, uv + float2(h.x, h.y)));
}
