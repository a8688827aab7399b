#include "render/gl/KeGLStateTables.h"

#include "render/gl/IKeVideoDriverExt.h"
#include "render/gl/KeGL.h"

#include <array>

std::optional<KeGLenum> keGLBlendFactor(int code)
{
    static constexpr std::array<KeGLenum, 11> kFactors = {GL_ZERO,
                                                          GL_ONE,
                                                          GL_DST_COLOR,
                                                          GL_ONE_MINUS_DST_COLOR,
                                                          GL_SRC_COLOR,
                                                          GL_ONE_MINUS_SRC_COLOR,
                                                          GL_SRC_ALPHA,
                                                          GL_ONE_MINUS_SRC_ALPHA,
                                                          GL_DST_ALPHA,
                                                          GL_ONE_MINUS_DST_ALPHA,
                                                          GL_SRC_ALPHA_SATURATE};
    if (code == KE_BLEND_FACTOR_CONSTANT)
        return GL_CONSTANT_COLOR;
    if (code < 0 || code >= static_cast<int>(kFactors.size()))
        return std::nullopt;
    return kFactors[static_cast<size_t>(code)];
}

std::optional<KeGLenum> keGLBlendOperation(int code)
{
    switch (code)
    {
    case 1:
        return GL_FUNC_ADD;
    case 2:
        return GL_FUNC_SUBTRACT;
    case 3:
        return GL_FUNC_REVERSE_SUBTRACT;
    case 4:
    case 6:
    case 8:
        return GL_MIN;
    case 5:
    case 7:
    case 9:
        return GL_MAX;
    default:
        return std::nullopt;
    }
}

std::optional<KeGLenum> keGLStencilOp(int code)
{
    static constexpr std::array<KeGLenum, 8> kOps = {
        GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    if (code < 1 || code > static_cast<int>(kOps.size()))
        return std::nullopt;
    return kOps[static_cast<size_t>(code - 1)];
}

std::optional<KeGLenum> keGLStencilFunc(int comparison)
{
    switch (comparison)
    {
    case 0:
    case 7:
        return GL_ALWAYS;
    case 1:
        return GL_LEQUAL;
    case 2:
        return GL_EQUAL;
    case 3:
        return GL_LESS;
    case 4:
        return GL_NOTEQUAL;
    case 5:
        return GL_GEQUAL;
    case 6:
        return GL_GREATER;
    case 8:
        return GL_NEVER;
    default:
        return std::nullopt;
    }
}
