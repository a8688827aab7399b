#include "audio/KeMusicVolume.h"

#include <algorithm>
#include <cmath>

namespace
{

// log2(x) for x = m·2^e, 1 ≤ m < 2, with the quadratic e + (2 − m/3)·m − 5/3,
// exact at the powers of two.
double fastLog2(double x)
{
    int exponent = 0;
    const double half = std::frexp(x, &exponent); // x = half·2^exponent, 0.5 ≤ half < 1
    const double m = half * 2.0;
    const int e = exponent - 1;
    return e + (2.0 - m / 3.0) * m - 5.0 / 3.0;
}

// 2^a as 2^n × (1 + f × (0.75 + 0.25 f)), n = a truncated towards zero.
double fastExp2(double a)
{
    const double n = std::trunc(a);
    const double f = a - n;
    return std::ldexp(1.0 + f * (0.75 + 0.25 * f), int(n));
}

} // namespace

int keMusicVolumeToLevel(int volume)
{
    // The logarithm of zero has no value: no volume is silence.
    if (volume <= 0)
        return KE_MUSIC_LEVEL_SILENT;
    const double level = 2000.0 * fastLog2(volume / 100.0) * 0.30103;
    return int(std::clamp(level, double(KE_MUSIC_LEVEL_SILENT), 0.0));
}

int keMusicLevelToVolume(int level)
{
    const double a = level / 2000.0 * 3.321928;
    return int(100.0 * fastExp2(a));
}

float keMusicLevelGain(int level)
{
    if (level <= KE_MUSIC_LEVEL_SILENT)
        return 0.0f;
    return float(std::pow(10.0, std::min(level, 0) / 2000.0));
}
