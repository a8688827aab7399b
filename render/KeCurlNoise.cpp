/*
 * Turns a noise volume, noise computed on the spot or raw file bytes into the table the sampler
 * reads. Both builders wrap their source as a potential callable at integer points, curlField
 * differentiates it, and adopt installs the result; loaded bytes are checked for shape and go to
 * adopt directly. Each build or load releases the old table first, so a failure leaves the empty
 * one-voxel field instead of stale data. There is no locking, so none of these may overlap with
 * sampling.
 */
#include "render/KeCurlNoise.h"

#include "core/KeLog.h"
#include "pack/KeFileSystem.h"
#include "shader/KeShaderFiles.h"

#include <algorithm>
#include <array>
#include <limits>

namespace
{

constexpr int kProceduralSide = 64;
// Noise lattice cells are 16 voxels wide.
constexpr float kCellScale = 0.0625f;

// Ken Perlin's reference permutation.
constexpr std::array<uint8_t, 256> kPermutation = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103,
    30,  69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,
    197, 62,  94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174,
    20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231,
    83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143,
    54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196,
    135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124,
    123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,
    182, 189, 28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101,
    155, 167, 43,  172, 9,   129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185,
    112, 104, 218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,
    51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176,
    115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243,
    141, 128, 195, 78,  66,  215, 61,  156, 180};

// The mask wraps sums past 255 back into the table, so hashCorner can add a coordinate to a hash
// without a doubled table.
int permuted(int i)
{
    return kPermutation[static_cast<size_t>(i & 255)];
}

// Unlike %, the result is never negative: -1 with period 4 gives 3. The period must be positive.
int positiveModulo(int value, int period)
{
    const int r = value % period;
    return r < 0 ? r + period : r;
}

// The slope and curvature of this quintic are zero at t = 0 and t = 1, so neighbouring lattice
// cells join without a visible crease.
float fade(float t)
{
    return t * t * t * (t * (t * 6.f - 15.f) + 10.f);
}

float mixLinear(float t, float a, float b)
{
    return a + t * (b - a);
}

// One of the twelve cube-edge gradients (four repeated) dotted with (x, y, z).
float gradient(int hash, float x, float y, float z)
{
    // Only the low four bits count. Hashes 12 to 15 repeat earlier directions: 12 gives y + x, the
    // same as 0, and 14 gives y - x, the same as 1.
    const int h = hash & 15;
    const float u = h < 8 ? x : y;
    const float v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

// The hashes are nested, so the order of the axes matters: (1, 2, 0) and (2, 1, 0) are looked up
// along different paths.
int hashCorner(int x, int y, int z)
{
    return permuted(permuted(permuted(x) + y) + z);
}

// The potential's sample: noise mapped to about 0..128.
float potentialSample(float x, float y, float z)
{
    // The period is 4 cells, or 64 voxels, matching the side of the procedural field. Noise of -1,
    // 0 and 1 comes out as 0, 64 and 128.
    const int period = kProceduralSide / 16;
    return (keTiledGradientNoise(x * kCellScale, y * kCellScale, z * kCellScale, period) * 128.f +
            128.f) *
           0.5f;
}

struct SFloatPotential
{
    float x, y, z;
};

// Three channels come from one noise function by reading it at shifted places; without the shifts
// they would be equal. Doubling the coordinate adds an octave at half strength, and since 2 * (x +
// 64) is 2x + 128, that octave still repeats with the side. The shifts are added after the
// doubling and are the same as in buildCurlNoiseFromVolume.
SFloatPotential floatPotential(float x, float y, float z)
{
    return {potentialSample(x, y, z) + 0.5f * potentialSample(2 * x, 2 * y, 2 * z),
            potentialSample(x + 31, y - 48, z + 13) +
                0.5f * potentialSample(2 * x + 31, 2 * y - 48, 2 * z + 13),
            potentialSample(x - 233, y - 113, z - 185) +
                0.5f * potentialSample(2 * x - 233, 2 * y - 113, 2 * z - 185)};
}

// Components beyond the signed 8-bit range saturate rather than wrap, so a
// steep potential never flips a vector's direction.
int8_t saturate(long value)
{
    return static_cast<int8_t>(std::clamp<long>(value, -128, 127));
}

// The curl by central differences without halving, for a potential given at
// integer points.
template <class Potential> std::vector<int8_t> curlField(int side, const Potential& potential)
{
    // Starting the product from size_t keeps the whole multiplication out of int.
    std::vector<int8_t> data(size_t{3} * side * side * side);
    size_t at = 0;
    for (int z = 0; z < side; ++z)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                // At the borders this asks for coordinates -1 and side, so the potential must
                // accept them and wrap, or the field would show a seam where the sampler wraps.
                const auto yPlus = potential(x, y + 1, z), yMinus = potential(x, y - 1, z);
                const auto zPlus = potential(x, y, z + 1), zMinus = potential(x, y, z - 1);
                const auto xPlus = potential(x + 1, y, z), xMinus = potential(x - 1, y, z);
                // Each component pairs the two channels other than its own. Leaving out the
                // halving makes the stored vector twice the derivative per voxel, and constant
                // offsets in the potential cancel out.
                const auto cx = (yPlus.z - yMinus.z) - (zPlus.y - zMinus.y);
                const auto cy = (zPlus.x - zMinus.x) - (xPlus.z - xMinus.z);
                const auto cz = (xPlus.y - xMinus.y) - (yPlus.x - yMinus.x);
                // Float curls convert toward zero.
                data[at++] = saturate(static_cast<long>(cx));
                data[at++] = saturate(static_cast<long>(cy));
                data[at++] = saturate(static_cast<long>(cz));
            }
    return data;
}

