// Morphological antialiasing, pass 3: each pixel mixes in its neighbours by
// the weights of pass 2 (layer 1): what it takes from above and from the
// left is stored with it, what it takes from below and from the right with
// the pixel below and the pixel to the right. Only the stronger direction
// blends, so a pixel never mixes across two edges at once.
// [KEST_BEGIN]
// title SMAA neighbourhood blending
// float2 TexelSize : 0, 0 : pixel
// [KEST_END]

float4 TexelSize;
sampler2D ColorTex : register(s0);
sampler2D BlendTex : register(s1);

float4 vs_main(float4 position : POSITION) : POSITION
{
    return position;
}

float4 colourAt(float2 uv)
{
    return tex2Dlod(ColorTex, float4(uv, 0.0, 0.0));
}

float4 ps_main(float4 vpos : VPOS) : COLOR
{
    float2 texel = TexelSize.xy;
    float2 uv = (vpos.xy + 0.5) * texel;
    float4 own = tex2Dlod(BlendTex, float4(uv, 0.0, 0.0));
    float fromAbove = own.r;
    float fromLeft = own.b;
    float fromBelow = tex2Dlod(BlendTex, float4(uv + float2(0.0, texel.y), 0.0, 0.0)).g;
    float fromRight = tex2Dlod(BlendTex, float4(uv + float2(texel.x, 0.0), 0.0, 0.0)).a;
    float4 colour = colourAt(uv);
    if (max(fromAbove, fromBelow) >= max(fromLeft, fromRight))
    {
        if (fromAbove + fromBelow <= 0.0)
            return colour;
        return colour * (1.0 - fromAbove - fromBelow) +
               colourAt(uv - float2(0.0, texel.y)) * fromAbove +
               colourAt(uv + float2(0.0, texel.y)) * fromBelow;
    }
    return colour * (1.0 - fromLeft - fromRight) + colourAt(uv - float2(texel.x, 0.0)) * fromLeft +
           colourAt(uv + float2(texel.x, 0.0)) * fromRight;
}
