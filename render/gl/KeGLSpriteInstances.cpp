/*
 * Streams sprite records into a GL buffer and draws them as instances of one quad, using whatever
 * program is current. The first draw creates the three buffers, and release() zeroes their names
 * so that a later draw creates them again. Each draw sets the uniforms, uploads the records,
 * points the attributes at them batch by batch and then undoes its array state, because Irrlicht's
 * own drawing relies on client arrays. A GL context must be current for draw, and for release
 * while buffers exist.
 */
#include "render/gl/KeGLSpriteInstances.h"

#include "core/KeLog.h"
#include "render/gl/IKeVideoDriverExt.h"
#include "render/gl/KeGL.h"

#include <algorithm>

namespace
{
// The record as three instanced attributes of three floats each.
constexpr const auto& kAttributes = kSpriteInstanceAttributes;
// Nine floats of four bytes: a stride of 36 bytes.
constexpr GLsizei kRecordBytes = KE_SPRITE_RECORD_FLOATS * sizeof(float);

// Irrlicht's matrix4 is stored as GL expects a column-major matrix.
void setUniforms(GLuint program, const SKeSpriteDraw& draw)
{
    // A uniform the program lacks gives location -1, which the glUniform calls ignore. Those calls
    // write to the program in use, so the one passed in must be current.
    const auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
    glUniformMatrix4fv(at("uViewProjection"), 1, GL_FALSE, draw.viewProjection.pointer());
    glUniform3f(at("uRight"), draw.right.X, draw.right.Y, draw.right.Z);
    glUniform3f(at("uUp"), draw.up.X, draw.up.Y, draw.up.Z);
    glUniform1f(at("uTime"), draw.time);
    glUniform1f(at("uSize"), draw.size);
    glUniform1f(at("uRotation"), draw.rotation);
    glUniform4f(at("uColor"), draw.color.r, draw.color.g, draw.color.b, draw.color.a);
    glUniform1i(at("uColorKeyCount"), draw.colorKeyCount);
    // The key arrays go up at full length whatever the key counts say.
    glUniform1fv(at("uColorKeyPositions"), KE_SPRITE_GRADIENT_KEYS, draw.colorKeyPositions);
    glUniform4fv(at("uColorKeyValues"), KE_SPRITE_GRADIENT_KEYS, &draw.colorKeyValues[0][0]);
    glUniform1i(at("uSizeKeyCount"), draw.sizeKeyCount);
    glUniform1fv(at("uSizeKeyPositions"), KE_SPRITE_GRADIENT_KEYS, draw.sizeKeyPositions);
    glUniform1fv(at("uSizeKeyValues"), KE_SPRITE_GRADIENT_KEYS, draw.sizeKeyValues);
    glUniform1i(at("uImage"), 0);
}
} // namespace

KeGLSpriteInstances::~KeGLSpriteInstances()
{
    release();
}

void KeGLSpriteInstances::release()
{
    // The test keeps a destructor that runs after release, or without any draw, from calling GL at
    // all.
    const GLuint buffers[3] = {quad_, indices_, instances_};
    if (quad_ || indices_ || instances_)
        glDeleteBuffers(3, buffers);
    quad_ = indices_ = instances_ = 0;
}

bool KeGLSpriteInstances::create()
{
    keLog(KE_LOG_INFO, "CKeGLVideoDriverExt: Allocate VertexBuffer for Particles");
    GLuint buffers[3] = {0, 0, 0};
    glGenBuffers(3, buffers);
    quad_ = buffers[0];
    indices_ = buffers[1];
    instances_ = buffers[2];
    const float corners[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    // Both triangles share the diagonal from (0,0) to (1,1) and run counter-clockwise in corner
    // space.
    const uint16_t order[6] = {0, 2, 1, 0, 3, 2};
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof order, order, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(KE_SPRITE_INSTANCE_CAPACITY) * kRecordBytes, nullptr,
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Storage failures show only through glGetError. Releasing leaves quad_ at zero, so the next
    // draw tries again.
    if (glGetError() != GL_NO_ERROR)
    {
        keLogError("CKeGLVideoDriverExt: Failed to allocate the vertex buffers");
        release();
        return false;
    }
    return true;
}

int KeGLSpriteInstances::draw(const float* records, uint32_t count, const SKeSpriteDraw& uniforms)
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (program == 0 || count == 0)
        return -1;
    // The three buffers are made and dropped together, so quad_ answers for all of them.
    if (!quad_ && !create())
        return -1;
    GLint locations[3];
    for (int i = 0; i < 3; ++i)
        locations[i] = glGetAttribLocation(GLuint(program), kAttributes[i]);
    // Records past the capacity are dropped, not put into a second upload.
    const uint32_t n = std::min(count, KE_SPRITE_INSTANCE_CAPACITY);
    setUniforms(GLuint(program), uniforms);

    // One upload per draw; orphaning the store lets the driver keep the
    // previous one for frames still in flight.
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(KE_SPRITE_INSTANCE_CAPACITY) * kRecordBytes, nullptr,
                 GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(n) * kRecordBytes, records);

    // Irrlicht left its own client arrays pointing at its last mesh: only
    // the corner (as gl_Vertex) and the instance attributes may be read.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    // Texture coordinate arrays are enabled per client unit, so each unit has to be selected in
    // turn.
    for (int unit = 0; unit < 4; ++unit)
    {
        glClientActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
    // glVertexPointer remembers the buffer bound when it is called, so binding the instance store
    // afterwards leaves the corners in place.
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);

    int calls = 0;
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    // 10000 sprites take three calls, of 4096, 4096 and 1808 instances.
    for (uint32_t first = 0; first < n; first += KE_SPRITE_INSTANCE_BATCH)
    {
        const uint32_t batch = std::min(KE_SPRITE_INSTANCE_BATCH, n - first);
        for (int i = 0; i < 3; ++i)
        {
            if (locations[i] < 0)
                continue;
            glEnableVertexAttribArray(GLuint(locations[i]));
            // Every batch counts its instances from zero, so the pointers move instead: for first
            // = 4096 and i = 1 the offset is 4096 * 36 + 12 = 147468 bytes.
            const size_t offset = size_t(first) * kRecordBytes + size_t(i) * 3 * sizeof(float);
            glVertexAttribPointer(GLuint(locations[i]), 3, GL_FLOAT, GL_FALSE, kRecordBytes,
                                  reinterpret_cast<const void*>(offset));
            // A divisor of 1 steps the attribute once per sprite, not once per corner.
            glVertexAttribDivisor(GLuint(locations[i]), 1);
        }
        glDrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, GLsizei(batch));
        ++calls;
    }
    for (int i = 0; i < 3; ++i)
        if (locations[i] >= 0)
        {
            // Left at 1, the divisor would hold for the next user of the same location.
            glVertexAttribDivisor(GLuint(locations[i]), 0);
            glDisableVertexAttribArray(GLuint(locations[i]));
        }
    // The pop gives back the array buffer bound when the client state was
    // pushed (the instance store): Irrlicht draws from client memory and
    // would read its next vertices out of that buffer. Nothing stays bound.
    glPopClientAttrib();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return calls;
}
