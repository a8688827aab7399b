/*
 * Births, moves, retires and sorts the particles of one emitter, all taken from a pool that
 * several emitters may share. An update first returns the previous update's dead to the pool, then
 * measures the emitter's motion, appends newborns to the end of the live list, steps the particles
 * that were there before, and sorts if asked. The dead sit in a second list and stay readable
 * until the next update, so that a child emitter can birth from them. The first update only
 * records the starting time and transform.
 */
#include "particles/CKeFxEmitter.h"

#include "core/KeLog.h"
#include "particles/KeParticleRandom.h"
#include "render/KeCurlNoise.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <irrlicht/IMesh.h>
#include <irrlicht/IMeshBuffer.h>

using irr::core::matrix4;
using irr::core::vector3df;

namespace
{
// The emitter velocity is measured over at least this long, so a frame step
// of a millisecond or two does not turn position noise into speed.
constexpr uint32_t kVelocityWindowMs = 11;
// Scales of the per-frame jitter and of the curl-noise displacement.
constexpr float kJitterScale = 0.05f;
constexpr float kCurlScale = 0.04f;
// Child-on-death births per parent death at a birth rate of 30.
constexpr float kDeathBirthRateUnit = 30.f;

bool isFinite(float v)
{
    return std::isfinite(v);
}

// Setters are fed by scripts and scene tracks: a NaN or infinity would spread
// through every particle it touches, so it is refused and the old value kept.
bool acceptable(const char* what, std::initializer_list<float> values)
{
    // The first bad value rejects the whole set, so a setter with a value and a spread never
    // stores just one of them.
    for (float v : values)
        if (!isFinite(v))
        {
            keLog(KE_LOG_WARN, "CKeFxEmitter: ignored a value that is not a number for %s", what);
            return false;
        }
    return true;
}

// The w component separates places from directions: 1 for a position, 0 for a velocity, so
// position + velocity * dt keeps w at 1.
KeFloat4 point(const vector3df& v, float w)
{
    return {v.X, v.Y, v.Z, w};
}

vector3df toVector(const KeFloat4& v)
{
    alignas(16) float f[4];
    v.store(f);
    return {f[0], f[1], f[2]};
}

KeFloat4 transformed(const matrix4& m, const KeFloat4& p)
{
    vector3df v = toVector(p);
    m.transformVect(v);
    return point(v, 1.f);
}

KeFloat4 rotated(const matrix4& m, const KeFloat4& d)
{
    vector3df v = toVector(d);
    m.rotateVect(v);
    return point(v, 0.f);
}

// Takes three draws in x, y, z order. Adding, dropping or reordering draws shifts the rest of the
// random sequence.
KeFloat4 symmetric3(KeParticleRandom& random)
{
    const float x = random.symmetric();
    const float y = random.symmetric();
    const float z = random.symmetric();
    return {x, y, z, 0.f};
}

} // namespace

// The capacity matters only for a private pool. Returns null when there is no pool. The curl-noise
// field is kept as a plain pointer and not freed by the emitter, so it must outlive it.
CKeFxEmitter* CKeFxEmitter::create(bool shared, uint32_t capacity, const KeCurlNoise* curlNoise)
{
    std::shared_ptr<KeParticlePool> pool =
        shared ? KeParticlePool::shared() : KeParticlePool::create(capacity);
    if (!pool)
        return nullptr;
    return new CKeFxEmitter(std::move(pool), shared, curlNoise);
}

CKeFxEmitter::CKeFxEmitter(std::shared_ptr<KeParticlePool> pool, bool shared,
                           const KeCurlNoise* curlNoise)
    : pool_(std::move(pool)), shared_(shared), curlNoise_(curlNoise)
{
}

// Both lists go back by hand, because the pool may outlive this emitter when others share it.
// Clearing the mesh and the parent drops the references taken in their setters.
CKeFxEmitter::~CKeFxEmitter()
{
    reset();
    releaseDead();
    setNozzleMesh(nullptr);
    setParentEmitter(nullptr);
}

void CKeFxEmitter::setBirthRate(float perSecond)
{
    if (acceptable("the birth rate", {perSecond}))
        settings_.birthRate = perSecond;
}

