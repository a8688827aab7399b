// A linked GL program made of the vertex and pixel halves of a shader
// material, with the uniform locations of both constant tables.
#pragma once

#include "render/gl/KeGL.h"
#include "render/gl/KeSpirvToGlsl.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class KeGLProgram
{
public:
    // Either stage may be missing: GL's fixed function then runs that stage.
    static std::unique_ptr<KeGLProgram> link(const SKeGlslShader* vertex,
                                             const SKeGlslShader* pixel, std::string& errors);
    // A program from a binary the driver gave earlier, with the constant
    // tables it was linked with; null when the driver refuses the binary.
    static std::unique_ptr<KeGLProgram> fromBinary(uint32_t format, std::span<const uint8_t> binary,
                                                   const SKeShaderReflection* vertex,
                                                   const SKeShaderReflection* pixel);
    // The driver's binary of this program; false when it offers none.
    bool binary(uint32_t& outFormat, std::vector<uint8_t>& out) const;
    ~KeGLProgram();
    KeGLProgram(const KeGLProgram&) = delete;
    KeGLProgram& operator=(const KeGLProgram&) = delete;

    GLuint id() const { return program_; }
    bool hasStage(EKeShaderStage stage) const { return tableOf(stage).present; }
    const SKeShaderReflection& reflection(EKeShaderStage stage) const
    {
        return tableOf(stage).reflection;
    }

    // Uploads to a constant of the bound program; count is in floats or ints.
    // Samplers are bound at link time, so their uploads succeed doing nothing.
    bool setFloats(EKeShaderStage stage, int constant, const float* data, int count) const;
    bool setInts(EKeShaderStage stage, int constant, const int* data, int count) const;

    // The viewport conventions that make GL rasterise like Direct3D 9.
    void setViewportAdjust(int width, int height, bool topRowFirst) const;

private:
    struct Table
    {
        bool present = false;
        SKeShaderReflection reflection;
        std::vector<GLint> locations;
    };

    KeGLProgram() = default;
    const Table& tableOf(EKeShaderStage stage) const
    {
        return stage == EKeShaderStage::Vertex ? vertex_ : pixel_;
    }
    void bindTable(Table& table, const SKeShaderReflection* reflection, EKeShaderStage stage);
    void bindTables(const SKeShaderReflection* vertex, const SKeShaderReflection* pixel);

    GLuint program_ = 0;
    Table vertex_;
    Table pixel_;
    GLint clipAdjust_ = -1;
    GLint vposAdjust_ = -1;
};
