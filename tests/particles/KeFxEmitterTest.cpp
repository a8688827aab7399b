/*
 * Drives particle emitters with hand-fed millisecond clocks and compares the particles they hold
 * with values worked out from the settings. A typical test builds an emitter, sets it up, births a
 * known number of particles, updates further and walks the emitter's linked list to read
 * positions, velocities and times. The first update of an emitter only starts its clock, so births
 * need a second one at a later time. Random draws come from one process-wide state, which the
 * fixture reseeds before each test so that results do not depend on test order.
 */
#include "particles/CKeFxEmitter.h"
#include "particles/KeParticleRandom.h"
#include "render/KeCurlNoise.h"
#include "tests/KeLogCapture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <irrlicht/CMeshBuffer.h>
#include <irrlicht/SMesh.h>
#include <limits>
#include <vector>

using irr::core::vector3df;

namespace
{
// Lets unique_ptr own one reference to an emitter: it gives that reference back with drop()
// instead of calling delete, as reference-counted objects require.
struct EmitterDeleter
{
    void operator()(CKeFxEmitter* e) const { e->drop(); }
};
using Emitter = std::unique_ptr<CKeFxEmitter, EmitterDeleter>;

// EXPECT_TRUE is used here because the ASSERT macros return without a value and so cannot stand in
// a function that returns one.
Emitter makeEmitter(uint32_t capacity = 4096, bool shared = false,
                    const KeCurlNoise* curl = nullptr)
{
    Emitter e(CKeFxEmitter::create(shared, capacity, curl));
    EXPECT_TRUE(e);
    return e;
}

// Collects the particles in list order, which is birth order while sorting is off. These are
// pointers into the emitter, not copies, so a test that needs positions from before an update must
// save the values first.
std::vector<const SKeParticle*> particles(const CKeFxEmitter& e)
{
    std::vector<const SKeParticle*> out;
    for (const SKeParticle* p = e.getFirstParticle(); p; p = p->next)
        out.push_back(p);
    return out;
}

vector3df position(const SKeParticle* p)
{
    return {p->position[0], p->position[1], p->position[2]};
}

vector3df velocity(const SKeParticle* p)
{
    return {p->velocity[0], p->velocity[1], p->velocity[2]};
}

// Starts the emitter (the first update only arms it) and births `count`
// particles in one 1 ms step.
void birthNow(CKeFxEmitter& e, uint32_t count, uint32_t& nowMs)
{
    // The emitter's own rate is put back at the end, so later updates do not go on birthing at the
    // raised one.
    const float rate = e.getSettings().birthRate;
    // The step lasts 0.001 s, so a rate of count * 1000 per second yields count births: for 5
    // particles, 5000 * 0.001 = 5.
    e.setBirthRate(float(count) * 1000.f);
    e.update(nowMs);
    // The caller's clock moves on with the emitter, so the next update must use this time or a
    // later one.
    nowMs += 1;
    e.update(nowMs);
    e.setBirthRate(rate);
}

// A mesh of two buffers: vertices (0,0,0), (1,0,0) in the first, (2,0,0) in
// the second; each carries normal +y, and one triangle per buffer in the
// first buffer's indices.
irr::scene::SMesh* makeVertexMesh()
{
    auto* mesh = new irr::scene::SMesh;
    auto* first = new irr::scene::SMeshBuffer;
    first->Vertices.push_back(irr::video::S3DVertex(0, 0, 0, 0, 1, 0, 0, 0, 0));
    first->Vertices.push_back(irr::video::S3DVertex(1, 0, 0, 0, 1, 0, 0, 0, 0));
    auto* second = new irr::scene::SMeshBuffer;
    second->Vertices.push_back(irr::video::S3DVertex(2, 0, 0, 0, 1, 0, 0, 0, 0));
    mesh->addMeshBuffer(first);
    mesh->addMeshBuffer(second);
    // addMeshBuffer takes its own reference, so the creating ones are dropped and the mesh alone
    // keeps the buffers alive. The mesh goes back with its creating reference, which the caller
    // must drop.
    first->drop();
    second->drop();
    return mesh;
}

class FxEmitterTest : public ::testing::Test
{
protected:
    // The seed is shared by the whole process; without this reset, the draws of one test would
    // shift the particles of the next.
    void SetUp() override { keSeedParticleRandom(KE_PARTICLE_RANDOM_START); }
    KeLogCapture log;
};
} // namespace

