/*
 * Compiles GLSL for one or both shader stages into a GL program, or restores one from a saved
 * driver binary, then uploads shader constants by their index in the reflection tables. Both
 * factories return null on failure and end in bindTables, which looks up the uniform locations and
 * assigns the sampler units. The uploads go through glUniform calls, which act on the program in
 * use, so a caller has to make this program current before setFloats, setInts or
 * setViewportAdjust.
 */
#include "render/gl/KeGLProgram.h"

#include <algorithm>

namespace
{

// GL counts the terminating NUL in the log length and reports 0 when there is no log. The buffer
// therefore holds at least one character, and returning through c_str() cuts the text at the NUL.
std::string shaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log.c_str();
}

std::string programLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return log.c_str();
}

// Returns a shader the caller must delete, or 0 after appending the compiler's log to errors. Text
// already in errors is kept.
GLuint compileStage(GLenum type, const std::string& source, std::string& errors)
{
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    errors += shaderLog(shader);
    glDeleteShader(shader);
    return 0;
}

// The switch key puts columns in the tens and rows in the units, matching GL's naming: 4 columns
// of 3 rows give 43 and glUniformMatrix4x3fv. GL_FALSE means the data is taken column by column,
// without a transpose.
void uploadFloatMatrix(GLint location, int columns, int rows, GLsizei count, const float* data)
{
    switch (columns * 10 + rows)
    {
    case 22:
        glUniformMatrix2fv(location, count, GL_FALSE, data);
        break;
    case 33:
        glUniformMatrix3fv(location, count, GL_FALSE, data);
        break;
    case 44:
        glUniformMatrix4fv(location, count, GL_FALSE, data);
        break;
    case 23:
        glUniformMatrix2x3fv(location, count, GL_FALSE, data);
        break;
    case 24:
        glUniformMatrix2x4fv(location, count, GL_FALSE, data);
        break;
    case 32:
        glUniformMatrix3x2fv(location, count, GL_FALSE, data);
        break;
    case 34:
        glUniformMatrix3x4fv(location, count, GL_FALSE, data);
        break;
    case 42:
        glUniformMatrix4x2fv(location, count, GL_FALSE, data);
        break;
    case 43:
        glUniformMatrix4x3fv(location, count, GL_FALSE, data);
        break;
    default:
        break;
    }
}

// Here count is in whole vectors, not floats, so data must hold rows * count values; fitElements
// produces arrays of that size.
void uploadFloatVector(GLint location, int rows, GLsizei count, const float* data)
{
    switch (rows)
    {
    case 1:
        glUniform1fv(location, count, data);
        break;
    case 2:
        glUniform2fv(location, count, data);
        break;
    case 3:
        glUniform3fv(location, count, data);
        break;
    default:
        glUniform4fv(location, count, data);
        break;
    }
}

void uploadIntVector(GLint location, int rows, GLsizei count, const GLint* data)
{
    switch (rows)
    {
    case 1:
        glUniform1iv(location, count, data);
        break;
    case 2:
        glUniform2iv(location, count, data);
        break;
    case 3:
        glUniform3iv(location, count, data);
        break;
    default:
        glUniform4iv(location, count, data);
        break;
    }
}

// Whole elements fit for the constant; a short last element is zero-padded,
// as a partial register write leaves the rest of it undefined in Direct3D.
template <class T>
std::vector<T> fitElements(const T* data, int count, int perElement, int maxElements, int& elements)
{
    // Rounds up to whole elements, then caps at the constant's size. With 4 values per element and
    // room for 3, 6 values give 2 elements, the last two values being zero; 20 values give 3
    // elements and the copy stops after 12.
    elements = std::min((count + perElement - 1) / perElement, maxElements);
    std::vector<T> out(static_cast<size_t>(elements * perElement), T{});
    std::copy_n(data, std::min(count, elements * perElement), out.begin());
    return out;
}

} // namespace

