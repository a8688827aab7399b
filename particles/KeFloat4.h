// Four floats processed at once: SSE2 where the compiler offers it (always on
// x86-64), plain floats elsewhere. The particle loops are written against
// this type only, so both paths run the same arithmetic in the same order.
#pragma once

#include <cmath>
#if defined(__SSE2__) && !defined(KEST_PARTICLES_SCALAR)
#include <emmintrin.h>
#define KEST_PARTICLES_SSE 1
#endif

struct alignas(16) KeFloat4
{
#if defined(KEST_PARTICLES_SSE)
    __m128 v;

    KeFloat4() : v(_mm_setzero_ps()) {}
    explicit KeFloat4(__m128 value) : v(value) {}
    KeFloat4(float x, float y, float z, float w) : v(_mm_setr_ps(x, y, z, w)) {}
    static KeFloat4 splat(float s)
    {
        return KeFloat4(_mm_set1_ps(s));
    }
    static KeFloat4 load(const float* aligned)
    {
        return KeFloat4(_mm_load_ps(aligned));
    }
    void store(float* aligned) const
    {
        _mm_store_ps(aligned, v);
    }

    friend KeFloat4 operator+(KeFloat4 a, KeFloat4 b)
    {
        return KeFloat4(_mm_add_ps(a.v, b.v));
    }
    friend KeFloat4 operator-(KeFloat4 a, KeFloat4 b)
    {
        return KeFloat4(_mm_sub_ps(a.v, b.v));
    }
    friend KeFloat4 operator*(KeFloat4 a, KeFloat4 b)
    {
        return KeFloat4(_mm_mul_ps(a.v, b.v));
    }

    // x*x + y*y + z*z (w ignored), in every lane.
    KeFloat4 dot3Splat() const
    {
        const __m128 sq = _mm_mul_ps(v, v);
        const __m128 y = _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 z = _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 x = _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(0, 0, 0, 0));
        return KeFloat4(_mm_add_ps(_mm_add_ps(x, y), z));
    }
    float x() const
    {
        return _mm_cvtss_f32(v);
    }

    // Unit length in x, y, z from the reciprocal square root estimate and one
    // Newton step (about 22 bits). A zero (or denormal) vector stays zero: the
    // estimate of 1/0 is infinity, and 0 * infinity would give NaN.
    KeFloat4 normalised3() const
    {
        const __m128 len2 = dot3Splat().v;
        const __m128 estimate = _mm_rsqrt_ps(len2);
        const __m128 half = _mm_set1_ps(0.5f), three = _mm_set1_ps(3.0f);
        const __m128 refined =
            _mm_mul_ps(_mm_mul_ps(half, estimate),
                       _mm_sub_ps(three, _mm_mul_ps(len2, _mm_mul_ps(estimate, estimate))));
        const __m128 usable = _mm_cmpgt_ps(len2, _mm_set1_ps(1.0e-30f));
        return KeFloat4(_mm_and_ps(_mm_mul_ps(v, refined), usable));
    }
#else
    float v[4];

    KeFloat4() : v{0.f, 0.f, 0.f, 0.f} {}
    KeFloat4(float x, float y, float z, float w) : v{x, y, z, w} {}
    static KeFloat4 splat(float s)
    {
        return {s, s, s, s};
    }
    static KeFloat4 load(const float* aligned)
    {
        return {aligned[0], aligned[1], aligned[2], aligned[3]};
    }
    void store(float* aligned) const
    {
        for (int i = 0; i < 4; ++i)
            aligned[i] = v[i];
    }

    friend KeFloat4 operator+(KeFloat4 a, KeFloat4 b)
    {
        return {a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]};
    }
    friend KeFloat4 operator-(KeFloat4 a, KeFloat4 b)
    {
        return {a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]};
    }
    friend KeFloat4 operator*(KeFloat4 a, KeFloat4 b)
    {
        return {a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]};
    }

    KeFloat4 dot3Splat() const
    {
        return splat(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }
    float x() const
    {
        return v[0];
    }

    KeFloat4 normalised3() const
    {
        const float len2 = dot3Splat().x();
        if (!(len2 > 1.0e-30f))
            return {};
        const float inv = 1.0f / std::sqrt(len2);
        return *this * splat(inv);
    }
#endif
    KeFloat4& operator+=(KeFloat4 o)
    {
        return *this = *this + o;
    }
    KeFloat4& operator-=(KeFloat4 o)
    {
        return *this = *this - o;
    }
};