TEST_F(FxEmitterTest, RandomSequenceIsTheLinearCongruentialRule)
{
    // The first draws of the rule from state 1, worked out by hand.
    KeParticleRandom random(1);
    // From state 1 the next state is 214013 + 2531011 = 2745024, and its bits from 16 up give
    // 2745024 >> 16 = 41.
    EXPECT_EQ(random.draw(), 41u);
    EXPECT_EQ(random.draw(), 18467u);
    EXPECT_EQ(random.draw(), 6334u);
    EXPECT_EQ(random.draw(), 26500u);
    // Four draws advance the state four times. The whole 32-bit state is kept, wrapping on
    // overflow, though each draw hands out only 15 bits of it.
    EXPECT_EQ(random.state(),
              ((((1u * 214013u + 2531011u) * 214013u + 2531011u) * 214013u + 2531011u) * 214013u +
               2531011u));
    // Dividing by 32767, the largest draw, makes both 0 and 1 reachable. From state 0 the draw is
    // 2531011 >> 16 = 38, so unit() gives 38 / 32767, about 0.00116.
    EXPECT_FLOAT_EQ(KeParticleRandom(0).unit(), float((2531011u >> 16) & 0x7FFF) / 32767.f);

    // Emitters draw from the one process-wide state: the same seed gives the
    // same particles.
    auto run = []
    {
        // Seeding inside the lambda starts both runs from the same state, even though the first
        // run has already moved it on.
        keSeedParticleRandom(1234);
        Emitter e = makeEmitter();
        e->setGeneratorSize(1, 1, 1);
        uint32_t now = 0;
        birthNow(*e, 5, now);
        std::vector<float> out(5 * KE_PARTICLE_RECORD_FLOATS);
        e->copyParticles(out.data(), 5);
        return std::make_pair(out, keParticleRandomState());
    };
    const auto a = run();
    const auto b = run();
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second, b.second);
    // Shows that the births really drew random numbers; otherwise the two equal states above would
    // prove nothing.
    EXPECT_NE(a.second, 1234u);
}

// Checks that fractions of a birth carry over between updates. At 10 per second and 16 ms steps
// each update earns 0.16 of a particle, so the first appears on the seventh step, when the sum
// reaches 1.12.
TEST_F(FxEmitterTest, BirthsOverUnevenStepsAddUpToRateTimesTime)
{
    struct Case
    {
        float rate;
        // Step lengths in milliseconds, repeated in a cycle until 20 seconds have passed.
        std::vector<uint32_t> steps;
    };
    const Case cases[] = {{10.f, {16}},
                          {10.f, {16, 17, 1, 33, 50, 3}},
                          {333.f, {7, 16, 40, 1, 2}},
                          {0.5f, {100, 900, 16}}};
    for (const Case& c : cases)
    {
        // The pool must hold every birth of the longest case: 333 per second for 20 s is about
        // 6660, well under 65536.
        Emitter e = makeEmitter(0x10000);
        e->setBirthRate(c.rate);
        e->setLifeTime(1000.f, 0.f);
        // A start time other than zero shows that the clock value at the first update is not taken
        // for elapsed time.
        uint32_t now = 500;
        e->update(now);
        EXPECT_EQ(e->getLiveCount(), 0u) << "the first update births nothing";
        for (size_t i = 0; now < 500 + 20000; ++i)
        {
            now += c.steps[i % c.steps.size()];
            e->update(now);
            // Exact but for the rounding of the sum where it is a whole number.
            const double expected = double(c.rate) * (now - 500) / 1000.0;
            // Near a whole number either neighbour is accepted: for an expected 5.0 both 4 and 5
            // pass, while for 5.3 only 5 does.
            const uint32_t got = e->getEmittedCount();
            EXPECT_TRUE(got == uint32_t(std::floor(expected + 1e-6)) ||
                        got == uint32_t(std::floor(expected - 1e-6)))
                << got << " for " << expected;
        }
        // Lives of 1000 s outlast the 20 s run, so nothing has died and the two counts must agree.
        EXPECT_EQ(e->getLiveCount(), e->getEmittedCount());
    }
}