// The new program is owned by the unique_ptr from the start, so the early returns below free it
// through the destructor.
std::unique_ptr<KeGLProgram> KeGLProgram::link(const SKeGlslShader* vertex,
                                               const SKeGlslShader* pixel, std::string& errors)
{
    std::unique_ptr<KeGLProgram> program(new KeGLProgram);
    program->program_ = glCreateProgram();
    GLuint stages[2] = {0, 0};
    if (vertex && !(stages[0] = compileStage(GL_VERTEX_SHADER, vertex->source, errors)))
        return nullptr;
    if (pixel && !(stages[1] = compileStage(GL_FRAGMENT_SHADER, pixel->source, errors)))
    {
        // The vertex shader is not attached yet, so deleting the program would not free it.
        if (stages[0])
            glDeleteShader(stages[0]);
        return nullptr;
    }
    for (GLuint stage : stages)
        if (stage)
            glAttachShader(program->program_, stage);
    // The compiled-shader cache keeps the linked binary for the next start.
    glProgramParameteri(program->program_, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    // The hint above takes effect at the next link, so it has to be set before this call.
    glLinkProgram(program->program_);
    // A shader that is still attached is merely flagged for deletion here; GL frees it once the
    // program goes away.
    for (GLuint stage : stages)
        if (stage)
            glDeleteShader(stage);
    GLint ok = GL_FALSE;
    glGetProgramiv(program->program_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE)
    {
        errors += programLog(program->program_);
        return nullptr;
    }
    program->bindTables(vertex ? &vertex->reflection : nullptr,
                        pixel ? &pixel->reflection : nullptr);
    return program;
}

// At least one reflection table is needed, because the binary does not carry the tables that map
// constant indices to uniform names.
std::unique_ptr<KeGLProgram> KeGLProgram::fromBinary(uint32_t format,
                                                     std::span<const uint8_t> binary,
                                                     const SKeShaderReflection* vertex,
                                                     const SKeShaderReflection* pixel)
{
    if (binary.empty() || (!vertex && !pixel))
        return nullptr;
    std::unique_ptr<KeGLProgram> program(new KeGLProgram);
    program->program_ = glCreateProgram();
    // Flags left by earlier calls are not this call's verdict. GL keeps one
    // flag per kind of error, so a few reads clear them all.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
    glProgramBinary(program->program_, static_cast<GLenum>(format), binary.data(),
                    static_cast<GLsizei>(binary.size()));
    // A format the driver does not know raises a GL error, while a binary it rejects shows in the
    // link status, so both are checked. The loop is bounded so that a context that keeps reporting
    // errors cannot hang it.
    bool refused = false;
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
        refused = true;
    GLint ok = GL_FALSE;
    glGetProgramiv(program->program_, GL_LINK_STATUS, &ok);
    if (refused || ok != GL_TRUE)
        return nullptr;
    program->bindTables(vertex, pixel);
    return program;
}

// outFormat is written on success alone, but out may already be overwritten when this returns
// false. The format has to be stored with the bytes, since fromBinary needs both.
bool KeGLProgram::binary(uint32_t& outFormat, std::vector<uint8_t>& out) const
{
    GLint length = 0;
    glGetProgramiv(program_, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0)
        return false;
    out.assign(static_cast<size_t>(length), 0);
    GLsizei written = 0;
    GLenum format = 0;
    glGetProgramBinary(program_, length, &written, &format, out.data());
    if (written <= 0)
        return false;
    // The driver may write fewer bytes than it announced, so the excess is cut off.
    out.resize(static_cast<size_t>(written));
    outFormat = format;
    return true;
}

// Setting sampler units needs this program in use, so the caller's current program is saved first
// and put back at the end.
void KeGLProgram::bindTables(const SKeShaderReflection* vertex, const SKeShaderReflection* pixel)
{
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(program_);
    bindTable(vertex_, vertex, EKeShaderStage::Vertex);
    bindTable(pixel_, pixel, EKeShaderStage::Pixel);
    clipAdjust_ = glGetUniformLocation(program_, "ke_ClipAdjust");
    vposAdjust_ = glGetUniformLocation(program_, "ke_VposAdjust");
    glUseProgram(static_cast<GLuint>(previous));
}

KeGLProgram::~KeGLProgram()
{
    if (program_)
        glDeleteProgram(program_);
}

void KeGLProgram::bindTable(Table& table, const SKeShaderReflection* reflection,
                            EKeShaderStage stage)
{
    if (!reflection)
        return;
    table.present = true;
    table.reflection = *reflection;
    for (const auto& constant : table.reflection.constants)
    {
        const GLint location = glGetUniformLocation(program_, constant.glName.c_str());
        // Pushed even when the location is -1, so that locations stays parallel to the
        // reflection's constants and one index serves both.
        table.locations.push_back(location);
        if (constant.kind != EKeConstantKind::Sampler || location < 0)
            continue;
        // A sampler array takes consecutive registers: 3 elements from register 2 get the units of
        // registers 2, 3 and 4.
        std::vector<GLint> units(static_cast<size_t>(constant.elements));
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = keSamplerUnit(stage, constant.registerIndex + static_cast<int>(i));
        glUniform1iv(location, static_cast<GLsizei>(units.size()), units.data());
    }
}

// False means a bad index, null data or a count below 1. A constant without a location still
// counts as success.
bool KeGLProgram::setFloats(EKeShaderStage stage, int constant, const float* data, int count) const
{
    const Table& table = tableOf(stage);
    if (constant < 0 || static_cast<size_t>(constant) >= table.locations.size() || !data ||
        count <= 0)
        return false;
    const SKeShaderConstant& c = table.reflection.constants[static_cast<size_t>(constant)];
    const GLint location = table.locations[static_cast<size_t>(constant)];
    if (c.kind == EKeConstantKind::Sampler)
        return true;
    if (location < 0)
        return true; // declared but optimised away by the GL compiler
    if (c.kind != EKeConstantKind::Float)
    {
        // The conversion drops fractions, so 2.7 becomes 2. setInts converts back for Float
        // constants alone, which are excluded here, so the two methods cannot call each other
        // endlessly.
        std::vector<GLint> ints(data, data + count);
        return setInts(stage, constant, ints.data(), count);
    }
    int elements = 0;
    const auto values = fitElements(data, count, c.rows * c.columns, c.elements, elements);
    if (c.columns > 1)
        uploadFloatMatrix(location, c.columns, c.rows, elements, values.data());
    else
        uploadFloatVector(location, c.rows, elements, values.data());
    return true;
}

bool KeGLProgram::setInts(EKeShaderStage stage, int constant, const int* data, int count) const
{
    const Table& table = tableOf(stage);
    if (constant < 0 || static_cast<size_t>(constant) >= table.locations.size() || !data ||
        count <= 0)
        return false;
    const SKeShaderConstant& c = table.reflection.constants[static_cast<size_t>(constant)];
    const GLint location = table.locations[static_cast<size_t>(constant)];
    if (c.kind == EKeConstantKind::Sampler || location < 0)
        return true;
    if (c.kind == EKeConstantKind::Float)
    {
        std::vector<float> floats(data, data + count);
        return setFloats(stage, constant, floats.data(), count);
    }
    int elements = 0;
    const auto values = fitElements(data, count, c.rows, c.elements, elements);
    uploadIntVector(location, c.rows, elements, values.data());
    return true;
}

// Clip space is 2 units wide, so 1/width is half a pixel: 800 by 600 gives (0.00125, -0.00167). A
// zero size skips this uniform to avoid dividing by zero.
void KeGLProgram::setViewportAdjust(int width, int height, bool topRowFirst) const
{
    if (clipAdjust_ >= 0 && width > 0 && height > 0)
        glUniform4f(clipAdjust_, 1.f / static_cast<float>(width), -1.f / static_cast<float>(height),
                    0.f, 0.f);
    // The pair is (0, 1) when the top row comes first, otherwise (height, -1). Taken as offset and
    // scale, a height of 600 turns row position 0.5 into 599.5, counting from the opposite edge.
    if (vposAdjust_ >= 0)
        glUniform2f(vposAdjust_, topRowFirst ? 0.f : static_cast<float>(height),
                    topRowFirst ? 1.f : -1.f);
}
