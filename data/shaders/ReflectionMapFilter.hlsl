// Pre-filtered reflection maps: level MipLevel of the target holds the source
// averaged over a cone that widens level by level, so rougher surfaces read
// lower levels. Without macros source and target are latitude-longitude maps;
// with USE_REFLECCUBE they are cube maps and Face chooses the face drawn;
// with USE_SEAMLESS as well the source is the level above (so each level
// adds a little blur to the last) and the edge texels of neighbouring faces
// look in the same direction, which hides the seams between faces.
// The source is in layer 1.
// [KEST_BEGIN]
// title Reflection map filter
// float MipLevel : 0 : pixel
// float Face : 0 : pixel
// [KEST_END]

// One register each: constants are set by register.
float MipLevel;
float3 MipLevelPad;
float Face;

#ifdef USE_REFLECCUBE
samplerCUBE Source : register(s1);
#else
sampler2D Source : register(s1);
#endif

static const float kPi = 3.14159265;
static const int kTaps = 48;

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

// The direction a texel of a cube face looks along, s and t in [-1, 1]
// with t growing downwards.
float3 faceDirection(float face, float s, float t)
{
    if (face < 0.5)
        return float3(1.0, -t, -s);
    if (face < 1.5)
        return float3(-1.0, -t, s);
    if (face < 2.5)
        return float3(s, 1.0, t);
    if (face < 3.5)
        return float3(s, -1.0, -t);
    if (face < 4.5)
        return float3(s, -t, 1.0);
    return float3(-s, -t, -1.0);
}

float3 latLongDirection(float2 uv)
{
    float longitude = (uv.x * 2.0 - 1.0) * kPi;
    float latitude = (0.5 - uv.y) * kPi;
    return float3(cos(latitude) * sin(longitude), sin(latitude), cos(latitude) * cos(longitude));
}

float4 readSource(float3 direction)
{
#ifdef USE_REFLECCUBE
    return texCUBElod(Source, float4(direction, 0.0));
#else
    float2 uv = float2(atan2(direction.x, direction.z) / (2.0 * kPi) + 0.5,
                       0.5 - asin(clamp(direction.y, -1.0, 1.0)) / kPi);
    return tex2Dlod(Source, float4(uv, 0.0, 0.0));
#endif
}

// Half-angle of the cone averaged into this level, in radians.
float coneAngle()
{
    if (MipLevel < 0.5)
        return 0.0;
#ifdef USE_SEAMLESS
    // Added to what the level above already holds.
    return min(0.05 * exp2(MipLevel - 1.0), 0.8);
#else
    return min(0.04 * exp2(MipLevel), 1.4);
#endif
}

float4 ps_main(float2 position : TEXCOORD0) : COLOR
{
    // Pixel centres sit half a texel before the texel centres they stand for.
    float2 uv = position + 0.5 * float2(abs(ddx(position.x)), abs(ddy(position.y)));
#ifdef USE_REFLECCUBE
    float2 st = uv * 2.0 - 1.0;
#ifdef USE_SEAMLESS
    // Edge texel centres moved onto the edge: both faces meeting there then
    // write the same direction.
    float side = 1.0 / max(abs(ddx(position.x)), 1e-6);
    if (side > 1.5 && MipLevel > 0.5)
        st *= side / (side - 1.0);
#endif
    float3 normal = normalize(faceDirection(Face, st.x, st.y));
#else
    float3 normal = latLongDirection(uv);
#endif
    float angle = coneAngle();
    if (angle <= 0.0)
        return readSource(normal);
    // Never narrower than the level's own texels, so small levels average
    // what they cover instead of picking single samples from it.
#ifdef USE_REFLECCUBE
    angle = max(angle, 2.0 * abs(ddx(position.x)));
#else
    angle = max(angle, kPi * abs(ddy(position.y)));
#endif

    float3 helper = abs(normal.y) < 0.99 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
    float3 tangent = normalize(cross(helper, normal));
    float3 bitangent = cross(normal, tangent);
    float4 sum = readSource(normal);
    float total = 1.0;
    // Taps on a golden-angle spiral over the cone, weighted towards its axis.
    for (int i = 1; i < kTaps; ++i)
    {
        float f = (float(i) + 0.5) / float(kTaps);
        float theta = angle * sqrt(f);
        float phi = float(i) * 2.39996323;
        float3 direction = normal * cos(theta) +
                           (tangent * cos(phi) + bitangent * sin(phi)) * sin(theta);
        float weight = 1.0 - 0.5 * f;
        sum += readSource(direction) * weight;
        total += weight;
    }
    return sum / total;
}