TEST_F(FxEmitterTest, GravityAloneFollowsTheBallisticPath)
{
    Emitter e = makeEmitter();
    const vector3df v0(1.f, 5.f, -2.f), g(0.f, -9.81f, 0.5f), origin(3.f, 4.f, 5.f);
    irr::core::matrix4 at;
    at.setTranslation(origin);
    e->setTransform(at);
    e->setVelocity(v0.X, v0.Y, v0.Z);
    e->setGravity(g.X, g.Y, g.Z);
    e->setLifeTime(100.f, 0.f);
    uint32_t now = 0;
    birthNow(*e, 1, now);
    ASSERT_EQ(e->getLiveCount(), 1u);
    // Age is measured from the particle's own birth time, not from the emitter's start.
    const float born = e->getFirstParticle()->birthTime;
    // The uneven steps matter: simple Euler integration would be off by half of g * dt * dt per
    // step, about 0.049 in Y for the 100 ms step, far beyond the tolerance below.
    const uint32_t steps[] = {16, 1, 40, 17, 33, 100, 5};
    for (int i = 0; i < 60; ++i)
    {
        now += steps[i % 7];
        e->update(now);
        const float t = float(now) / 1000.f - born;
        const vector3df expected = origin + v0 * t + g * (0.5f * t * t);
        const vector3df got = position(e->getFirstParticle());
        // The tolerance grows with the coordinate, as float rounding does.
        EXPECT_NEAR(got.X, expected.X, 1e-3f * (1 + std::fabs(expected.X)));
        EXPECT_NEAR(got.Y, expected.Y, 1e-3f * (1 + std::fabs(expected.Y)));
        EXPECT_NEAR(got.Z, expected.Z, 1e-3f * (1 + std::fabs(expected.Z)));
        EXPECT_NEAR(velocity(e->getFirstParticle()).Y, v0.Y + g.Y * t, 1e-3f);
    }
}

TEST_F(FxEmitterTest, BoxAndEllipsoidBirthInsideTheGeneratorSize)
{
    // The size holds full extents, so particles reach half of it to either side of the origin: X
    // runs from 4 to 6 here.
    const vector3df size(2.f, 4.f, 6.f), origin(5.f, 0.f, -1.f);
    for (EKeNozzle nozzle : {EKeNozzle::Box, EKeNozzle::Sphere})
    {
        Emitter e = makeEmitter();
        e->setNozzleType(uint32_t(nozzle));
        e->setGeneratorSize(size.X, size.Y, size.Z);
        irr::core::matrix4 at;
        at.setTranslation(origin);
        e->setTransform(at);
        uint32_t now = 0;
        birthNow(*e, 2000, now);
        ASSERT_EQ(e->getLiveCount(), 2000u);
        // The bounds start inside out, so the first particle sets both of them.
        vector3df lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
        float farthest = 0.f;
        for (const SKeParticle* p : particles(*e))
        {
            const vector3df q = (position(p) - origin) / size; // unit box or sphere of radius 0.5
            lo.set(std::min(lo.X, q.X), std::min(lo.Y, q.Y), std::min(lo.Z, q.Z));
            hi.set(std::max(hi.X, q.X), std::max(hi.Y, q.Y), std::max(hi.Z, q.Z));
            // In these scaled units a box corner lies sqrt(0.75), about 0.87, from the centre,
            // while the ellipsoid ends at 0.5. The 0.6 limit below tells the two shapes apart.
            farthest = std::max(farthest, q.getLength());
        }
        EXPECT_GE(lo.X, -0.5f);
        EXPECT_GE(lo.Y, -0.5f);
        EXPECT_GE(lo.Z, -0.5f);
        EXPECT_LE(hi.X, 0.5f);
        EXPECT_LE(hi.Y, 0.5f);
        EXPECT_LE(hi.Z, 0.5f);
        // Filled to the edges, not only near the centre.
        EXPECT_LT(lo.X, -0.45f);
        EXPECT_GT(hi.Z, 0.45f);
        if (nozzle == EKeNozzle::Sphere)
            EXPECT_LE(farthest, 0.5f + 1e-4f);
        else
            EXPECT_GT(farthest, 0.6f) << "box corners lie outside the inscribed sphere";
    }
}

