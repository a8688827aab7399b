// Camera-facing sprites drawn by instancing: one unit quad, one record of
// nine floats per sprite, buffers made on first use and shared by every
// caller of the driver.
#pragma once

#include <cstdint>

struct SKeSpriteDraw;

// Records a single upload may hold, and instances per draw call.
constexpr uint32_t KE_SPRITE_INSTANCE_CAPACITY = 65536;
constexpr uint32_t KE_SPRITE_INSTANCE_BATCH = 4096;
constexpr uint32_t KE_SPRITE_RECORD_FLOATS = 9;

class KeGLSpriteInstances
{
public:
    KeGLSpriteInstances() = default;
    ~KeGLSpriteInstances();
    KeGLSpriteInstances(const KeGLSpriteInstances&) = delete;
    KeGLSpriteInstances& operator=(const KeGLSpriteInstances&) = delete;

    // Draws min(count, capacity) sprites with the program in use; see
    // IKeVideoDriverExt::drawSpriteInstances for what the program reads.
    // Returns the number of draw calls made; -1 when nothing could be drawn.
    int draw(const float* records, uint32_t count, const SKeSpriteDraw& uniforms);
    void release();

private:
    bool create();

    unsigned quad_ = 0, indices_ = 0, instances_ = 0;
};
