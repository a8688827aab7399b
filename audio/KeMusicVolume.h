// Music volume as an integer percentage 0–100 and the output's level in
// hundredths of a decibel, 0 (full) down to -10000 (silent), converted with
// the engine's fast logarithm and power approximations so that a volume read
// back is the value scripts have always seen.
#pragma once

constexpr int KE_MUSIC_LEVEL_SILENT = -10000;

// 2000 × log10(volume / 100), limited to [-10000, 0]. A volume of 0 or below
// is silence.
int keMusicVolumeToLevel(int volume);

// 100 × 10^(level / 2000), truncated.
int keMusicLevelToVolume(int level);

// The linear gain of a level; exactly 0 for silence.
float keMusicLevelGain(int level);
