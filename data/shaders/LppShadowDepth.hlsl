// Shadow-map depth: each caster writes its linear depth as the light sees
// it, white (1) being the farthest. A perspective (spot) view writes the
// view depth over the far value, an orthographic (directional) view its
// projected depth, which is already linear.
//
// [KEST_BEGIN]
// title Lpp shadow depth
// float4x4 WorldViewProjection : WorldViewProjection : vertex
// float4 ShadowLinear : 0 : pixel
// [KEST_END]

float4x4 WorldViewProjection;
float4 ShadowLinear; // x: 1 for a perspective view, y: its far value

struct VS_OUTPUT
{
    float4 Position : POSITION;
    float4 Clip : TEXCOORD0;
};

VS_OUTPUT vs_main(float4 position : POSITION)
{
    VS_OUTPUT output;
    output.Position = mul(position, WorldViewProjection);
    output.Clip = output.Position;
    return output;
}

float4 ps_main(VS_OUTPUT input) : COLOR0
{
    float depth = ShadowLinear.x > 0.5 ? input.Clip.w / ShadowLinear.y
                                       : input.Clip.z / input.Clip.w;
    return float4(depth, depth, depth, 1.0);
}
