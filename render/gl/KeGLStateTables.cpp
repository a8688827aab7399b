/*
 * Maps engine and Irrlicht render-state values to GL enums, one switch per kind of state. The
 * switches have no default branch, so an unlisted value falls out to the empty result at the end.
 * Callers must test the optional itself and not the number in it, because GL_ZERO is a valid
 * answer whose value is 0.
 */
#include "render/gl/KeGLStateTables.h"

#include "render/gl/KeGL.h"

std::optional<KeGLenum> keGLBlendFactor(EKeBlendFactor factor)
{
    switch (factor)
    {
    case EKeBlendFactor::Zero:
        return GL_ZERO;
    case EKeBlendFactor::One:
        return GL_ONE;
    case EKeBlendFactor::DstColor:
        return GL_DST_COLOR;
    case EKeBlendFactor::OneMinusDstColor:
        return GL_ONE_MINUS_DST_COLOR;
    case EKeBlendFactor::SrcColor:
        return GL_SRC_COLOR;
    case EKeBlendFactor::OneMinusSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case EKeBlendFactor::SrcAlpha:
        return GL_SRC_ALPHA;
    case EKeBlendFactor::OneMinusSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case EKeBlendFactor::DstAlpha:
        return GL_DST_ALPHA;
    case EKeBlendFactor::OneMinusDstAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case EKeBlendFactor::SrcAlphaSaturate:
        return GL_SRC_ALPHA_SATURATE;
    // This factor takes its colour from glBlendColor, which has to be set separately.
    case EKeBlendFactor::Constant:
        return GL_CONSTANT_COLOR;
    }
    return std::nullopt;
}

std::optional<KeGLenum> keGLBlendOperation(irr::video::E_BLEND_OPERATION operation)
{
    switch (operation)
    {
    case irr::video::EBO_ADD:
        return GL_FUNC_ADD;
    case irr::video::EBO_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case irr::video::EBO_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    // GL ignores the blend factors for minimum and maximum, so the three variants come out alike.
    case irr::video::EBO_MIN:
    case irr::video::EBO_MIN_FACTOR:
    case irr::video::EBO_MIN_ALPHA:
        return GL_MIN;
    case irr::video::EBO_MAX:
    case irr::video::EBO_MAX_FACTOR:
    case irr::video::EBO_MAX_ALPHA:
        return GL_MAX;
    // Listed so that the switch names it, yet it ends in the same empty result as an unknown
    // value.
    case irr::video::EBO_NONE:
        break;
    }
    return std::nullopt;
}

std::optional<KeGLenum> keGLStencilOp(EKeStencilOp op)
{
    switch (op)
    {
    case EKeStencilOp::Keep:
        return GL_KEEP;
    case EKeStencilOp::Zero:
        return GL_ZERO;
    case EKeStencilOp::Replace:
        return GL_REPLACE;
    // The saturating forms stop at the ends of the range, while the plain ones further down wrap:
    // in an 8-bit stencil, 255 stays 255 with GL_INCR and becomes 0 with GL_INCR_WRAP.
    case EKeStencilOp::IncrementSaturate:
        return GL_INCR;
    case EKeStencilOp::DecrementSaturate:
        return GL_DECR;
    case EKeStencilOp::Invert:
        return GL_INVERT;
    case EKeStencilOp::Increment:
        return GL_INCR_WRAP;
    case EKeStencilOp::Decrement:
        return GL_DECR_WRAP;
    }
    return std::nullopt;
}

std::optional<KeGLenum> keGLComparison(EKeComparison comparison)
{
    switch (comparison)
    {
    case EKeComparison::Never:
        return GL_NEVER;
    case EKeComparison::Less:
        return GL_LESS;
    case EKeComparison::Equal:
        return GL_EQUAL;
    case EKeComparison::LessEqual:
        return GL_LEQUAL;
    case EKeComparison::Greater:
        return GL_GREATER;
    case EKeComparison::NotEqual:
        return GL_NOTEQUAL;
    case EKeComparison::GreaterEqual:
        return GL_GEQUAL;
    case EKeComparison::Always:
        return GL_ALWAYS;
    }
    return std::nullopt;
}
