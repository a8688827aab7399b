// The hello scene's own look: a warm tint that darkens towards the corners.
// The command list of commands.lws.ini draws it between the shaded frame
// and the glow.
// [KEST_BEGIN]
// title Vignette
// float Strength : 0.6 : pixel
// float3 Warmth : 1.08,1.0,0.9 : pixel
// texture 0 : : clamp_to_edge noMipMap
// [KEST_END]

float Strength;
float3 Warmth;
sampler2D Frame : register(s0);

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
    float4 c = tex2D(Frame, uv);
    float2 d = uv - 0.5;
    float fade = saturate(1.0 - Strength * dot(d, d) * 2.0);
    return float4(c.rgb * Warmth * fade, c.a);
}
