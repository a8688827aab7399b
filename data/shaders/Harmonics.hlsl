// Spherical-harmonics projection of probe atlases: texel (k, i) of the target
// (9 x probe count) receives coefficient k of the second-order projection of
// probe i's six faces, read from the face atlas in layer 0 (face f of probe
// i in the column band f of six, the row band i of the probe count).
// [KEST_BEGIN]
// title Spherical harmonics of probes
// [KEST_END]

sampler2D Atlas : register(s0);

static const float kPi = 3.14159265;
// Samples per face side; the atlas faces are read at this coarser grid.
static const int kGrid = 8;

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

float3 faceDirection(int face, float s, float t)
{
    if (face == 0)
        return float3(1.0, -t, -s);
    if (face == 1)
        return float3(-1.0, -t, s);
    if (face == 2)
        return float3(s, 1.0, t);
    if (face == 3)
        return float3(s, -1.0, -t);
    if (face == 4)
        return float3(s, -t, 1.0);
    return float3(-s, -t, -1.0);
}

float basis(int k, float3 d)
{
    if (k == 0)
        return 0.282095;
    if (k == 1)
        return 0.488603 * d.y;
    if (k == 2)
        return 0.488603 * d.z;
    if (k == 3)
        return 0.488603 * d.x;
    if (k == 4)
        return 1.092548 * d.x * d.y;
    if (k == 5)
        return 1.092548 * d.y * d.z;
    if (k == 6)
        return 0.315392 * (3.0 * d.z * d.z - 1.0);
    if (k == 7)
        return 1.092548 * d.x * d.z;
    return 0.546274 * (d.x * d.x - d.y * d.y);
}

float4 ps_main(float2 uv : TEXCOORD0, float4 vp : VPOS) : COLOR
{
    int k = int(vp.x);
    float probes = 1.0 / max(abs(ddy(uv.y)), 1e-6);
    float probe = vp.y;
    float3 sum = 0.0;
    float weightSum = 0.0;
    for (int face = 0; face < 6; ++face)
    {
        for (int y = 0; y < kGrid; ++y)
        {
            for (int x = 0; x < kGrid; ++x)
            {
                float s = ((float(x) + 0.5) / float(kGrid)) * 2.0 - 1.0;
                float t = ((float(y) + 0.5) / float(kGrid)) * 2.0 - 1.0;
                float3 d = faceDirection(face, s, t);
                float lengthSq = dot(d, d);
                // Solid angle of the sample, relative to its neighbours.
                float weight = 1.0 / (lengthSq * sqrt(lengthSq));
                d *= rsqrt(lengthSq);
                float2 atlasUv = float2((float(face) + (s + 1.0) * 0.5) / 6.0,
                                        (probe + (t + 1.0) * 0.5) / probes);
                float3 colour = tex2Dlod(Atlas, float4(atlasUv, 0.0, 0.0)).rgb;
                sum += colour * basis(k, d) * weight;
                weightSum += weight;
            }
        }
    }
    return float4(sum * (4.0 * kPi / weightSum), 1.0);
}