// Vertices of both buffers count as one sequence of three, so the seventh birth is back on the
// first vertex.
TEST_F(FxEmitterTest, MeshVerticesBirthInOrderAndWrap)
{
    irr::scene::SMesh* mesh = makeVertexMesh();
    for (EKeNozzle nozzle : {EKeNozzle::MeshVertices, EKeNozzle::MeshNormals})
    {
        Emitter e = makeEmitter();
        e->setNozzleType(uint32_t(nozzle));
        e->setNozzleMesh(mesh);
        // The explosion value is a speed: along the vertex normal for MeshNormals, and along the
        // direction from the mesh origin to the vertex for MeshVertices.
        e->setExplosion(2.f);
        e->setLifeTime(100.f, 0.f);
        e->setBirthRate(1000.f);
        uint32_t now = 0;
        e->update(now);
        for (int frame = 0; frame < 7; ++frame)
            e->update(++now); // one birth per frame
        const auto all = particles(*e);
        ASSERT_EQ(all.size(), 7u);
        for (size_t i = 0; i < all.size(); ++i)
        {
            // The three vertices sit at x = 0, 1 and 2, so the index modulo 3 is also the expected
            // x.
            const float expectedX = float(i % 3);
            // Born on the vertex, then moved by one step of its velocity.
            const vector3df v = velocity(all[i]);
            // Particle i has lived through 6 - i later updates of 1 ms each. For i = 1 at speed 2
            // that is 5 * 0.002 = 0.01, so it stands at 1.01 and the subtraction brings it back to
            // 1.
            EXPECT_NEAR(position(all[i]).X - v.X * 0.001f * float(6 - i), expectedX, 1e-4f) << i;
            if (nozzle == EKeNozzle::MeshNormals)
                EXPECT_EQ(v, vector3df(0, 2, 0));
            else if (i % 3 == 0)
                EXPECT_EQ(v, vector3df(0, 0, 0)) << "vertex at the origin: no direction";
            else
                EXPECT_EQ(v, vector3df(2, 0, 0));
        }
    }
    mesh->drop();
}