void CKeFxEmitter::setGeneratorSize(float x, float y, float z)
{
    if (acceptable("the generator size", {x, y, z}))
        settings_.generatorSize.set(x, y, z);
}

// 0 means no limit. The limit counts births since the last reset, not live particles: with a limit
// of 100, births stop after the hundredth even when all have died.
void CKeFxEmitter::setParticleLimit(uint32_t limit)
{
    settings_.particleLimit = limit;
}

void CKeFxEmitter::setWeight(float value, float spread)
{
    if (acceptable("the weight", {value, spread}))
    {
        settings_.weight = value;
        settings_.weightSpread = spread;
    }
}

void CKeFxEmitter::setParticleSize(float value, float spread)
{
    if (acceptable("the particle size", {value, spread}))
    {
        settings_.particleSize = value;
        settings_.particleSizeSpread = spread;
    }
}

void CKeFxEmitter::setResistance(float value, float spread)
{
    if (acceptable("the resistance", {value, spread}))
    {
        settings_.resistance = value;
        settings_.resistanceSpread = spread;
    }
}

void CKeFxEmitter::setLifeTime(float seconds, float spread)
{
    if (acceptable("the life time", {seconds, spread}))
    {
        settings_.lifeTime = seconds;
        settings_.lifeTimeSpread = spread;
    }
}

void CKeFxEmitter::setVelocity(float x, float y, float z)
{
    if (acceptable("the velocity", {x, y, z}))
        settings_.velocity.set(x, y, z);
}

void CKeFxEmitter::setExplosion(float value)
{
    if (acceptable("the explosion", {value}))
        settings_.explosion = value;
}

void CKeFxEmitter::setVibration(float value, float spread)
{
    if (acceptable("the vibration", {value, spread}))
    {
        settings_.vibration = value;
        settings_.vibrationSpread = spread;
    }
}

void CKeFxEmitter::setGravity(float x, float y, float z)
{
    if (acceptable("the gravity", {x, y, z}))
        settings_.gravity.set(x, y, z);
}

void CKeFxEmitter::setCenterPosition(float x, float y, float z)
{
    if (acceptable("the centre position", {x, y, z}))
        settings_.centerPosition.set(x, y, z);
}

void CKeFxEmitter::setThreshold(float value)
{
    if (acceptable("the threshold", {value}))
        settings_.threshold = value;
}

// Scales the emitter's own measured velocity before newborns receive it: at 0.5 they inherit half
// of it. It does not concern the parent emitter.
void CKeFxEmitter::setParentMotion(float value)
{
    if (acceptable("the parent motion", {value}))
        settings_.parentMotion = value;
}

void CKeFxEmitter::setPositionBlur(float value)
{
    if (acceptable("the position blur", {value}))
        settings_.positionBlur = value;
}

void CKeFxEmitter::setRandomVelocity(float value)
{
    if (acceptable("the random velocity", {value}))
        settings_.randomVelocity = value;
}

void CKeFxEmitter::setCurlNoisePower(float value)
{
    if (acceptable("the curl-noise power", {value}))
        settings_.curlNoisePower = value;
}

void CKeFxEmitter::setCurlNoiseFrequency(float value)
{
    if (acceptable("the curl-noise frequency", {value}))
        settings_.curlNoiseFrequency = value;
}

void CKeFxEmitter::setTransform(const matrix4& world)
{
    for (int i = 0; i < 16; ++i)
        if (!isFinite(world[i]))
        {
            acceptable("the transform", {world[i]});
            return;
        }
    transform_ = world;
}

void CKeFxEmitter::setEyePosition(float x, float y, float z)
{
    if (acceptable("the eye position", {x, y, z}))
        settings_.eyePosition.set(x, y, z);
}

void CKeFxEmitter::setSorting(bool on)
{
    settings_.sorting = on;
}

// Stored unchecked; birth() refuses numbers above ParentDeaths, so an unknown type births nothing.
void CKeFxEmitter::setNozzleType(uint32_t type)
{
    settings_.nozzleType = type;
}

void CKeFxEmitter::setNozzleMesh(irr::scene::IMesh* mesh)
{
    // The new mesh is grabbed before the old one is dropped. With the same mesh passed again, the
    // opposite order could free it in between.
    if (mesh)
        mesh->grab();
    if (mesh_)
        mesh_->drop();
    mesh_ = mesh;
    meshBuffer_ = 0;
    meshVertex_ = 0;
}

