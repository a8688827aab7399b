// A cube map unrolled into a latitude-longitude map: u runs once round the
// horizon (u = 0.5 looks along +Z, 0.75 along +X), v from straight up (top
// row) to straight down. Drawn as a full-screen quad with the cube in layer 0.
// [KEST_BEGIN]
// title Cube map to lat-long
// [KEST_END]

samplerCUBE Cube : register(s0);

static const float kPi = 3.14159265;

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

float4 ps_main(float2 position : TEXCOORD0) : COLOR
{
    // Pixel centres sit half a texel before the texel centres they stand for.
    float2 uv = position + 0.5 * float2(abs(ddx(position.x)), abs(ddy(position.y)));
    float longitude = (uv.x * 2.0 - 1.0) * kPi;
    float latitude = (0.5 - uv.y) * kPi;
    float3 direction = float3(cos(latitude) * sin(longitude), sin(latitude),
                              cos(latitude) * cos(longitude));
    return texCUBElod(Cube, float4(direction, 0.0));
}
