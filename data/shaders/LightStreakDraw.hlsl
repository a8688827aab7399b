// One pass of a light streak: each pixel gathers four samples along
// `direction`, spaced 4^(passn - 1) texels apart and weighted attenuation^d
// for a distance of d texels, so four passes reach 255 texels with every
// distance reached exactly once. Samples past the first are tinted by
// colorize. Gathering from +direction spreads light towards -direction.
// [KEST_BEGIN]
// title Light streak
// float2 direction : 1, 0 : pixel
// float3 colorize : 1, 1, 1 : pixel
// float attenuation : 0.95 : pixel
// float passn : 1 : pixel
// texture 0 : : clamp_to_edge noMipMap
// [KEST_END]

float2 direction;
float2 directionPad;
float3 colorize;
float colorizePad;
float attenuation;
float3 attenuationPad;
float passn;
float3 passnPad;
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
    float2 texel = float2(abs(ddx(uv.x)), abs(ddy(uv.y)));
    float spacing = pow(4.0, passn - 1.0);
    float3 sum = tex2D(Source, uv).rgb;
    for (int k = 1; k < 4; ++k)
    {
        float d = spacing * k;
        float2 at = uv + direction * texel * d;
        // Nothing comes from outside the image.
        float inside = all(at >= 0.0) && all(at <= 1.0) ? 1.0 : 0.0;
        sum += inside * pow(attenuation, d) * colorize * tex2D(Source, at).rgb;
    }
    return float4(sum, 1.0);
}
