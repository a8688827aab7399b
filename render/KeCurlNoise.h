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
// Up to this side the sampler keeps a float copy of the table (32 MiB at most).
constexpr int KE_CURL_NOISE_WIDE_SIDE = 128;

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
#if defined(__SSE2__)
        // The three axes split at once; a coordinate beyond the int range
        // (or NaN) takes the scalar road to the origin.
        const __m128 v = _mm_setr_ps(p.X, p.Y, p.Z, 0.f);
        const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.f), v);
        if (_mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(1.0e9f))) != 0xF)
            return sampleOutside(p);
        __m128i whole = _mm_cvttps_epi32(v);
        __m128 wholeF = _mm_cvtepi32_ps(whole);
        // Truncation rounds negative values up: one step back where it did.
        const __m128 above = _mm_cmpgt_ps(wholeF, v);
        whole = _mm_add_epi32(whole, _mm_castps_si128(above));
        wholeF = _mm_sub_ps(wholeF, _mm_and_ps(above, _mm_set1_ps(1.f)));
        const __m128 fraction = _mm_sub_ps(v, wholeF);
        int i0 = _mm_cvtsi128_si32(whole);
        int j0 = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 0x55));
        int k0 = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 0xAA));
        const __m128 tx = _mm_shuffle_ps(fraction, fraction, 0x00);
        const __m128 ty = _mm_shuffle_ps(fraction, fraction, 0x55);
        const __m128 tz = _mm_shuffle_ps(fraction, fraction, 0xAA);
        int i1, j1, k1;
        wrap(i0, i1);
        wrap(j0, j1);
        wrap(k0, k1);
        const int row0 = j0 * side_, row1 = j1 * side_;
        const int slice0 = k0 * sideSquared_, slice1 = k1 * sideSquared_;
        if (!wide_.empty())
        {
            // Corners as floats already: eight aligned loads, no conversion.
            const SKeCurlVoxel* t = wide_.data();
            const auto at = [t](int voxel) { return _mm_load_ps(t[voxel].v); };
            const __m128 y0 = mix(mix(at(i0 + row0 + slice0), at(i1 + row0 + slice0), tx),
                                  mix(at(i0 + row1 + slice0), at(i1 + row1 + slice0), tx), ty);
            const __m128 y1 = mix(mix(at(i0 + row0 + slice1), at(i1 + row0 + slice1), tx),
                                  mix(at(i0 + row1 + slice1), at(i1 + row1 + slice1), tx), ty);
            return store(mix(y0, y1, tz));
        }
        // Each corner as one 32-bit load (its three bytes and one more, which
        // the padding after the table keeps inside it), widened to four floats.
        const __m128i near = _mm_setr_epi32(word(i0 + row0 + slice0), word(i1 + row0 + slice0),
                                            word(i0 + row1 + slice0), word(i1 + row1 + slice0));
        const __m128i far = _mm_setr_epi32(word(i0 + row0 + slice1), word(i1 + row0 + slice1),
                                           word(i0 + row1 + slice1), word(i1 + row1 + slice1));
        __m128 c[8];
        widen(near, c);
        widen(far, c + 4);
        const __m128 y0 = mix(mix(c[0], c[1], tx), mix(c[2], c[3], tx), ty);
        const __m128 y1 = mix(mix(c[4], c[5], tx), mix(c[6], c[7], tx), ty);
        return store(mix(y0, y1, tz));
#else
        return sampleOutside(p);
#endif
    }

private:
    // The widest load reaches this far past the last voxel.
    static constexpr size_t kPadding = 8;

    void adopt(std::vector<int8_t> data, int side);

    // Plain trilinear sampling, one corner at a time.
    irr::core::vector3df sampleOutside(const irr::core::vector3df& p) const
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
    }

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

    static __m128 mix(__m128 a, __m128 b, __m128 t)
    {
        return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
    }

    static irr::core::vector3df store(__m128 v)
    {
        alignas(16) float out[4];
        _mm_store_ps(out, v);
        return {out[0], out[1], out[2]};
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

    // The empty table: side 1 over three zero bytes (and padding), so a
    // sample before the table is built reads zero instead of dividing by a
    // zero side.
    static constexpr int8_t kEmpty[3 + kPadding] = {};

    // The table and kPadding bytes after it.
    std::vector<int8_t> storage_;
    // The same table as four floats per voxel, for fields small enough
    // (KE_CURL_NOISE_WIDE_SIDE) that 16 bytes a voxel is worth the speed.
    struct alignas(16) SKeCurlVoxel
    {
        float v[4];
    };
    std::vector<SKeCurlVoxel> wide_;
    const int8_t* data_ = kEmpty;
    int side_ = 1;
    int sideSquared_ = 1;
    // side - 1 when the side is a power of two (a cheaper wrap), else -1.
    int mask_ = 0;
};