TEST_F(FxEmitterTest, MeshSurfaceBirthsOnTrianglesWithTheirNormal)
{
    auto* mesh = new irr::scene::SMesh;
    auto* buffer = new irr::scene::SMeshBuffer;
    // A right triangle in the plane z = 0 with legs of length 4 and normals along +z.
    buffer->Vertices.push_back(irr::video::S3DVertex(0, 0, 0, 0, 0, 1, 0, 0, 0));
    buffer->Vertices.push_back(irr::video::S3DVertex(4, 0, 0, 0, 0, 1, 0, 0, 0));
    buffer->Vertices.push_back(irr::video::S3DVertex(0, 4, 0, 0, 0, 1, 0, 0, 0));
    for (irr::u16 i : {0, 1, 2})
        buffer->Indices.push_back(i);
    mesh->addMeshBuffer(buffer);
    buffer->drop();
    Emitter e = makeEmitter();
    e->setNozzleType(uint32_t(EKeNozzle::MeshSurface));
    e->setNozzleMesh(mesh);
    e->setExplosion(3.f);
    uint32_t now = 0;
    birthNow(*e, 500, now);
    ASSERT_EQ(e->getLiveCount(), 500u);
    // The triangle's area is 8 and the corner below x + y = 2 has area 2, so three quarters of
    // evenly spread births should be counted here. Picking points without regard to area would
    // miss that share.
    int nearHypotenuse = 0;
    for (const SKeParticle* p : particles(*e))
    {
        const vector3df q = position(p);
        EXPECT_GE(q.X, -1e-5f);
        EXPECT_GE(q.Y, -1e-5f);
        EXPECT_LE(q.X + q.Y, 4.f + 1e-4f);
        // With a speed of 3 along z, one step of 1 ms would already shift z by 0.003. The tight
        // limit therefore also shows that a particle is not moved in the update that births it.
        EXPECT_NEAR(q.Z, 0.f, 1e-6f);
        EXPECT_EQ(velocity(p), vector3df(0, 0, 3));
        nearHypotenuse += q.X + q.Y > 2.f;
    }
    // Uniform over the area: 3/4 of it lies beyond the line x + y = 2.
    EXPECT_NEAR(nearHypotenuse / 500.0, 0.75, 0.08);
    mesh->drop();
}

TEST_F(FxEmitterTest, ChildBirthsAtParentParticlesInOrder)
{
    Emitter parent = makeEmitter();
    Emitter child = makeEmitter();
    child->setNozzleType(uint32_t(EKeNozzle::Parent));
    child->setParentEmitter(parent.get());
    child->setLifeTime(100.f, 0.f);
    child->setBirthRate(2000.f); // two per millisecond
    uint32_t now = 0;
    child->update(now);
    child->update(++now);
    EXPECT_EQ(child->getLiveCount(), 0u) << "no parent particles: nothing";

    parent->setGeneratorSize(10, 10, 10);
    parent->setLifeTime(100.f, 0.f);
    // The parent runs on its own clock; each emitter measures time only between its own updates.
    uint32_t parentNow = 0;
    birthNow(*parent, 3, parentNow);
    // These pointers stay good for the comparison below because the parent is not updated again.
    const auto sources = particles(*parent);
    ASSERT_EQ(sources.size(), 3u);
    for (int frame = 0; frame < 3; ++frame)
        child->update(++now);
    // Six births over three frames: parent particles 0, 1, 2, 0, 1, 2.
    const auto born = particles(*child);
    // Exactly six: the two births due while the parent was empty were dropped, not saved up for
    // later.
    ASSERT_EQ(born.size(), 6u);
    for (size_t i = 0; i < born.size(); ++i)
    {
        // The child's own step moved the earlier births: undo it.
        const float age = float(now) / 1000.f - born[i]->birthTime;
        const vector3df birthPlace = position(born[i]) - velocity(born[i]) * age;
        EXPECT_TRUE(birthPlace.equals(position(sources[i % 3]), 1e-4f)) << i;
    }
}

TEST_F(FxEmitterTest, ChildOnDeathFollowsTheParentsDeaths)
{
    Emitter parent = makeEmitter();
    parent->setGeneratorSize(4, 4, 4);
    parent->setLifeTime(0.005f, 0.f);
    Emitter child = makeEmitter();
    child->setNozzleType(uint32_t(EKeNozzle::ParentDeaths));
    child->setParentEmitter(parent.get());
    child->setBirthRate(60.f); // two per death
    child->setLifeTime(100.f, 0.f);
    uint32_t now = 0;
    child->update(now);
    birthNow(*parent, 4, now);
    // The birth places are copied now, because the next parent update kills these particles.
    std::vector<vector3df> places;
    for (const SKeParticle* p : particles(*parent))
        places.push_back(position(p));
    now += 10;
    // The parent goes first: the child reads the deaths of the parent's latest update. Ten
    // milliseconds exceed the 5 ms life, so all four die in this step.
    parent->update(now);
    ASSERT_EQ(parent->getDeadCount(), 4u);
    child->update(now);
    ASSERT_EQ(child->getLiveCount(), 8u);
    const auto born = particles(*child);
    // The deaths are walked in rounds, 0 to 3 and then 0 to 3 again, not twice in a row at each
    // place.
    for (size_t i = 0; i < born.size(); ++i)
        EXPECT_TRUE(position(born[i]).equals(places[i % 4], 1e-5f)) << i;
    // The same deaths are not counted twice.
    child->update(now + 16);
    // The parent has not been updated in between, so its four deaths are still there to be read,
    // yet the child adds nothing.
    EXPECT_EQ(child->getLiveCount(), 8u);
}