struct SIntPotential
{
    int x, y, z;
};

} // namespace

float keTiledGradientNoise(float x, float y, float z, int period)
{
    // Floor, not truncation, keeps the fractions in 0..1 for negative input: -0.25 lies in cell -1
    // at fraction 0.75. The floored values must fit an int.
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int xi = static_cast<int>(fx), yi = static_cast<int>(fy), zi = static_cast<int>(fz);
    // Both corners of a cell are wrapped separately. With period 4, x = 3.5 lies between corners 3
    // and 0, so the last cell ends on the gradient that the first one starts with.
    const int x0 = positiveModulo(xi, period), x1 = positiveModulo(xi + 1, period);
    const int y0 = positiveModulo(yi, period), y1 = positiveModulo(yi + 1, period);
    const int z0 = positiveModulo(zi, period), z1 = positiveModulo(zi + 1, period);
    x -= fx;
    y -= fy;
    z -= fz;
    const float u = fade(x), v = fade(y), w = fade(z);
    // Each corner's gradient is dotted with the offset from that corner, hence the x - 1, y - 1
    // and z - 1 terms. The eight results are then blended along x, y and z with the faded
    // fractions.
    return mixLinear(w,
                     mixLinear(v,
                               mixLinear(u, gradient(hashCorner(x0, y0, z0), x, y, z),
                                         gradient(hashCorner(x1, y0, z0), x - 1, y, z)),
                               mixLinear(u, gradient(hashCorner(x0, y1, z0), x, y - 1, z),
                                         gradient(hashCorner(x1, y1, z0), x - 1, y - 1, z))),
                     mixLinear(v,
                               mixLinear(u, gradient(hashCorner(x0, y0, z1), x, y, z - 1),
                                         gradient(hashCorner(x1, y0, z1), x - 1, y, z - 1)),
                               mixLinear(u, gradient(hashCorner(x0, y1, z1), x, y - 1, z - 1),
                                         gradient(hashCorner(x1, y1, z1), x - 1, y - 1, z - 1))));
}

