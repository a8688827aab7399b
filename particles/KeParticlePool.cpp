/*
 * Builds the fixed particle array and threads it into the free list that take and giveBack then
 * pop and push. create wraps the constructor and turns a failed allocation into null. shared hands
 * out one pool through a weak pointer, so the emitters' own pointers keep it alive.
 */
#include "particles/KeParticlePool.h"

#include "core/KeLog.h"

#include <cstdlib>
#include <new>

void KeParticlePool::Release::operator()(SKeParticle* p) const
{
    std::free(p);
}

KeParticlePool::KeParticlePool(uint32_t capacity)
{
    const size_t bytes = size_t(capacity) * sizeof(SKeParticle);
    // aligned_alloc wants a size that is a multiple of the alignment, which 64-byte records give
    // for any capacity.
    particles_.reset(static_cast<SKeParticle*>(std::aligned_alloc(alignof(SKeParticle), bytes)));
    if (!particles_ || capacity == 0)
        return;
    SKeParticle* all = particles_.get();
    for (uint32_t i = 0; i < capacity; ++i)
    {
        new (&all[i]) SKeParticle{};
        // Links slots in address order: capacity 3 gives 0, 1, 2, null.
        all[i].next = i + 1 < capacity ? &all[i + 1] : nullptr;
    }
    free_ = all;
    capacity_ = capacity;
    freeCount_ = capacity;
}

std::shared_ptr<KeParticlePool> KeParticlePool::create(uint32_t capacity)
{
    auto pool = std::make_shared<KeParticlePool>(capacity ? capacity : kDefaultCapacity);
    if (!pool->isValid())
    {
        keLogError("CKeFxEmitter: failed to allocate a ParticleBuffer of %u particles",
                   capacity ? capacity : kDefaultCapacity);
        return nullptr;
    }
    return pool;
}

std::shared_ptr<KeParticlePool> KeParticlePool::shared()
{
    // Mutable static on purpose: the shared pool is one per process and lives
    // exactly as long as some emitter holds it, whichever engine made them.
    static std::weak_ptr<KeParticlePool> current;
    if (auto pool = current.lock())
        return pool;
    keLog(KE_LOG_INFO, "CKeFxEmitter: Allocate Shared ParticleBuffer");
    auto pool = create(kSharedCapacity);
    // A failed creation stores an empty pointer here, so the next call tries again.
    current = pool;
    return pool;
}