// The limit bounds the total ever emitted, not the number alive. Each 7 ms step earns 70 births,
// so the first gives 70, the second only the 30 left, and later ones none, even after the
// particles die.
TEST_F(FxEmitterTest, ParticleLimitStopsBirthsUntilTheCountIsReset)
{
    Emitter e = makeEmitter();
    e->setParticleLimit(100);
    e->setBirthRate(10000.f);
    e->setLifeTime(0.02f, 0.f);
    uint32_t now = 0;
    e->update(now);
    for (int i = 0; i < 30; ++i)
    {
        e->update(now += 7);
        EXPECT_LE(e->getEmittedCount(), 100u);
    }
    EXPECT_EQ(e->getEmittedCount(), 100u);
    EXPECT_EQ(e->getLiveCount(), 0u) << "the limited particles died and none followed";
    e->resetEmittedCount();
    e->update(now += 7);
    // One step's worth of births: the time spent at the limit has not piled up any more.
    EXPECT_EQ(e->getEmittedCount(), 70u);
    e->reset();
    EXPECT_EQ(e->getLiveCount(), 0u);
    EXPECT_EQ(e->getEmittedCount(), 0u);
}

TEST_F(FxEmitterTest, LifeTimeSpreadAndParentMotion)
{
    Emitter e = makeEmitter();
    uint32_t now = 0;
    // No life time is set here, so this checks the default of one second with a spread of 0.05
    // either way.
    birthNow(*e, 1000, now);
    for (const SKeParticle* p : particles(*e))
    {
        EXPECT_GE(p->deathTime - p->birthTime, 0.95f - 1e-5f);
        EXPECT_LE(p->deathTime - p->birthTime, 1.05f + 1e-5f);
    }

    // Moved one unit in 100 ms: parent motion 0.5 adds 5 units per second.
    Emitter moving = makeEmitter();
    moving->setParentMotion(0.5f);
    moving->setBirthRate(1000.f);
    // The first update also fixes the place from which the following move is measured.
    moving->update(1000);
    irr::core::matrix4 at;
    at.setTranslation({1.f, 0.f, 0.f});
    moving->setTransform(at);
    moving->update(1100);
    // Emitter velocity is the distance moved over the time between updates: 1 unit in 0.1 s is 10
    // per second, of which particles inherit the 0.5 share, giving 5.
    EXPECT_TRUE(moving->getEmitterVelocity().equals({10.f, 0.f, 0.f}, 1e-4f));
    moving->update(1101);
    EXPECT_TRUE(velocity(particles(*moving).back()).equals({5.f, 0.f, 0.f}, 1e-4f));
}

TEST_F(FxEmitterTest, SortingOrdersBackToFront)
{
    Emitter e = makeEmitter();
    e->setGeneratorSize(10, 10, 10);
    e->setSorting(true);
    e->setEyePosition(0, 0, -20);
    e->setLifeTime(100.f, 0.f);
    // Moving particles change their distances between updates, so an order found once would not
    // stay right.
    e->setRandomVelocity(5.f);
    uint32_t now = 0;
    birthNow(*e, 777, now);
    for (int i = 0; i < 3; ++i)
    {
        e->update(now += 16);
        const auto all = particles(*e);
        ASSERT_EQ(all.size(), 777u);
        for (size_t k = 1; k < all.size(); ++k)
        {
            ASSERT_GE(all[k - 1]->sortKey, all[k]->sortKey);
            const vector3df d = position(all[k]) - vector3df(0, 0, -20);
            // The key is the squared distance to the eye, taken after this update's movement; a
            // key from before the move would not match.
            ASSERT_NEAR(all[k]->sortKey, d.getLengthSQ(), 1e-3f * d.getLengthSQ());
        }
    }
}