SKeNoiseVolume keMakeNoiseVolume(int side)
{
    // A refused side returns the volume with side 0, which buildCurlNoiseFromVolume rejects in
    // turn.
    SKeNoiseVolume volume;
    if (side < 16 || side % 16 != 0 || side > KE_CURL_NOISE_MAX_SIDE)
        return volume;
    volume.side = side;
    volume.bytes.resize(size_t(side) * side * side);
    const int period = side / 16;
    size_t at = 0;
    for (int z = 0; z < side; ++z)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                // Two octaves, 16 and 8 voxels a cell, both tiling with the side.
                const float q[3] = {x * kCellScale, y * kCellScale, z * kCellScale};
                // The second octave covers twice as many cells over the same side, so its period
                // doubles too.
                const float n =
                    keTiledGradientNoise(q[0], q[1], q[2], period) +
                    0.5f * keTiledGradientNoise(2 * q[0], 2 * q[1], 2 * q[2], 2 * period);
                // Dividing by 1.5, the sum of the octave weights, brings the noise back to about
                // -1..1 before it is mapped to 0..1. Zero noise becomes 0.5 and is stored as 128.
                const float value = std::clamp((n / 1.5f) * 0.5f + 0.5f, 0.f, 1.f);
                volume.bytes[at++] = static_cast<uint8_t>(value * 255.f + 0.5f);
            }
    return volume;
}

// The length comes from side_, not from storage_, so the padding bytes are never part of the span.
// The next build, load or release invalidates it.
std::span<const int8_t> KeCurlNoise::data() const
{
    return {data_, size_t{3} * side_ * side_ * side_};
}

void KeCurlNoise::adopt(std::vector<int8_t> data, int side)
{
    // Room for the sampler's widest load past the last voxel.
    data.resize(data.size() + kPadding, 0);
    // The pointer is taken only after the resize and the move, since growing the vector may
    // relocate its buffer.
    storage_ = std::move(data);
    data_ = storage_.data();
    side_ = side;
    sideSquared_ = side * side;
    // Side 64 gives mask 63. Side 48 gives -1 because 48 & 47 is 32, and the sampler then wraps by
    // remainder.
    mask_ = (side & (side - 1)) == 0 ? side - 1 : -1;
    // The sampler prefers wide_ whenever it is not empty, so a copy of another table must not
    // survive here.
    wide_.clear();
    if (side <= KE_CURL_NOISE_WIDE_SIDE)
    {
        wide_.resize(size_t(sideSquared_) * side);
        for (size_t i = 0; i < wide_.size(); ++i)
            wide_[i] = {
                {float(data_[3 * i]), float(data_[3 * i + 1]), float(data_[3 * i + 2]), 0.f}};
    }
}

// Returns to the state of a new object, where sampling still works and yields zero. The side, its
// square and the mask must change together with the pointer, or the sampler would index past
// kEmpty.
void KeCurlNoise::releaseCurlNoise()
{
    storage_.clear();
    storage_.shrink_to_fit();
    wide_.clear();
    wide_.shrink_to_fit();
    data_ = kEmpty;
    side_ = 1;
    sideSquared_ = 1;
    mask_ = 0;
}

bool KeCurlNoise::buildCurlNoiseFromVolume(const SKeNoiseVolume& volume)
{
    releaseCurlNoise();
    const int n = volume.side;
    if (n <= 0 || n > KE_CURL_NOISE_MAX_SIDE ||
        volume.bytes.size() != size_t(n) * size_t(n) * size_t(n))
        return false;
    // Wraps before indexing, because the shifts and the doubled coordinates reach far outside the
    // cube.
    const auto at = [&](int x, int y, int z) -> int
    {
        x = positiveModulo(x, n);
        y = positiveModulo(y, n);
        z = positiveModulo(z, n);
        return volume.bytes[size_t(x) + size_t(y) * n + size_t(z) * n * n];
    };
    // The second octave is halved in integers, so a channel lies in 0..382 (255 + 127). A curl
    // component can therefore reach 764 either way, which is why curlField saturates.
    const auto potential = [&](int x, int y, int z) -> SIntPotential
    {
        return {at(x, y, z) + at(2 * x, 2 * y, 2 * z) / 2,
                at(x + 31, y - 48, z + 13) + at(2 * x + 31, 2 * y - 48, 2 * z + 13) / 2,
                at(x - 233, y - 113, z - 185) + at(2 * x - 233, 2 * y - 113, 2 * z - 185) / 2};
    };
    adopt(curlField(n, potential), n);
    return true;
}

