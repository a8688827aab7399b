// Temporal antialiasing: the current frame (layer 0) mixed with the history
// of earlier frames (layer 1) as current * Blend + history * (1 - Blend).
// With sub-pixel jitter the history becomes the average of several sample
// positions per pixel.
//
// USE_REPROJ_CAMERA reads the history where this pixel was in the previous
// frame, found from the view depth in layer 2 ("DepthRTT": view-space z)
// and the camera's motion. USE_VELOCITY_BUFFER reads it at the motion of
// the velocity target in layer 2 (red, green: how far the surface moved
// since the previous frame, in texture coordinates). With USE_VLIMIT a pixel
// that moved more than VLimit pixels takes the current frame alone, as the
// history there shows something else. A history position outside the image
// also takes the current frame alone.
// [KEST_BEGIN]
// title Temporal antialias blend
// float Blend : 1 : pixel
// float VLimit : 1000 : pixel
// float2 TexelSize : 0, 0 : pixel
//KEST_PP:D:REPROJ_CAMERA:// float4x4 CameraProjection : 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1 : pixel
//KEST_PP:D:REPROJ_CAMERA:// float4x4 ViewToPrevClip : 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1 : pixel
// [KEST_END]

// One register each: constants are set by register.
float4 Blend;
float4 VLimit;
float4 TexelSize;
#ifdef USE_REPROJ_CAMERA
// Set by the engine from the camera of the frame, as the full-screen pass
// itself draws with identity transforms: the projection, and the inverse
// view times the previous frame's view and projection.
float4x4 CameraProjection;
float4x4 ViewToPrevClip;
#endif
sampler2D CurrentTex : register(s0);
sampler2D HistoryTex : register(s1);
#if defined(USE_REPROJ_CAMERA) || defined(USE_VELOCITY_BUFFER)
sampler2D MotionTex : register(s2);
#endif

float4 vs_main(float4 position : POSITION) : POSITION
{
    return position;
}

float4 ps_main(float4 vpos : VPOS) : COLOR
{
    float2 uv = (vpos.xy + 0.5) * TexelSize.xy;
    float4 current = tex2Dlod(CurrentTex, float4(uv, 0.0, 0.0));
    float blend = Blend.x;
    float2 historyUv = uv;
#if defined(USE_REPROJ_CAMERA)
    // The view-space position from the depth, then the previous frame's
    // clip position of that point. Direct3D's texture v runs down, clip y up.
    float depth = tex2Dlod(MotionTex, float4(uv, 0.0, 0.0)).r;
    float2 ndc = float2(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0);
    float3 viewPosition = float3(ndc.x * depth / CameraProjection[0][0],
                               ndc.y * depth / CameraProjection[1][1], depth);
    float4 previous = mul(float4(viewPosition, 1.0), ViewToPrevClip);
    if (previous.w <= 1e-6)
        blend = 1.0;
    previous.xy /= max(previous.w, 1e-6);
    historyUv = float2(previous.x * 0.5 + 0.5, 0.5 - previous.y * 0.5);
#elif defined(USE_VELOCITY_BUFFER)
    historyUv = uv - tex2Dlod(MotionTex, float4(uv, 0.0, 0.0)).rg;
#endif
#ifdef USE_VLIMIT
    float2 movedPixels = (uv - historyUv) / TexelSize.xy;
    if (length(movedPixels) > VLimit.x)
        blend = 1.0;
#endif
    if (any(historyUv < 0.0) || any(historyUv > 1.0))
        blend = 1.0;
    float4 history = tex2Dlod(HistoryTex, float4(historyUv, 0.0, 0.0));
    return lerp(history, current, blend);
}