void CKeFxEmitter::setParentEmitter(IKeFxEmitter* parent)
{
    auto* emitter = dynamic_cast<CKeFxEmitter*>(parent);
    if (parent && !emitter)
    {
        keLogError("CKeFxEmitter: the parent emitter is of an unknown kind");
        return;
    }
    // A parent chain that comes back to this emitter would hold itself alive
    // and make each emitter wait on the other.
    for (const CKeFxEmitter* e = emitter; e; e = e->parent_)
        if (e == this)
        {
            keLogError("CKeFxEmitter: an emitter cannot be its own parent");
            return;
        }
    if (emitter)
        emitter->grab();
    if (parent_)
        parent_->drop();
    parent_ = emitter;
    parentCursor_ = 0;
    parentDeathCursor_ = 0;
    // Starting from the parent's current serial leaves out deaths it had before the link; only its
    // next update counts.
    parentSerial_ = emitter ? emitter->updateSerial_ : 0;
}

// Hands the whole live list back in one call and restarts the count that the particle limit is
// held against. The dead list is left to releaseDead.
void CKeFxEmitter::reset()
{
    if (head_)
        pool_->giveBack(head_, tail_, liveCount_);
    head_ = tail_ = nullptr;
    liveCount_ = 0;
    emittedCount_ = 0;
}

// Replaces the emitter's particles with one still point per mesh vertex, placed with the current
// transform. If the pool runs out it stops and returns the number placed so far; a null mesh gives
// 0.
uint32_t CKeFxEmitter::placeAtMeshPoints(irr::scene::IMesh* mesh, uint32_t nowMs)
{
    reset();
    releaseDead();
    const float nowSeconds = float(nowMs) / 1000.f;
    for (uint32_t b = 0; mesh && b < mesh->getMeshBufferCount(); ++b)
    {
        irr::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(b);
        for (uint32_t v = 0; buffer && v < buffer->getVertexCount(); ++v)
        {
            SKeParticle* p = pool_->take();
            if (!p)
                return liveCount_;
            vector3df at = buffer->getPosition(v);
            transform_.transformVect(at);
            point(at, 1.f).store(p->position);
            KeFloat4().store(p->velocity);
            p->birthTime = nowSeconds;
            // Still points do not age: a life far beyond any show keeps
            // them at full strength.
            p->deathTime = nowSeconds + 1.0e6f;
            p->sortKey = 0.f;
            append(p);
        }
    }
    return liveCount_;
}

void CKeFxEmitter::releaseDead()
{
    pool_->giveBack(deadHead_, deadTail_, deadCount_);
    deadHead_ = deadTail_ = nullptr;
    deadCount_ = 0;
}

void CKeFxEmitter::update(uint32_t nowMs)
{
    releaseDead();
    // The serial tells a child whether the dead list is a new one since it last looked.
    ++updateSerial_;
    // The first update sets the baseline and births nothing. Without it, the first velocity and
    // the first birth path would not start from the emitter's real place.
    if (!started_)
    {
        started_ = true;
        lastNowMs_ = lastVelocityMs_ = nowMs;
        lastPosition_ = transform_.getTranslation();
        previousTransform_ = transform_;
        return;
    }
    // Engine time only goes forward between resets of a scene; a step back is
    // taken as no time at all rather than as four billion milliseconds.
    const uint32_t dtMs = nowMs >= lastNowMs_ ? nowMs - lastNowMs_ : 0;
    lastNowMs_ = nowMs;
    trackMotion(nowMs);

    const float nowSeconds = float(nowMs) / 1000.f;
    const float dtSeconds = float(dtMs) / 1000.f;
    // Birth only appends, so the old tail marks the border. With no newborns firstNew is null and
    // the whole list is stepped; with no old particles it is the head and none is.
    SKeParticle* lastOld = tail_;
    birth(nowSeconds, dtMs);
    // Newborns carry the state of `now`; only those alive before step on.
    SKeParticle* firstNew = lastOld ? lastOld->next : head_;
    simulateUntil_ = firstNew;
    simulate(nowSeconds, dtSeconds);
    if (settings_.sorting && liveCount_ >= 2)
        sortBackToFront();
}

