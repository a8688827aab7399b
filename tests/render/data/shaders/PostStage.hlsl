// A camera shader for post-chain tests: USE_HALF halves the input, USE_ADD
// adds a quarter, so the order two of them ran in shows in the result.
// TAG_* macros give the first technique a "render" stage in mixed case;
// USE_NAMED_TARGET / USE_MISSING_TARGET a "rendertarget"; USE_GLOW adds
// the glow target bound to GlowRTT.
// [KEST_BEGIN]
// title Post stage probe
//KEST_PP:D:TAG_SOLID:// config render : SolidPost
//KEST_PP:D:TAG_TRANS:// config render : TRANSPOST
//KEST_PP:D:TAG_PRE:// config render : prePost
//KEST_PP:D:NAMED_TARGET:// config rendertarget : BackRTT[3]
//KEST_PP:D:MISSING_TARGET:// config rendertarget : NoSuchTarget
// texture 0 : : clamp_to_edge noMipMap filterPoint
//KEST_PP:D:GLOW:// texture GlowRTT : : clamp_to_edge noMipMap filterPoint
// [KEST_END]

sampler2D Source : register(s0);
#ifdef USE_GLOW
sampler2D GlowRTT : register(s1);
#endif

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
    float4 c = tex2D(Source, uv);
#ifdef USE_HALF
    c.rgb *= 0.5;
#endif
#ifdef USE_ADD
    c.rgb += 0.25;
#endif
#ifdef USE_GLOW
    c.rgb += tex2D(GlowRTT, uv).rgb;
#endif
    return c;
}