bool KeCurlNoise::buildCurlNoiseProcedural()
{
    releaseCurlNoise();
    const auto potential = [](int x, int y, int z)
    { return floatPotential(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)); };
    adopt(curlField(kProceduralSide, potential), kProceduralSide);
    return true;
}

bool KeCurlNoise::loadCurlNoiseBytes(std::span<const uint8_t> bytes)
{
    releaseCurlNoise();
    const size_t size = bytes.size();
    if (size % 3 != 0)
    {
        keLog(KE_LOG_ERROR, "CurlNoise3D file not multiple of 3 bytes");
        return false;
    }
    const size_t voxels = size / 3;
    // Rounding the cube root only proposes a side; the exact integer product below decides. 786432
    // bytes are 262144 voxels, giving 64. Empty input passes the multiple-of-3 test and is caught
    // here as n == 0.
    const int n = static_cast<int>(std::cbrt(static_cast<double>(voxels)) + 0.5);
    if (size_t(n) * size_t(n) * size_t(n) != voxels || n == 0)
    {
        keLog(KE_LOG_ERROR, "CurlNoise3D file not have W = H = D (sz=%d)", n);
        return false;
    }
    if (n > KE_CURL_NOISE_MAX_SIDE)
    {
        keLog(KE_LOG_ERROR, "CurlNoise3D file too large (sz=%d)", n);
        return false;
    }
    std::vector<int8_t> data;
    data.reserve(size + 1);
    data.resize(size);
    // Copies the bit patterns unchanged, so a byte of 255 becomes -1.
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<uint8_t*>(data.data()));
    adopt(std::move(data), n);
    return true;
}

bool KeCurlNoise::loadCurlNoise(const std::string& file)
{
    releaseCurlNoise();
    const auto stream = keFileOpen(file);
    if (!stream)
    {
        keLog(KE_LOG_ERROR, "failed to open CurlNoise3D file");
        return false;
    }
    // The size is signed, so a negative value must be refused before it is cast to size_t for the
    // buffer.
    const int64_t size = stream->size();
    // Sizes are checked before anything of that size is allocated.
    if (size < 0 || size % 3 != 0)
    {
        keLog(KE_LOG_ERROR, "CurlNoise3D file not multiple of 3 bytes");
        return false;
    }
    constexpr int64_t kMaxBytes =
        int64_t{3} * KE_CURL_NOISE_MAX_SIDE * KE_CURL_NOISE_MAX_SIDE * KE_CURL_NOISE_MAX_SIDE;
    if (size > kMaxBytes)
    {
        const int n = static_cast<int>(std::cbrt(static_cast<double>(size / 3)) + 0.5);
        keLog(KE_LOG_ERROR, "CurlNoise3D file too large (sz=%d)", n);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // A short read counts as failure, as the rest of the buffer would be zeros that pass for real
    // vectors.
    if (stream->read(bytes.data(), bytes.size()) != bytes.size())
    {
        keLog(KE_LOG_ERROR, "failed to read CurlNoise3D file");
        return false;
    }
    return loadCurlNoiseBytes(bytes);
}

// Writes data() without the padding, so the file size stays three times a cube and loads back. An
// empty table writes three zero bytes, which load as a field of side 1.
bool KeCurlNoise::saveCurlNoise(const std::string& file) const
{
    const auto table = data();
    return keShaderFileReplace(file, {reinterpret_cast<const uint8_t*>(table.data()),
                                      table.size()}) == EKeFileWrite::Written;
}
