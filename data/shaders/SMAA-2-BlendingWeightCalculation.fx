// Morphological antialiasing, pass 2: blending weights for edge pixels.
// For the edge along a pixel's top (and likewise its left) side, search
// along the edge line to both ends of the run it belongs to, look at the
// edges that cross the line at each end, and read from the area texture
// how much of this pixel the revectorised outline covers: each end with a
// crossing edge bends the line half a pixel towards that edge, reaching the
// run's middle at zero, so a staircase becomes straight diagonals.
//
// Output: red, how much this pixel takes from the one above; green, how
// much the one above takes from this pixel; blue and alpha the same across
// the left side.
//
// The area texture holds a 16 x 16 cell for each pair of end codes (0
// none, 1 crossing on the far side of the edge, 3 on this pixel's side, 4
// both), at cell (16 * left code, 16 * right code); inside it texel (d1, d2)
// is the pixel d1 pixels from the run's first end and d2 from its last.
// The search texture turns one filtered read of two edge texels, 3/4 of
// the nearer and 1/4 of the farther, into the pixels by which the run goes
// on (0, 1 or 2, stored halved).
// [KEST_BEGIN]
// title SMAA blending weights
// float2 TexelSize : 0, 0 : pixel
// float SearchSteps : 8 : pixel
// [KEST_END]

float4 TexelSize;
// Two pixels per step, up to the 15 the area texture knows. A constant,
// not a literal: a loop of known length is unrolled, and an unrolled loop
// runs to its end whatever breaks it, on every pixel.
float4 SearchSteps;
sampler2D EdgesTex : register(s0);
sampler2D AreaTex : register(s1);
sampler2D SearchTex : register(s2);

static const float kMaxDistance = 15.0;
static const float kCell = 16.0;
static const float2 kAreaSize = float2(160.0, 560.0);
static const float kSearchColumns = 64.0;

float4 vs_main(float4 position : POSITION) : POSITION
{
    return position;
}

float2 edgesAt(float2 pixel)
{
    return tex2Dlod(EdgesTex, float4((pixel + 0.5) * TexelSize.xy, 0.0, 0.0)).rg;
}

// The edge channel that runs along the line: green along rows, red along columns.
float lineEdge(float2 value, bool vertical)
{
    return vertical ? value.r : value.g;
}

// Pixels from `pixel` to the end of its run in direction `step`.
float searchRun(float2 pixel, float2 step, bool vertical)
{
    float distance = 0.0;
    for (int i = 0; i < int(SearchSteps.x); ++i)
    {
        float2 nearer = pixel + step * (distance + 1.0);
        float2 uv = (nearer + 0.5 + 0.25 * step) * TexelSize.xy;
        float packed = lineEdge(tex2Dlod(EdgesTex, float4(uv, 0.0, 0.0)).rg, vertical);
        float column = floor(packed * (kSearchColumns - 1.0) + 0.5);
        float more = 2.0 * tex2Dlod(SearchTex, float4((column + 0.5) / kSearchColumns, 0.5, 0.0, 0.0)).r;
        more = floor(more + 0.5);
        distance += more;
        if (more < 2.0)
            break;
    }
    return min(distance, kMaxDistance);
}

// The end code of the crossing edges through a line-end boundary: the
// far-side texel counts 1, this side's 3.
float endCode(float2 farSide, float2 nearSide, bool vertical)
{
    // Crossing edges run across the line: red for rows, green for columns.
    float farEdge = vertical ? edgesAt(farSide).g : edgesAt(farSide).r;
    float nearEdge = vertical ? edgesAt(nearSide).g : edgesAt(nearSide).r;
    return floor(farEdge + 0.5) + 3.0 * floor(nearEdge + 0.5);
}

float2 areaOf(float code1, float code2, float d1, float d2)
{
    float2 texel = float2(kCell * code1 + d1, kCell * code2 + d2) + 0.5;
    return tex2Dlod(AreaTex, float4(texel / kAreaSize, 0.0, 0.0)).rg;
}

float4 ps_main(float4 vpos : VPOS) : COLOR
{
    float2 pixel = vpos.xy;
    float2 edges = edgesAt(pixel);
    float4 weights = float4(0.0, 0.0, 0.0, 0.0);

    if (edges.g > 0.5)
    {
        // The edge along the top: the run goes left and right, the pixel
        // across is the one above.
        float d1 = searchRun(pixel, float2(-1.0, 0.0), false);
        float d2 = searchRun(pixel, float2(1.0, 0.0), false);
        float2 first = pixel - float2(d1, 0.0);
        float2 after = pixel + float2(d2 + 1.0, 0.0);
        float code1 = endCode(first - float2(0.0, 1.0), first, false);
        float code2 = endCode(after - float2(0.0, 1.0), after, false);
        weights.rg = areaOf(code1, code2, d1, d2);
    }
    if (edges.r > 0.5)
    {
        // The edge along the left side: the run goes up and down, the pixel
        // across is the one on the left.
        float d1 = searchRun(pixel, float2(0.0, -1.0), true);
        float d2 = searchRun(pixel, float2(0.0, 1.0), true);
        float2 first = pixel - float2(0.0, d1);
        float2 after = pixel + float2(0.0, d2 + 1.0);
        float code1 = endCode(first - float2(1.0, 0.0), first, true);
        float code2 = endCode(after - float2(1.0, 0.0), after, true);
        weights.ba = areaOf(code1, code2, d1, d2);
    }
    return weights;
}
