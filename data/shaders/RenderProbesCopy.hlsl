// Copies one rendered face (layer 0) of one probe into its cell of the probe
// atlas: probe Probe owns the row band Probe of ProbeCount bands, face Face
// the column band Face of six.
// [KEST_BEGIN]
// title Probe face copy
// integer Probe : 0
// integer Face : 0
// integer ProbeCount : 1
// [KEST_END]

// One register each: constants are set by register.
int Probe;
int3 ProbePad;
int Face;
int3 FacePad;
int ProbeCount;
sampler2D FaceImage : register(s0);

struct VsOut
{
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

VsOut vs_main(float4 position : POSITION, float2 uv : TEXCOORD0)
{
    VsOut o;
    float bands = max(float(ProbeCount), 1.0);
    float x = (float(Face) + uv.x) / 6.0;
    float y = (float(Probe) + uv.y) / bands;
    o.position = float4(x * 2.0 - 1.0, 1.0 - y * 2.0, 0.0, 1.0);
    o.uv = uv;
    return o;
}

float4 ps_main(float2 position : TEXCOORD0) : COLOR
{
    // Pixel centres sit half a texel before the texel centres they stand for.
    float2 uv = position + 0.5 * float2(abs(ddx(position.x)), abs(ddy(position.y)));
    return tex2D(FaceImage, uv);
}
