#include "particles/KeParticleRandom.h"

namespace
{
// Mutable static on purpose: the sequence is one per process by design (see
// the header), and emitters below the engine object draw from it.
uint32_t gState = KE_PARTICLE_RANDOM_START;
} // namespace

uint32_t keParticleRandomState()
{
    return gState;
}

void keSeedParticleRandom(uint32_t state)
{
    gState = state;
}
