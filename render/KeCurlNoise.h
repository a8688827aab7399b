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
#include <cstring>
#include <irrlicht/vector3d.h>
#include <span>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        const int row0 = j0 * side_, row1 = j1 * side_;
        const int slice0 = k0 * sideSquared_, slice1 = k1 * sideSquared_;
        const int corners[8] = {i0 + row0 + slice0, i1 + row0 + slice0, i0 + row1 + slice0,
                                i1 + row1 + slice0, i0 + row0 + slice1, i1 + row0 + slice1,
                                i0 + row1 + slice1, i1 + row1 + slice1};
#if defined(__SSE2__)
        // Each corner as one 32-bit load (its three bytes and one more, which
        // the padding byte after the table keeps inside it), widened to four
        // floats; the lerps then run on all components at once.
        const __m128i near =
            _mm_setr_epi32(word(corners[0]), word(corners[1]), word(corners[2]), word(corners[3]));
        const __m128i far =
            _mm_setr_epi32(word(corners[4]), word(corners[5]), word(corners[6]), word(corners[7]));
        __m128 c[8];
        widen(near, c);
        widen(far, c + 4);
        const __m128 tx = _mm_set1_ps(fx), ty = _mm_set1_ps(fy), tz = _mm_set1_ps(fz);
        const auto mix = [](__m128 a, __m128 b, __m128 t)
        { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)); };
        const __m128 y0 = mix(mix(c[0], c[1], tx), mix(c[2], c[3], tx), ty);
        const __m128 y1 = mix(mix(c[4], c[5], tx), mix(c[6], c[7], tx), ty);
        alignas(16) float out[4];
        _mm_store_ps(out, mix(y0, y1, tz));
        return {out[0], out[1], out[2]};
#else
        float out[3];
        for (int n = 0; n < 3; ++n)
        {
            const auto v = [&](int corner)
            { return static_cast<float>(data_[3 * corners[corner] + n]); };
            const float x00 = v(0) + (v(1) - v(0)) * fx;
            const float x10 = v(2) + (v(3) - v(2)) * fx;
            const float x01 = v(4) + (v(5) - v(4)) * fx;
            const float x11 = v(6) + (v(7) - v(6)) * fx;
            const float y0 = x00 + (x10 - x00) * fy;
            const float y1 = x01 + (x11 - x01) * fy;
            out[n] = y0 + (y1 - y0) * fz;
        }
        return {out[0], out[1], out[2]};
#endif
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

#if defined(__SSE2__)
    int32_t word(int voxel) const
    {
        int32_t w;
        std::memcpy(&w, data_ + 3 * voxel, sizeof w);
        return w;
    }

    // Four corners' bytes, each sign-extended to four floats.
    static void widen(__m128i bytes, __m128* out)
    {
        const __m128i low = _mm_unpacklo_epi8(bytes, bytes);
        const __m128i high = _mm_unpackhi_epi8(bytes, bytes);
        out[0] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(low, low), 24));
        out[1] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(low, low), 24));
        out[2] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(high, high), 24));
        out[3] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(high, high), 24));
    }
#endif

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

    // The empty table: side 1 over three zero bytes (and the padding byte),
    // so a sample before the table is built reads zero instead of dividing by
    // a zero side.
    static constexpr int8_t kEmpty[4] = {0, 0, 0, 0};

    // The table and one padding byte after it.
    std::vector<int8_t> storage_;
    const int8_t* data_ = kEmpty;
    int side_ = 1;
    int sideSquared_ = 1;
    // side - 1 when the side is a power of two (a cheaper wrap), else -1.
    int mask_ = 0;
};
