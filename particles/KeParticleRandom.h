// The one random sequence every emitter draws from. Captures must come out
// the same run after run, so it is a plain linear congruential generator with
// a state anyone can seed, never a clock or a device.
#pragma once

#include <cstdint>

// Multiplier and increment of the sequence: state = state * a + c (mod 2^32).
constexpr uint32_t KE_PARTICLE_RANDOM_MULTIPLIER = 214013u;
constexpr uint32_t KE_PARTICLE_RANDOM_INCREMENT = 2531011u;
constexpr uint32_t KE_PARTICLE_RANDOM_MAX = 0x7FFF;
// The state a process starts from.
constexpr uint32_t KE_PARTICLE_RANDOM_START = 1u;

// A copy of the state that loops advance locally and store back once, so the
// per-particle draws stay in a register.
class KeParticleRandom
{
public:
    explicit KeParticleRandom(uint32_t state) : state_(state) {}

    // 0 .. 0x7FFF: the top 15 bits of the low word after one step.
    uint32_t draw()
    {
        state_ = state_ * KE_PARTICLE_RANDOM_MULTIPLIER + KE_PARTICLE_RANDOM_INCREMENT;
        return (state_ >> 16) & KE_PARTICLE_RANDOM_MAX;
    }
    // Uniform in [0, 1].
    float unit() { return static_cast<float>(draw()) * (1.0f / float(KE_PARTICLE_RANDOM_MAX)); }
    // Uniform in [-0.5, 0.5].
    float symmetric() { return unit() - 0.5f; }

    uint32_t state() const { return state_; }

private:
    uint32_t state_;
};

// The process-wide state. Every emitter shares it (birth order across
// emitters is part of what a capture reproduces); a run that wants the same
// particles twice in one process seeds it again.
uint32_t keParticleRandomState();
void keSeedParticleRandom(uint32_t state);

// Borrows the process-wide state for a stretch of draws and writes it back.
class KeParticleRandomScope : public KeParticleRandom
{
public:
    KeParticleRandomScope() : KeParticleRandom(keParticleRandomState()) {}
    ~KeParticleRandomScope() { keSeedParticleRandom(state()); }
    KeParticleRandomScope(const KeParticleRandomScope&) = delete;
    KeParticleRandomScope& operator=(const KeParticleRandomScope&) = delete;
};
