// A particle emitter after LightWave's particle settings: a nozzle births
// particles with a life time and an initial velocity, and every update moves
// them under gravity, resistance, jitter and curl noise. The setters are in
// the order scripts and scenes know them; the particle node calls update once
// per frame and reads the particles back for drawing.
#pragma once

#include <cstdint>
#include <irrlicht/IReferenceCounted.h>
#include <irrlicht/matrix4.h>
#include <irrlicht/vector3d.h>

namespace irr::scene
{
class IMesh;
}

// Where particles are born (engine values; scenes number them differently).
enum class EKeNozzle : uint32_t
{
    Box = 0,          // a uniform point of the generator box
    Sphere = 1,       // a point of the ellipsoid of the generator size
    MeshVertices = 2, // the mesh's vertices in order
    MeshNormals = 3,  // the same, exploding along the vertex normals
    MeshSurface = 4,  // a random point of the mesh surface
    Parent = 5,       // the parent emitter's live particles
    ParentDeaths = 6, // where the parent's particles died
};

// Floats per particle in what the emitter hands the renderer: position x, y,
// z; birth time; death time; 0; velocity x, y, z.
constexpr int KE_PARTICLE_RECORD_FLOATS = 9;

class IKeFxEmitter : public irr::IReferenceCounted
{
public:
    ~IKeFxEmitter() override = default;

    virtual void setBirthRate(float perSecond) = 0;
    virtual void setGeneratorSize(float x, float y, float z) = 0;
    virtual void setParticleLimit(uint32_t limit) = 0;
    virtual void setWeight(float value, float spread) = 0;
    virtual void setParticleSize(float value, float spread) = 0;
    virtual void setResistance(float value, float spread) = 0;
    virtual void setLifeTime(float seconds, float spread) = 0;
    virtual void setVelocity(float x, float y, float z) = 0;
    virtual void setExplosion(float value) = 0;
    virtual void setVibration(float value, float spread) = 0;
    virtual void setGravity(float x, float y, float z) = 0;
    virtual void setCenterPosition(float x, float y, float z) = 0;
    virtual void setThreshold(float value) = 0;
    virtual void setParentMotion(float value) = 0;
    virtual void setPositionBlur(float value) = 0;
    virtual void setRandomVelocity(float value) = 0;
    virtual void setCurlNoisePower(float value) = 0;
    virtual void setCurlNoiseFrequency(float value) = 0;
    virtual void setTransform(const irr::core::matrix4& world) = 0;
    virtual void setEyePosition(float x, float y, float z) = 0;
    virtual void setSorting(bool on) = 0;
    virtual void setNozzleType(uint32_t type) = 0;
    virtual void setNozzleMesh(irr::scene::IMesh* mesh) = 0;
    virtual void setParentEmitter(IKeFxEmitter* parent) = 0;
    virtual uint32_t getLiveCount() const = 0;
    virtual void reset() = 0;
    virtual void resetEmittedCount() = 0;

    // Advances to `nowMs` (engine time, milliseconds).
    virtual void update(uint32_t nowMs) = 0;
    // Up to `maxCount` live particles, oldest first, as records of
    // KE_PARTICLE_RECORD_FLOATS floats; returns how many were written.
    virtual uint32_t copyParticles(float* out, uint32_t maxCount) const = 0;
};
