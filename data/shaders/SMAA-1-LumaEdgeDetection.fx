// Morphological antialiasing, pass 1: edges by luma. A pixel's red channel
// marks an edge along its left side, green one along its top side: where
// the luma differs from the neighbour's by more than Threshold, and the
// difference is not dwarfed by a neighbouring one (local contrast
// adaptation: a weak step beside a strong one is left alone, as the eye
// does not see it). Pixels without an edge are discarded, so that the
// stencil marks only edge pixels for the weight pass.
// [KEST_BEGIN]
// title SMAA luma edge detection
// float2 TexelSize : 0, 0 : pixel
// float Threshold : 0.1 : pixel
// float Adaptation : 2 : pixel
// [KEST_END]

// One register each: constants are set by register.
float4 TexelSize;
float4 Threshold;
float4 Adaptation;
sampler2D ColorTex : register(s0);

float4 vs_main(float4 position : POSITION) : POSITION
{
    return position;
}

float lumaAt(float2 uv)
{
    return dot(tex2Dlod(ColorTex, float4(uv, 0.0, 0.0)).rgb, float3(0.2126, 0.7152, 0.0722));
}

float4 ps_main(float4 vpos : VPOS) : COLOR
{
    float2 texel = TexelSize.xy;
    float2 uv = (vpos.xy + 0.5) * texel;
    float centre = lumaAt(uv);
    float left = lumaAt(uv - float2(texel.x, 0.0));
    float top = lumaAt(uv - float2(0.0, texel.y));
    float2 delta = abs(centre - float2(left, top));
    float2 edges = step(Threshold.x, delta);
    if (edges.x + edges.y == 0.0)
        discard;

    float right = lumaAt(uv + float2(texel.x, 0.0));
    float bottom = lumaAt(uv + float2(0.0, texel.y));
    float leftLeft = lumaAt(uv - float2(2.0 * texel.x, 0.0));
    float topTop = lumaAt(uv - float2(0.0, 2.0 * texel.y));
    float strongest = max(max(delta.x, delta.y), max(abs(centre - right), abs(centre - bottom)));
    strongest = max(strongest, max(abs(left - leftLeft), abs(top - topTop)));
    edges *= step(strongest, Adaptation.x * delta);
    if (edges.x + edges.y == 0.0)
        discard;
    return float4(edges, 0.0, 1.0);
}