// The velocity is measured anew only once the window is full, and kept in between: at 4 ms per
// frame, every third frame. A move of 0.5 units in 20 ms gives 0.5 * 1000 / 20 = 25 units per
// second.
void CKeFxEmitter::trackMotion(uint32_t nowMs)
{
    if (nowMs < lastVelocityMs_)
        lastVelocityMs_ = nowMs;
    const uint32_t elapsed = nowMs - lastVelocityMs_;
    if (elapsed >= kVelocityWindowMs)
    {
        const vector3df position = transform_.getTranslation();
        emitterVelocity_ = (position - lastPosition_) * (1000.f / float(elapsed));
        lastPosition_ = position;
        lastVelocityMs_ = nowMs;
    }
    motion_ = point(emitterVelocity_ * settings_.parentMotion, 0.f);
}

// Turns rate and time into a whole number and carries the fraction over. At 50 per second and 16
// ms, 0.8 gives no birth; the next frame's 1.6 gives one and leaves 0.6. With ParentDeaths, deaths
// replace time: 10 deaths at a rate of 45 ask for 15.
uint32_t CKeFxEmitter::birthCount(uint32_t dtMs)
{
    double wanted = 0.0;
    if (settings_.nozzleType == uint32_t(EKeNozzle::ParentDeaths))
    {
        uint32_t deaths = 0;
        // A parent not updated since the last look still shows the same dead, which must not be
        // counted twice.
        if (parent_ && parent_->updateSerial_ != parentSerial_)
            deaths = parent_->deadCount_;
        if (parent_)
            parentSerial_ = parent_->updateSerial_;
        wanted = double(deaths) * settings_.birthRate / kDeathBirthRateUnit;
    }
    else
        wanted = double(settings_.birthRate) * double(dtMs) / 1000.0;
    double total = wanted + carry_;
    // Written this way round so that a NaN also ends here; a negative total leaves no debt behind.
    if (!(total > 0.0))
    {
        carry_ = 0.0;
        return 0;
    }
    const double whole = std::floor(total);
    carry_ = total - whole;
    // A birth rate of any size asks for no more than the pool can give: the
    // births are capped here, not attempted one by one.
    double cap = pool_->freeCount();
    // birth() calls this only while emittedCount_ is below the limit, so the unsigned subtraction
    // cannot wrap. Births cut off by the cap are dropped, not carried over.
    if (settings_.particleLimit)
        cap = std::min(cap, double(settings_.particleLimit - emittedCount_));
    return uint32_t(std::min(whole, cap));
}

void CKeFxEmitter::append(SKeParticle* p)
{
    p->next = nullptr;
    if (tail_)
        tail_->next = p;
    else
        head_ = p;
    tail_ = p;
    ++liveCount_;
}