TEST_F(FxEmitterTest, SharedPoolIsOneForAllAndFreedWithItsLastUser)
{
    {
        // A capacity of 0 asks for the default size: 0x40000 particles for the shared pool,
        // 0x10000 for a private one.
        Emitter a = makeEmitter(0, true);
        Emitter b = makeEmitter(0, true);
        EXPECT_EQ(&a->getPool(), &b->getPool());
        EXPECT_EQ(a->getPool().capacity(), 0x40000u);
        uint32_t now = 0;
        birthNow(*a, 10, now);
        birthNow(*b, 20, now);
        EXPECT_EQ(a->getPool().freeCount(), 0x40000u - 30u);
        // Releasing an emitter returns its 10 particles to the pool, while the 20 of the other one
        // stay in use.
        a.reset();
        EXPECT_EQ(b->getPool().freeCount(), 0x40000u - 20u);
        EXPECT_EQ(makeEmitter(0, false)->getPool().capacity(), 0x10000u);
    }
    // Two shared emitters caused one allocation. Both are gone by now, so the next shared emitter
    // must allocate again, which the count of 2 below confirms.
    EXPECT_EQ(log.count("CKeFxEmitter: Allocate Shared ParticleBuffer"), 1);
    Emitter again = makeEmitter(0, true);
    EXPECT_EQ(again->getPool().freeCount(), 0x40000u);
    EXPECT_EQ(log.count("CKeFxEmitter: Allocate Shared ParticleBuffer"), 2);
}

TEST_F(FxEmitterTest, CurlNoiseDisplacesAlongTheField)
{
    // Declared before the emitter that receives its address, so it is destroyed after it.
    KeCurlNoise field;
    ASSERT_TRUE(field.buildCurlNoiseProcedural());
    Emitter e = makeEmitter(4096, false, &field);
    e->setLifeTime(100.f, 0.f);
    e->setGeneratorSize(8, 8, 8);
    e->setCurlNoisePower(2.f);
    e->setCurlNoiseFrequency(3.f);
    uint32_t now = 0;
    birthNow(*e, 50, now);
    std::vector<vector3df> before;
    for (const SKeParticle* p : particles(*e))
        before.push_back(position(p));
    e->update(now += 20);
    const auto after = particles(*e);
    for (size_t i = 0; i < after.size(); ++i)
    {
        const vector3df c = field.sampleCurlNoise(before[i] * 3.f);
        // The field is read at the old position times the frequency, and moves the particle
        // directly. With power 2, the factor 0.04 and a 0.02 s step, a field vector of length 1
        // displaces it by 0.0016.
        EXPECT_TRUE(position(after[i]).equals(before[i] + c * (2.f * 0.04f * 0.02f), 1e-4f));
    }
}

