// A flat red surface placed by the engine's world-view-projection.
// [KEST_BEGIN]
// title Placed
// float4x4 WorldViewProjection : WorldViewProjection : vertex
// [KEST_END]

float4x4 WorldViewProjection;

float4 vs_main(float4 position : POSITION) : POSITION
{
    return mul(position, WorldViewProjection);
}

float4 ps_main() : COLOR
{
    return float4(1, 0, 0, 1);
}