void CKeFxEmitter::birth(float nowSeconds, uint32_t dtMs)
{
    const bool limited = settings_.particleLimit != 0;
    const uint32_t nozzle = settings_.nozzleType;
    const bool parentNozzle =
        nozzle == uint32_t(EKeNozzle::Parent) || nozzle == uint32_t(EKeNozzle::ParentDeaths);
    const bool meshNozzle =
        nozzle >= uint32_t(EKeNozzle::MeshVertices) && nozzle <= uint32_t(EKeNozzle::MeshSurface);
    // These comparisons rely on the order of EKeNozzle: the mesh kinds lie together and
    // ParentDeaths comes last. They also ensure that the source methods find a mesh or parent that
    // is not null.
    const bool canBirth = !(limited && emittedCount_ >= settings_.particleLimit) &&
                          nozzle <= uint32_t(EKeNozzle::ParentDeaths) && !(meshNozzle && !mesh_) &&
                          !(parentNozzle && !parent_);
    uint32_t n = canBirth ? birthCount(dtMs) : 0;

    if (nozzle == uint32_t(EKeNozzle::Parent))
    {
        // The parent may have removed or reordered particles since the last frame, so the place is
        // kept as a count and the pointer found again by walking. A list that is too short starts
        // over.
        parentCursorParticle_ = parent_ ? parent_->head_ : nullptr;
        for (uint32_t i = 0; i < parentCursor_ && parentCursorParticle_; ++i)
            parentCursorParticle_ = parentCursorParticle_->next;
        if (!parentCursorParticle_)
            parentCursor_ = 0;
    }
    if (nozzle == uint32_t(EKeNozzle::ParentDeaths))
        parentDeathCursor_ = 0;

    KeParticleRandomScope random;
    const float invN = n ? 1.f / float(n) : 0.f;
    const KeFloat4 vibration = KeFloat4::splat(settings_.vibration);
    const KeFloat4 explosion = KeFloat4::splat(settings_.explosion);
    const KeFloat4 velocity = point(settings_.velocity, 0.f);
    const KeFloat4 eye = point(settings_.eyePosition, 1.f);
    uint32_t born = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        SKeParticle* p = pool_->take();
        if (!p)
            break;
        const float life = settings_.lifeTime + random.symmetric() * settings_.lifeTimeSpread;
        SBirthSource source;
        // The particle was taken before its source was known, so without a source it must go back;
        // this also ends the frame's births.
        if (!nozzleSource(random, source))
        {
            pool_->giveBack(p, p, 1);
            break;
        }
        // Spreads the births along the emitter's path since the last update, so that a fast
        // emitter leaves a trail and not clumps: with n = 4, t is 0, 0.25, 0.5 and 0.75. The value
        // 1 is left to the next frame, which starts there.
        const KeFloat4 t = KeFloat4::splat(float(i) * invN);
        KeFloat4 position = source.point;
        if (!source.world)
        {
            const KeFloat4 from = transformed(previousTransform_, source.point);
            position = from + (transformed(transform_, source.point) - from) * t;
        }
        // The random push, the push along the source direction and the set velocity add up before
        // rotation. The emitter's motion is added after it, being a world velocity already.
        const KeFloat4 local = symmetric3(random).normalised3() * vibration +
                               source.direction.normalised3() * explosion + velocity;
        const KeFloat4 world =
            rotated(transform_, local) + previousMotion_ + (motion_ - previousMotion_) * t;

        p->birthTime = nowSeconds;
        // A spread can push the life below zero. Clamped to 0, the particle still lives through
        // this update and dies at the next later time.
        p->deathTime = nowSeconds + std::max(0.f, life);
        position.store(p->position);
        p->position[3] = 1.f;
        world.store(p->velocity);
        p->velocity[3] = 0.f;
        const KeFloat4 toEye = position - eye;
        p->sortKey = toEye.dot3Splat().x();
        append(p);
        ++born;
    }
    emittedCount_ += born;
    // Updated even when nothing was born, so that births resuming later do not stretch back to an
    // old place.
    previousTransform_ = transform_;
    previousMotion_ = motion_;
}

bool CKeFxEmitter::nozzleSource(KeParticleRandom& random, SBirthSource& out)
{
    const vector3df& size = settings_.generatorSize;
    switch (EKeNozzle(settings_.nozzleType))
    {
    case EKeNozzle::Box:
        out.point = symmetric3(random) * point(size, 0.f) + KeFloat4(0.f, 0.f, 0.f, 1.f);
        out.direction = out.point;
        return true;
    case EKeNozzle::Sphere:
    {
        const KeFloat4 direction = symmetric3(random).normalised3();
        // The factor 0.5 makes the size a diameter: a draw of 1 at size 2 lies 1 from the centre.
        // The radius is drawn without regard to volume, so points are denser towards the middle.
        const float radius = random.unit() * 0.5f;
        out.point =
            direction * KeFloat4::splat(radius) * point(size, 0.f) + KeFloat4(0.f, 0.f, 0.f, 1.f);
        out.direction = out.point;
        return true;
    }
    case EKeNozzle::MeshVertices:
    case EKeNozzle::MeshNormals:
        return meshVertexSource(out);
    case EKeNozzle::MeshSurface:
        return meshSurfaceSource(random, out);
    case EKeNozzle::Parent:
        return parentSource(out);
    case EKeNozzle::ParentDeaths:
        return parentDeathSource(out);
    }
    return false;
}

