// The engine's particle emitter (see IKeFxEmitter.h): particles of a shared
// or private pool in a list oldest first, births spread over the frame along
// the emitter's motion, and a simulation loop specialised for each
// combination of the forces in use.
#pragma once

#include "particles/IKeFxEmitter.h"
#include "particles/KeFloat4.h"
#include "particles/KeParticlePool.h"
#include "particles/KeParticleRandom.h"

#include <memory>
#include <vector>

class KeCurlNoise;

// Every value a setter stores, in one record (the scene and script layers and
// the tests read them back).
struct SKeFxEmitterSettings
{
    float birthRate = 0.f;
    irr::core::vector3df generatorSize;
    uint32_t particleLimit = 0; // 0: unlimited
    float weight = 0.f, weightSpread = 0.f;
    float particleSize = 0.f, particleSizeSpread = 0.f;
    float resistance = 0.f, resistanceSpread = 0.f;
    float lifeTime = 1.0f, lifeTimeSpread = 0.1f;
    irr::core::vector3df velocity;
    float explosion = 0.f;
    float vibration = 0.f, vibrationSpread = 0.f;
    irr::core::vector3df gravity;
    irr::core::vector3df centerPosition; // kept, not simulated
    float threshold = 0.f;               // kept, not simulated
    float parentMotion = 0.f;
    float positionBlur = 0.f; // kept, not simulated
    float randomVelocity = 0.f;
    float curlNoisePower = 0.f;
    float curlNoiseFrequency = 0.f;
    irr::core::vector3df eyePosition;
    bool sorting = false;
    uint32_t nozzleType = 0;
};

class CKeFxEmitter : public IKeFxEmitter
{
public:
    // `capacity` sizes a private pool (0: the default); `shared` uses the
    // process-wide pool instead. `curlNoise` is the engine's field, read when
    // curl noise is on (null: no curl noise).
    static CKeFxEmitter* create(bool shared, uint32_t capacity, const KeCurlNoise* curlNoise);
    ~CKeFxEmitter() override;

    void setBirthRate(float perSecond) override;
    void setGeneratorSize(float x, float y, float z) override;
    void setParticleLimit(uint32_t limit) override;
    void setWeight(float value, float spread) override;
    void setParticleSize(float value, float spread) override;
    void setResistance(float value, float spread) override;
    void setLifeTime(float seconds, float spread) override;
    void setVelocity(float x, float y, float z) override;
    void setExplosion(float value) override;
    void setVibration(float value, float spread) override;
    void setGravity(float x, float y, float z) override;
    void setCenterPosition(float x, float y, float z) override;
    void setThreshold(float value) override;
    void setParentMotion(float value) override;
    void setPositionBlur(float value) override;
    void setRandomVelocity(float value) override;
    void setCurlNoisePower(float value) override;
    void setCurlNoiseFrequency(float value) override;
    void setTransform(const irr::core::matrix4& world) override;
    void setEyePosition(float x, float y, float z) override;
    void setSorting(bool on) override;
    void setNozzleType(uint32_t type) override;
    void setNozzleMesh(irr::scene::IMesh* mesh) override;
    void setParentEmitter(IKeFxEmitter* parent) override;
    uint32_t getLiveCount() const override { return liveCount_; }
    void reset() override;
    void resetEmittedCount() override { emittedCount_ = 0; }

    void update(uint32_t nowMs) override;
    uint32_t copyParticles(float* out, uint32_t maxCount) const override;

    // Replaces every particle by one still particle per vertex of the mesh,
    // placed by the emitter transform and living until the next call: the
    // points of a mesh shown as sprites. Returns how many were placed.
    uint32_t placeAtMeshPoints(irr::scene::IMesh* mesh, uint32_t nowMs);

    // The next update only takes the time and the position again, as the
    // first one does: an emitter shown after a pause neither births the
    // pause's particles nor takes the jump for motion.
    void restartClock() { started_ = false; }

    const SKeFxEmitterSettings& getSettings() const { return settings_; }
    uint32_t getEmittedCount() const { return emittedCount_; }
    bool usesSharedPool() const { return shared_; }
    const KeParticlePool& getPool() const { return *pool_; }
    // Live particles, oldest first (null-terminated through `next`).
    const SKeParticle* getFirstParticle() const { return head_; }
    // Particles that died in the last update; they go back to the pool at the
    // start of the next one.
    uint32_t getDeadCount() const { return deadCount_; }
    // The emitter velocity in units per second, as parent motion sees it.
    irr::core::vector3df getEmitterVelocity() const { return emitterVelocity_; }

private:
    CKeFxEmitter(std::shared_ptr<KeParticlePool> pool, bool shared, const KeCurlNoise* curlNoise);

    struct SBirthSource
    {
        KeFloat4 point;     // local (or world, for parent nozzles) position
        KeFloat4 direction; // explosion direction, not normalised
        bool world = false; // a parent particle: already in world space
    };

    void releaseDead();
    void trackMotion(uint32_t nowMs);
    uint32_t birthCount(uint32_t dtMs);
    void birth(float nowSeconds, uint32_t dtMs);
    bool nozzleSource(KeParticleRandom& random, SBirthSource& out);
    bool meshVertexSource(SBirthSource& out);
    bool meshSurfaceSource(KeParticleRandom& random, SBirthSource& out);
    bool parentSource(SBirthSource& out);
    bool parentDeathSource(SBirthSource& out);
    void append(SKeParticle* p);
    void simulate(float nowSeconds, float dtSeconds);
    template <bool Jitter, bool Curl, bool Drag, bool Gravity, bool Sort>
    void simulateLoop(float nowSeconds, float dtSeconds);
    void sortBackToFront();

    SKeFxEmitterSettings settings_;
    std::shared_ptr<KeParticlePool> pool_;
    bool shared_ = false;
    const KeCurlNoise* curlNoise_ = nullptr;

    irr::core::matrix4 transform_;
    irr::core::matrix4 previousTransform_;
    KeFloat4 motion_;         // emitter velocity x parent motion
    KeFloat4 previousMotion_; // the same, last frame
    // The fraction of a particle left over; a double, so that a thousand
    // frames of fractions still add up to the birth rate times the time.
    double carry_ = 0.0;

    bool started_ = false;
    uint32_t lastNowMs_ = 0;
    uint32_t lastVelocityMs_ = 0;
    irr::core::vector3df lastPosition_;
    irr::core::vector3df emitterVelocity_;

    irr::scene::IMesh* mesh_ = nullptr; // one reference held
    uint32_t meshBuffer_ = 0, meshVertex_ = 0;
    CKeFxEmitter* parent_ = nullptr; // one reference held
    uint32_t parentCursor_ = 0;
    const SKeParticle* parentCursorParticle_ = nullptr;
    uint32_t parentDeathCursor_ = 0;
    uint32_t parentSerial_ = 0; // the parent's update count when last looked at
    uint32_t updateSerial_ = 0;
    SKeParticle* simulateUntil_ = nullptr; // first particle born this update

    SKeParticle* head_ = nullptr; // oldest
    SKeParticle* tail_ = nullptr; // newest
    SKeParticle* deadHead_ = nullptr;
    SKeParticle* deadTail_ = nullptr;
    uint32_t deadCount_ = 0;
    uint32_t liveCount_ = 0;
    uint32_t emittedCount_ = 0;

    struct SSortEntry
    {
        float key;
        SKeParticle* particle;
    };
    std::vector<SSortEntry> sortKeys_, sortScratch_;
};
