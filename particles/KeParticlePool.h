// Fixed-size particle records in one 64-byte-aligned array with a free list:
// birth and death only move links, nothing is allocated after creation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// One particle: a cache line. Position and velocity come first so the SIMD
// loads are aligned; w of the position is 1.
struct alignas(64) SKeParticle
{
    float position[4];
    float velocity[4];
    SKeParticle* next;
    float birthTime; // seconds
    float deathTime; // seconds
    float sortKey;   // squared distance to the eye
};
static_assert(sizeof(SKeParticle) == 64);

class KeParticlePool
{
public:
    // Capacity of the pool all shared-pool emitters use.
    static constexpr uint32_t kSharedCapacity = 0x40000;
    // Capacity of a private pool created with a capacity of 0.
    static constexpr uint32_t kDefaultCapacity = 0x10000;

    // A private pool; 0 takes the default capacity. Null when the memory
    // cannot be had.
    static std::shared_ptr<KeParticlePool> create(uint32_t capacity);
    // The process-wide shared pool, made on first use and freed with its last
    // user.
    static std::shared_ptr<KeParticlePool> shared();

    explicit KeParticlePool(uint32_t capacity);
    KeParticlePool(const KeParticlePool&) = delete;
    KeParticlePool& operator=(const KeParticlePool&) = delete;

    uint32_t capacity() const { return capacity_; }
    uint32_t freeCount() const { return freeCount_; }
    bool isValid() const { return particles_ != nullptr; }

    // Null when the pool is exhausted.
    SKeParticle* take()
    {
        SKeParticle* p = free_;
        if (!p)
            return nullptr;
        free_ = p->next;
        p->next = nullptr;
        --freeCount_;
        return p;
    }
    // Returns a null-terminated chain of `count` particles.
    void giveBack(SKeParticle* first, SKeParticle* last, uint32_t count)
    {
        if (!first)
            return;
        last->next = free_;
        free_ = first;
        freeCount_ += count;
    }

private:
    struct Release
    {
        void operator()(SKeParticle* p) const;
    };
    std::unique_ptr<SKeParticle, Release> particles_;
    SKeParticle* free_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t freeCount_ = 0;
};