bool CKeFxEmitter::meshVertexSource(SBirthSource& out)
{
    const uint32_t buffers = mesh_->getMeshBufferCount();
    // One full lap over the buffers at most: a mesh without vertices births
    // nothing instead of spinning.
    for (uint32_t tries = 0; tries <= buffers; ++tries)
    {
        if (meshBuffer_ >= buffers)
        {
            meshBuffer_ = 0;
            meshVertex_ = 0;
        }
        irr::scene::IMeshBuffer* buffer = buffers ? mesh_->getMeshBuffer(meshBuffer_) : nullptr;
        if (buffer && meshVertex_ < buffer->getVertexCount())
        {
            out.point = point(buffer->getPosition(meshVertex_), 1.f);
            out.direction = settings_.nozzleType == uint32_t(EKeNozzle::MeshNormals)
                                ? point(buffer->getNormal(meshVertex_), 0.f)
                                : out.point;
            if (++meshVertex_ >= buffer->getVertexCount())
            {
                ++meshBuffer_;
                meshVertex_ = 0;
            }
            return true;
        }
        ++meshBuffer_;
        meshVertex_ = 0;
    }
    return false;
}

bool CKeFxEmitter::meshSurfaceSource(KeParticleRandom& random, SBirthSource& out)
{
    const uint32_t buffers = mesh_->getMeshBufferCount();
    if (buffers == 0)
        return false;
    // The min keeps the index in range if the product reaches the count. Buffers, and below them
    // triangles, are picked regardless of their size.
    const uint32_t b = std::min(uint32_t(random.unit() * float(buffers)), buffers - 1);
    irr::scene::IMeshBuffer* buffer = mesh_->getMeshBuffer(b);
    const uint32_t triangles = buffer ? buffer->getIndexCount() / 3 : 0;
    if (triangles == 0)
        return false;
    const uint32_t t = std::min(uint32_t(random.unit() * float(triangles)), triangles - 1);
    uint32_t corner[3];
    for (uint32_t k = 0; k < 3; ++k)
    {
        const uint32_t at = 3 * t + k;
        corner[k] =
            buffer->getIndexType() == irr::video::EIT_32BIT
                ? static_cast<const uint32_t*>(static_cast<const void*>(buffer->getIndices()))[at]
                : buffer->getIndices()[at];
        if (corner[k] >= buffer->getVertexCount())
            return false;
    }
    const vector3df a = buffer->getPosition(corner[0]);
    const vector3df b2 = buffer->getPosition(corner[1]);
    const vector3df c = buffer->getPosition(corner[2]);
    // Square root of the first draw spreads the points evenly over the area.
    const float s = std::sqrt(random.unit());
    const float u = random.unit();
    const vector3df p = a * (1.f - s) + b2 * (s * (1.f - u)) + c * (s * u);
    out.point = point(p, 1.f);
    // The cross product is the face normal, its side set by the corner order. birth() normalises
    // it, so the triangle's area does not affect the speed.
    out.direction = point((b2 - a).crossProduct(c - a), 0.f);
    return true;
}

// Walks the parent's live list one particle per birth and wraps at the end: from the head, 3
// parent particles and 5 births give 1, 2, 3, 1, 2. Only an empty parent fails.
bool CKeFxEmitter::parentSource(SBirthSource& out)
{
    if (!parentCursorParticle_)
    {
        parentCursorParticle_ = parent_->head_;
        parentCursor_ = 0;
        if (!parentCursorParticle_)
            return false;
    }
    const SKeParticle* p = parentCursorParticle_;
    out.point = KeFloat4::load(p->position);
    out.direction = KeFloat4::load(p->velocity);
    out.world = true;
    parentCursorParticle_ = p->next;
    ++parentCursor_;
    return true;
}

bool CKeFxEmitter::parentDeathSource(SBirthSource& out)
{
    if (!parent_->deadHead_)
        return false;
    const SKeParticle* p = parent_->deadHead_;
    // The modulo reuses the dead when births outnumber them: 2 dead and 5 births take 0, 1, 0, 1,
    // 0. The divisor is not zero here, since the dead list has a head.
    for (uint32_t i = 0; i < parentDeathCursor_ % parent_->deadCount_; ++i)
        p = p->next;
    ++parentDeathCursor_;
    out.point = KeFloat4::load(p->position);
    out.direction = KeFloat4::load(p->velocity);
    out.world = true;
    return true;
}