// What scripts and bad scenes can throw at an emitter: nothing crashes,
// nothing turns into NaN, nothing allocates per particle.
TEST_F(FxEmitterTest, SafetyTable)
{
    // Static constants can be used by the lambdas below without capturing them; a lambda with
    // captures would not convert to the plain function pointer in Case.
    static constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    static constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        void (*setup)(CKeFxEmitter&);
        uint32_t aliveAfterOneStep; // of the capacity-1000 pool's particles
    };
    const Case cases[] = {
        {"zero sizes",
         [](CKeFxEmitter& e)
         {
             e.setGeneratorSize(0, 0, 0);
             e.setParticleSize(0, 0);
             e.setExplosion(5);
             e.setVibration(3, 0);
         },
         100},
        {"zero life", [](CKeFxEmitter& e) { e.setLifeTime(0, 0); }, 0},
        {"negative life", [](CKeFxEmitter& e) { e.setLifeTime(-5, 0.1f); }, 0},
        {"enormous birth rate", [](CKeFxEmitter& e) { e.setBirthRate(1e30f); }, 1000},
        {"infinite birth rate refused", [](CKeFxEmitter& e) { e.setBirthRate(inf); }, 100},
        {"NaN settings refused",
         [](CKeFxEmitter& e)
         {
             e.setVelocity(nan, 0, 0);
             e.setGravity(0, nan, 0);
             e.setLifeTime(nan, 0);
             e.setCurlNoisePower(nan);
         },
         100},
        {"NaN position refused",
         [](CKeFxEmitter& e)
         {
             irr::core::matrix4 m;
             m.setTranslation({nan, 0, 0});
             e.setTransform(m);
         },
         100},
        {"resistance with weight 0",
         [](CKeFxEmitter& e)
         {
             e.setResistance(3, 0);
             e.setWeight(0, 0);
             e.setVelocity(0, 10, 0);
         },
         100},
        {"huge drag",
         [](CKeFxEmitter& e)
         {
             e.setResistance(1e6f, 0);
             e.setWeight(1, 0);
             e.setVelocity(0, 10, 0);
         },
         100},
        {"unknown nozzle", [](CKeFxEmitter& e) { e.setNozzleType(7); }, 0},
        {"mesh nozzle without mesh", [](CKeFxEmitter& e) { e.setNozzleType(4); }, 0},
        {"parent nozzle without parent", [](CKeFxEmitter& e) { e.setNozzleType(5); }, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Emitter e = makeEmitter(1000);
        // These working defaults come before the case's setup, so a refused setting leaves them in
        // force: 1000 per second for 0.1 s gives the 100 particles that most refusal cases expect.
        e->setLifeTime(10.f, 0.f);
        e->setBirthRate(1000.f);
        c.setup(*e);
        uint32_t now = 0;
        e->update(now);
        e->update(now += 100);
        // Births stop before the last step, which then only ages and moves what exists. Particles
        // without a positive life are gone after it.
        e->setBirthRate(0.f);
        e->update(now += 16);
        EXPECT_EQ(e->getLiveCount(), c.aliveAfterOneStep);
        // A particle slot may count as live, free or dead, but not as two of these at once, so the
        // sum cannot exceed the capacity.
        EXPECT_LE(e->getLiveCount() + e->getPool().freeCount() + e->getDeadCount(), 1000u);
        for (const SKeParticle* p : particles(*e))
            for (int k = 0; k < 4; ++k)
                ASSERT_TRUE(std::isfinite(p->position[k]) && std::isfinite(p->velocity[k]));
    }
}

TEST_F(FxEmitterTest, DragNeverReversesAndWeightZeroStops)
{
    Emitter e = makeEmitter();
    e->setVelocity(0, 10, 0);
    e->setResistance(2, 0);
    e->setWeight(0, 0);
    e->setLifeTime(100.f, 0.f);
    uint32_t now = 0;
    birthNow(*e, 1, now);
    // Weight divides the resistance, so zero weight is the limit of endless drag: the particle
    // stops instead of yielding an infinity or turning round.
    e->update(now += 16);
    EXPECT_EQ(velocity(e->getFirstParticle()), vector3df(0, 0, 0));

    Emitter light = makeEmitter();
    light->setVelocity(0, 10, 0);
    light->setResistance(2, 0);
    light->setWeight(4, 0);
    light->setLifeTime(100.f, 0.f);
    now = 0;
    birthNow(*light, 1, now);
    light->update(now += 100);
    // The loss is resistance / weight * time = 2 / 4 * 0.1 = 0.05 of the speed, leaving 9.5. The
    // tolerance is tight enough to tell this linear step from exponential decay, which would give
    // about 9.512.
    EXPECT_NEAR(velocity(light->getFirstParticle()).Y, 10.f * (1.f - 0.5f * 0.1f), 1e-4f);
}
