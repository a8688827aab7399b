// The curl-noise field the particle emitters push particles along: N x N x N
// signed 8-bit vectors, the curl of a three-channel noise potential, built
// once at start-up (or read back from its cache file) and only read after.
//
// Voxel (x, y, z) lies at byte 3 * (x + y*N + z*N*N), its curl's x, y and z
// in two's complement. The cache file "curlNoise3D.cache" holds exactly these
// bytes, nothing else; N follows from its size.
#pragma once

#include <cmath>
#include <cstdint>
#include <irrlicht/vector3d.h>
#include <span>
#include <string>
#include <vector>

// A cube of 8-bit values, x fastest, then y, then z.
struct SKeNoiseVolume
{
    int side = 0;
    std::vector<uint8_t> bytes;
};

// The noise volume the engine builds its curl table from: smooth gradient
// noise that tiles with the given side (a multiple of 16). It stands in for a
// volume image file, so start-up needs no data file for it.
SKeNoiseVolume keMakeNoiseVolume(int side);
// The side of the volume the engine builds its table from at start-up.
constexpr int KE_NOISE_VOLUME_SIDE = 64;

// Ken Perlin's improved gradient noise with the lattice taken modulo period in
// every axis, so it tiles; about -1..1.
float keTiledGradientNoise(float x, float y, float z, int period);

// The largest side a cache file may claim: 3 * 512^3 bytes is 384 MiB, far
// beyond any field worth sampling per particle.
constexpr int KE_CURL_NOISE_MAX_SIDE = 512;

class KeCurlNoise
{
public:
    KeCurlNoise() = default;
    KeCurlNoise(const KeCurlNoise&) = delete;
    KeCurlNoise& operator=(const KeCurlNoise&) = delete;

    // From a cubic 8-bit volume; false (empty table) when it is not one.
    bool buildCurlNoiseFromVolume(const SKeNoiseVolume& volume);
    // A 64^3 field from gradient noise computed on the spot.
    bool buildCurlNoiseProcedural();
    // The cache file through the engine's file layer (loose or archived).
    bool loadCurlNoise(const std::string& file);
    // The same checks over bytes already read.
    bool loadCurlNoiseBytes(std::span<const uint8_t> bytes);
    // Replaces the file whole or not at all, so a run reading it meanwhile
    // never sees half a table.
    bool saveCurlNoise(const std::string& file) const;
    void releaseCurlNoise();

    bool isEmpty() const { return storage_.empty(); }
    int side() const { return side_; }
    // 3 * side^3 bytes; three zero bytes when empty.
    std::span<const int8_t> data() const;

    // Trilinear, wrapping in every axis, not normalised. Every particle asks
    // every frame: no allocation, no check beyond the wrap. The empty table
    // has side 1 and answers zero.
    irr::core::vector3df sampleCurlNoise(const irr::core::vector3df& p) const
    {
        int i0, j0, k0;
        float fx, fy, fz;
        split(p.X, i0, fx);
        split(p.Y, j0, fy);
        split(p.Z, k0, fz);
        int i1, j1, k1;
        wrap(i0, i1);
        wrap(j0, j1);
        wrap(k0, k1);
        const int8_t* base = data_;
        const int row0 = j0 * side_, row1 = j1 * side_;
        const int slice0 = k0 * sideSquared_, slice1 = k1 * sideSquared_;
        const int8_t* v000 = base + 3 * (i0 + row0 + slice0);
        const int8_t* v100 = base + 3 * (i1 + row0 + slice0);
        const int8_t* v010 = base + 3 * (i0 + row1 + slice0);
        const int8_t* v110 = base + 3 * (i1 + row1 + slice0);
        const int8_t* v001 = base + 3 * (i0 + row0 + slice1);
        const int8_t* v101 = base + 3 * (i1 + row0 + slice1);
        const int8_t* v011 = base + 3 * (i0 + row1 + slice1);
        const int8_t* v111 = base + 3 * (i1 + row1 + slice1);
        float out[3];
        for (int c = 0; c < 3; ++c)
        {
            const float x00 = v000[c] + (v100[c] - v000[c]) * fx;
            const float x10 = v010[c] + (v110[c] - v010[c]) * fx;
            const float x01 = v001[c] + (v101[c] - v001[c]) * fx;
            const float x11 = v011[c] + (v111[c] - v011[c]) * fx;
            const float y0 = x00 + (x10 - x00) * fy;
            const float y1 = x01 + (x11 - x01) * fy;
            out[c] = y0 + (y1 - y0) * fz;
        }
        return {out[0], out[1], out[2]};
    }

private:
    void adopt(std::vector<int8_t> data, int side);

    // Floor and fraction. Coordinates beyond the int range (or NaN) would make
    // the conversion undefined; they sample the origin instead.
    static void split(float v, int& whole, float& fraction)
    {
        if (!(std::fabs(v) < 1.0e9f))
        {
            whole = 0;
            fraction = 0.f;
            return;
        }
        whole = static_cast<int>(v);
        if (static_cast<float>(whole) > v)
            --whole;
        fraction = v - static_cast<float>(whole);
    }

    void wrap(int& i, int& next) const
    {
        if (mask_ >= 0)
            i &= mask_;
        else
        {
            i %= side_;
            if (i < 0)
                i += side_;
        }
        next = i + 1 == side_ ? 0 : i + 1;
    }

    // The empty table: side 1 over three zero bytes, so a sample before the
    // table is built reads zero instead of dividing by a zero side.
    static constexpr int8_t kEmpty[3] = {0, 0, 0};

    std::vector<int8_t> storage_;
    const int8_t* data_ = kEmpty;
    int side_ = 1;
    int sideSquared_ = 1;
    // side - 1 when the side is a power of two (a cheaper wrap), else -1.
    int mask_ = 0;
};