// Picks the loop variant for the active effects once per update, so that the per-particle code has
// no tests for those that are off.
void CKeFxEmitter::simulate(float nowSeconds, float dtSeconds)
{
    const bool jitter = settings_.randomVelocity != 0.f;
    const bool curl = settings_.curlNoisePower != 0.f && curlNoise_;
    const bool drag = settings_.resistance != 0.f;
    const bool gravity = settings_.gravity != vector3df(0.f, 0.f, 0.f);
    const bool sort = settings_.sorting;
    using Loop = void (CKeFxEmitter::*)(float, float);
    // Index: jitter, curl, drag, gravity, sort as bits 4..0.
    static constexpr Loop kLoops[32] = {
#define KE_LOOP(n)                                                                                 \
    &CKeFxEmitter::simulateLoop<bool((n)&16), bool((n)&8), bool((n)&4), bool((n)&2), bool((n)&1)>
        KE_LOOP(0),  KE_LOOP(1),  KE_LOOP(2),  KE_LOOP(3),  KE_LOOP(4),  KE_LOOP(5),  KE_LOOP(6),
        KE_LOOP(7),  KE_LOOP(8),  KE_LOOP(9),  KE_LOOP(10), KE_LOOP(11), KE_LOOP(12), KE_LOOP(13),
        KE_LOOP(14), KE_LOOP(15), KE_LOOP(16), KE_LOOP(17), KE_LOOP(18), KE_LOOP(19), KE_LOOP(20),
        KE_LOOP(21), KE_LOOP(22), KE_LOOP(23), KE_LOOP(24), KE_LOOP(25), KE_LOOP(26), KE_LOOP(27),
        KE_LOOP(28), KE_LOOP(29), KE_LOOP(30), KE_LOOP(31)
#undef KE_LOOP
    };
    // Curl, gravity and sort alone give 8 + 2 + 1 = 11. The bit order must match the template
    // arguments in KE_LOOP.
    const int index = (jitter << 4) | (curl << 3) | (drag << 2) | (gravity << 1) | int(sort);
    (this->*kLoops[index])(nowSeconds, dtSeconds);
}

template <bool Jitter, bool Curl, bool Drag, bool Gravity, bool Sort>
void CKeFxEmitter::simulateLoop(float nowSeconds, float dtSeconds)
{
    const KeFloat4 dt = KeFloat4::splat(dtSeconds);
    // Not multiplied by the time step, unlike the curl scale below: the kick has the same range in
    // a short update as in a long one.
    const KeFloat4 jitterScale = KeFloat4::splat(settings_.randomVelocity * kJitterScale);
    const float frequency = settings_.curlNoiseFrequency;
    const KeFloat4 curlScale = KeFloat4::splat(settings_.curlNoisePower * kCurlScale * dtSeconds);
    // Drag removes at most all of the velocity in one step: a larger factor
    // would reverse the particle. A weight of 0 is the limit of an ever
    // lighter particle, which drag stops at once.
    float dragFactor = 1.f;
    // Resistance 2, weight 4 and a step of 0.02 s remove 0.01 of the velocity.
    if (settings_.weight > 0.f)
        dragFactor = std::min(1.f, settings_.resistance / settings_.weight * dtSeconds);
    const KeFloat4 drag = KeFloat4::splat(dragFactor);
    const KeFloat4 gravityStep = point(settings_.gravity * dtSeconds, 0.f);
    // With the velocity stepped first, this makes the position step exact
    // under constant gravity, whatever the frame steps.
    const KeFloat4 gravityCorrection =
        point(settings_.gravity * (-0.5f * dtSeconds * dtSeconds), 0.f);
    const KeFloat4 eye = point(settings_.eyePosition, 1.f);

    KeParticleRandom random(keParticleRandomState());
    SKeParticle* previous = nullptr;
    SKeParticle* p = head_;
    SKeParticle* const stop = simulateUntil_;
    while (p != stop)
    {
        SKeParticle* const next = p->next;
        // The particle moves to the dead list instead of the pool, keeping its last position and
        // velocity for child emitters. `previous` stays, as it is still the last survivor.
        if (nowSeconds > p->deathTime)
        {
            (previous ? previous->next : head_) = next;
            if (p == tail_)
                tail_ = previous;
            p->next = nullptr;
            if (deadTail_)
                deadTail_->next = p;
            else
                deadHead_ = p;
            deadTail_ = p;
            ++deadCount_;
            --liveCount_;
            p = next;
            continue;
        }
        KeFloat4 position = KeFloat4::load(p->position);
        KeFloat4 velocity = KeFloat4::load(p->velocity);
        if constexpr (Jitter)
            velocity += symmetric3(random) * jitterScale;
        if constexpr (Curl)
        {
            // The noise is sampled at the position from before this step and moves the particle
            // directly; the velocity does not build up from it.
            const vector3df c =
                curlNoise_->sampleCurlNoise({p->position[0] * frequency, p->position[1] * frequency,
                                             p->position[2] * frequency});
            position += KeFloat4(c.X, c.Y, c.Z, 0.f) * curlScale;
        }
        if constexpr (Drag)
            velocity -= velocity * drag;
        if constexpr (Gravity)
        {
            // Falling from rest at -10 for 0.1 s, the velocity becomes -1 and moves the particle
            // by -0.1; the correction of +0.05 leaves -0.05, which is half of g times t squared.
            velocity += gravityStep;
            position += gravityCorrection;
        }
        position += velocity * dt;
        position.store(p->position);
        velocity.store(p->velocity);
        if constexpr (Sort)
            p->sortKey = (position - eye).dot3Splat().x();
        previous = p;
        p = next;
    }
    // Writes the local generator's state back; otherwise the next user would draw the same
    // sequence again.
    keSeedParticleRandom(random.state());
}

