// The engine's particle sprites, built for an emitter's HyperVoxels surface
// (Particle.dae binds the parameters; ParticleTime is the emitter's clock in
// seconds, set by the particle node before each draw). One unit quad is drawn per particle
// record; the vertex shader spreads its corners around the particle in the
// camera's plane, sized and coloured over the particle's life:
//   USE_SIZE_GRADIENT, USE_COLOR_GRADIENT  gradients over the age in percent
//                                          (without a colour gradient the
//                                          sprite fades out over its life)
//   USE_ROTATION                           the sprite turned in the view plane
//   USE_TEX_COLOR                          the clip image's colour is used
//   USE_BLEND_ALPHA / _ADD / _SUB          how the sprite meets what is behind

#define KE_GRADIENT_KEYS 9

// Constants are set register by register: every scalar has a register of
// its own (the padding keeps the packer from sharing one). The matrices
// arrive as mul(v, M) reads them (the "...Transpose" semantics of
// register-set constants).
float4x4 ViewProj;
float4x4 View;
float ParticleTime;
float3 ParticleTimePad;
float4 HvColor;
float HvSize;
float3 HvSizePad;
float HvRotation;
float3 HvRotationPad;
float HvColorKeys;
float3 HvColorKeysPad;
float HvColorKeyParams[KE_GRADIENT_KEYS];
float4 HvColorKeyValues[KE_GRADIENT_KEYS];
float HvSizeKeys;
float3 HvSizeKeysPad;
float HvSizeKeyParams[KE_GRADIENT_KEYS];
float HvSizeKeyValues[KE_GRADIENT_KEYS];
sampler2D ClipImage : register(s0);

struct VsIn
{
    float4 corner : POSITION;
    float3 position : PARTICLEPOSITION;
    float3 life : PARTICLELIFE; // birth, death (seconds), 0
    float3 velocity : PARTICLEVELOCITY;
};

struct VsOut
{
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float4 colour : COLOR0;
};

// Piecewise linear over the keys, held flat before the first and after the last.
float4 colourAt(float t)
{
    float4 value = HvColorKeyValues[0];
    for (int k = 1; k < KE_GRADIENT_KEYS; ++k)
    {
        if (float(k) >= HvColorKeys || t < HvColorKeyParams[k - 1])
            break;
        float span = max(HvColorKeyParams[k] - HvColorKeyParams[k - 1], 0.0001);
        value = lerp(HvColorKeyValues[k - 1], HvColorKeyValues[k],
                     saturate((t - HvColorKeyParams[k - 1]) / span));
    }
    return value;
}

float sizeAt(float t)
{
    float value = HvSizeKeyValues[0];
    for (int k = 1; k < KE_GRADIENT_KEYS; ++k)
    {
        if (float(k) >= HvSizeKeys || t < HvSizeKeyParams[k - 1])
            break;
        float span = max(HvSizeKeyParams[k] - HvSizeKeyParams[k - 1], 0.0001);
        value = lerp(HvSizeKeyValues[k - 1], HvSizeKeyValues[k],
                     saturate((t - HvSizeKeyParams[k - 1]) / span));
    }
    return value;
}

VsOut vs_main(VsIn i)
{
    float span = max(i.life.y - i.life.x, 0.0001);
    float age = saturate((ParticleTime - i.life.x) / span);
    float percent = age * 100.0;
#if defined(USE_SIZE_GRADIENT)
    float size = sizeAt(percent);
#else
    float size = HvSize;
#endif
    float2 offset = i.corner.xy - 0.5;
#if defined(USE_ROTATION)
    float c = cos(HvRotation);
    float s = sin(HvRotation);
    offset = float2(c * offset.x - s * offset.y, s * offset.x + c * offset.y);
#endif
    // The camera's right and up axes in the world are the view's first two
    // columns.
    float3 right = float3(View._11, View._21, View._31);
    float3 up = float3(View._12, View._22, View._32);
    float3 world = i.position + (right * offset.x + up * offset.y) * size;

    VsOut o;
    o.position = mul(float4(world, 1.0), ViewProj);
    o.uv = i.corner.xy;
#if defined(USE_COLOR_GRADIENT)
    o.colour = colourAt(percent);
#else
    o.colour = HvColor;
    o.colour.a *= 1.0 - age * age;
#endif
    return o;
}

float4 ps_main(VsOut i) : COLOR
{
    float4 image = tex2D(ClipImage, i.uv);
    float4 colour = i.colour;
#if defined(USE_TEX_COLOR)
    colour.rgb *= image.rgb;
#endif
    colour.a *= image.a;
#if defined(USE_BLEND_ADD) || defined(USE_BLEND_SUB)
    // Added or subtracted light is weighted by coverage.
    colour.rgb *= colour.a;
#endif
    return colour;
}