// A merge sort over (key, particle) pairs gathered from the list: walking
// the list itself pass after pass would chase pointers all over the pool.
// The two arrays only grow, so a steady particle count sorts without
// allocating.
void CKeFxEmitter::sortBackToFront()
{
    // liveCount_ must equal the length of the list, because the gathering below writes one entry
    // per particle into arrays sized by it.
    const size_t n = liveCount_;
    if (sortKeys_.size() < n)
    {
        sortKeys_.resize(n);
        sortScratch_.resize(n);
    }
    size_t i = 0;
    for (SKeParticle* p = head_; p; p = p->next)
        sortKeys_[i++] = {p->sortKey, p};
    SSortEntry* from = sortKeys_.data();
    SSortEntry* to = sortScratch_.data();
    // Sorted runs double in length: 5 particles need widths 1, 2 and 4. The arrays swap after a
    // pass, so `from` holds the latest result, whichever array that is.
    for (size_t width = 1; width < n; width *= 2)
    {
        for (size_t left = 0; left < n; left += 2 * width)
        {
            const size_t mid = std::min(left + width, n), right = std::min(left + 2 * width, n);
            size_t a = left, b = mid, out = left;
            // Larger key first; on equal keys the left run wins, so the
            // sort is stable.
            while (a < mid && b < right)
                to[out++] = from[b].key > from[a].key ? from[b++] : from[a++];
            while (a < mid)
                to[out++] = from[a++];
            while (b < right)
                to[out++] = from[b++];
        }
        std::swap(from, to);
    }
    head_ = from[0].particle;
    for (size_t k = 1; k < n; ++k)
        from[k - 1].particle->next = from[k].particle;
    // The last particle may still link to one now ahead of it, so its link must be cleared or the
    // list would be circular.
    tail_ = from[n - 1].particle;
    tail_->next = nullptr;
}

// Writes records in list order, which is back to front after a sorted update, and returns how
// many. Particles beyond maxCount are left out. The buffer needs room for maxCount *
// KE_PARTICLE_RECORD_FLOATS floats.
uint32_t CKeFxEmitter::copyParticles(float* out, uint32_t maxCount) const
{
    uint32_t n = 0;
    for (const SKeParticle* p = head_; p && n < maxCount; p = p->next, ++n)
    {
        float* r = out + size_t(n) * KE_PARTICLE_RECORD_FLOATS;
        r[0] = p->position[0];
        r[1] = p->position[1];
        r[2] = p->position[2];
        r[3] = p->birthTime;
        r[4] = p->deathTime;
        r[5] = 0.f;
        r[6] = p->velocity[0];
        r[7] = p->velocity[1];
        r[8] = p->velocity[2];
    }
    return n;
}
