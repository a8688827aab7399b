/*
 * Keeps the blend, stencil, depth-bias, border-colour and sampler state the engine wants and
 * writes it over the GL state Irrlicht has set. Each render-state setter stores its value and runs
 * the matching apply helper, so it takes effect at once, while engine textures wait for apply().
 * That call binds the textures and runs the helpers again before a draw. Where part of Irrlicht's
 * state must survive, such as the colour blend factors, the helpers read it back from GL, so they
 * have to run after Irrlicht has set its own.
 */
#include "render/gl/CKeGLRenderState.h"

#include "render/gl/KeGL.h"
#include "render/gl/KeSpirvToGlsl.h"

namespace
{

void toFloats(irr::video::SColor color, GLfloat out[4])
{
    out[0] = static_cast<GLfloat>(color.getRed()) / 255.f;
    out[1] = static_cast<GLfloat>(color.getGreen()) / 255.f;
    out[2] = static_cast<GLfloat>(color.getBlue()) / 255.f;
    out[3] = static_cast<GLfloat>(color.getAlpha()) / 255.f;
}

GLint getInt(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

CKeGLRenderState::CKeGLRenderState()
    : alphaSource_(GL_ONE), alphaDestination_(GL_ZERO), alphaOperation_(GL_FUNC_ADD),
      stencilPassOp_(GL_KEEP), stencilFunc_(GL_ALWAYS)
{
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    // 24 depth bits give 1u << 24 = 16777216 steps over the [0, 1] range. Zero bits keep the
    // member's default, and the upper bound keeps the shift below the width of a 32-bit integer.
    if (depthBits > 0 && depthBits < 32)
        depthUnitsPerBias_ = static_cast<float>(1u << depthBits);
}

void CKeGLRenderState::enableSeparateAlpha(bool enable)
{
    const bool was = separateAlpha_;
    separateAlpha_ = enable;
    // Turning the state off must still run applyBlend once, so that the alpha half follows the
    // colour half again. If it was off already there is nothing to undo.
    if (enable || was)
        applyBlend();
}

void CKeGLRenderState::setAlphaFactors(uint32_t source, uint32_t destination)
{
    alphaSource_ = source;
    alphaDestination_ = destination;
    applyBlend();
}

void CKeGLRenderState::setAlphaSource(uint32_t source)
{
    alphaSource_ = source;
    applyBlend();
}

void CKeGLRenderState::setAlphaOperation(uint32_t operation)
{
    alphaOperation_ = operation;
    applyBlend();
}

void CKeGLRenderState::setBlendColor(irr::video::SColor color)
{
    // Nothing resets this flag: from the first colour on, apply() runs applyBlend even with
    // separate alpha off.
    blendColorSet_ = true;
    blendColor_ = color;
    applyBlend();
}

void CKeGLRenderState::setDepthBias(float bias, float slopeScale)
{
    const bool was = depthBias_ != 0.f || slopeScale_ != 0.f;
    depthBias_ = bias;
    slopeScale_ = slopeScale;
    // applyDepthBias returns early when both values are zero, so the offset has to be switched off
    // here, and only if this class had it on.
    if (was && bias == 0.f && slopeScale == 0.f)
        glDisable(GL_POLYGON_OFFSET_FILL);
    applyDepthBias();
}

void CKeGLRenderState::enableStencil(bool enable)
{
    stencil_ = enable;
    if (!enable)
        glDisable(GL_STENCIL_TEST);
    applyStencil();
}

void CKeGLRenderState::setStencilPassOp(uint32_t op)
{
    stencilPassOp_ = op;
    applyStencil();
}

void CKeGLRenderState::setStencilFunc(uint32_t func)
{
    stencilFunc_ = func;
    applyStencil();
}

void CKeGLRenderState::setBorderColor(int stage, irr::video::SColor color)
{
    if (stage < 0 || stage >= kBorderStages)
        return;
    borderSet_[static_cast<size_t>(stage)] = true;
    borderColor_[static_cast<size_t>(stage)] = color;
    applyBorderColors();
}

bool CKeGLRenderState::setEngineTexture(int stage, CKeGLTexture* texture)
{
    int unit = stage;
    // Vertex stages are folded onto the units from the base upward: stage 258 becomes base + 1.
    // Pixel stages keep their number and must stay below that base, so the two ranges do not share
    // a unit.
    if (stage >= 257 && stage <= 260)
        unit = KE_VERTEX_SAMPLER_UNIT_BASE + stage - 257;
    else if (stage < 0 || stage >= KE_VERTEX_SAMPLER_UNIT_BASE)
        return false;
    engineTextures_[static_cast<size_t>(unit)] = KeIrrPtr<CKeGLTexture>::share(texture);
    return true;
}

void CKeGLRenderState::forgetEngineTexture(CKeGLTexture* texture)
{
    // One texture may sit on several units, so the search goes on after the first hit. Only the
    // references are dropped; the GL bindings are not touched.
    for (auto& bound : engineTextures_)
        if (bound.get() == texture)
            bound.reset();
}

// Irrlicht binds 2D textures on its four units and remembers them; an engine
// 2D texture on one of those units is bound over Irrlicht's for the draw and
// Irrlicht's binding is put back when the engine material is left. Cube and
// volume textures use targets Irrlicht never touches.
void CKeGLRenderState::bindEngineTextures()
{
    for (size_t unit = 0; unit < engineTextures_.size(); ++unit)
    {
        const CKeGLTexture* texture = engineTextures_[unit].get();
        if (!texture)
            continue;
        if (texture->glTarget() == GL_TEXTURE_2D && unit < 4)
        {
            // GL_TEXTURE_BINDING_2D answers for the active unit, so the unit is selected for the
            // query and the earlier selection is put back.
            const GLint active = getInt(GL_ACTIVE_TEXTURE);
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            coveredBindings_[unit] = static_cast<GLuint>(getInt(GL_TEXTURE_BINDING_2D));
            coveringNames_[unit] = texture->glName();
            covered_[unit] = true;
            glActiveTexture(static_cast<GLenum>(active));
        }
        glBindTextureUnit(static_cast<GLuint>(unit), texture->glName());
    }
}

// Irrlicht unsets a material only at the next draw, after it has bound the
// next material's textures: a unit it has bound anew since is left alone.
void CKeGLRenderState::restoreIrrlichtBindings()
{
    const GLint active = getInt(GL_ACTIVE_TEXTURE);
    for (size_t unit = 0; unit < covered_.size(); ++unit)
    {
        if (!covered_[unit])
            continue;
        covered_[unit] = false;
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        // Suppose 7 was recorded and the engine bound 12 over it: if the unit still shows 12, 7
        // comes back; if it shows 9, it has been bound anew and 9 stays.
        if (static_cast<GLuint>(getInt(GL_TEXTURE_BINDING_2D)) == coveringNames_[unit])
            glBindTextureUnit(static_cast<GLuint>(unit), coveredBindings_[unit]);
    }
    glActiveTexture(static_cast<GLenum>(active));
}

void CKeGLRenderState::apply()
{
    // Textures go first, because applyBorderColors writes to whatever textures are bound at that
    // moment.
    bindEngineTextures();
    if (separateAlpha_ || blendColorSet_)
        applyBlend();
    applyStencil();
    applyDepthBias();
    applyBorderColors();
}

// glBlendFunc sets the alpha factors along with the colour ones: the colour
// half stays what Irrlicht chose, the alpha half is the engine's.
void CKeGLRenderState::applyBlend() const
{
    if (blendColorSet_)
    {
        GLfloat c[4];
        toFloats(blendColor_, c);
        glBlendColor(c[0], c[1], c[2], c[3]);
    }
    // These are read back from GL because Irrlicht sets the colour factors and equation without
    // telling this class.
    const GLenum srcRGB = static_cast<GLenum>(getInt(GL_BLEND_SRC_RGB));
    const GLenum dstRGB = static_cast<GLenum>(getInt(GL_BLEND_DST_RGB));
    const GLenum eqRGB = static_cast<GLenum>(getInt(GL_BLEND_EQUATION_RGB));
    if (separateAlpha_)
    {
        glBlendFuncSeparate(srcRGB, dstRGB, alphaSource_, alphaDestination_);
        glBlendEquationSeparate(eqRGB, alphaOperation_);
    }
    else
    {
        // The alpha half copies the colour half, which is the state a plain glBlendFunc and
        // glBlendEquation would leave.
        glBlendFuncSeparate(srcRGB, dstRGB, srcRGB, dstRGB);
        glBlendEquationSeparate(eqRGB, eqRGB);
    }
}

void CKeGLRenderState::applyStencil() const
{
    if (!stencil_)
        return;
    glEnable(GL_STENCIL_TEST);
    // The reference value is fixed at 1 and all bits are compared. A failed stencil or depth test
    // keeps the stored value.
    glStencilFunc(stencilFunc_, 1, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, stencilPassOp_);
}

// Direct3D's bias is in depth-buffer units of [0, 1]; GL's in steps of the
// smallest resolvable difference.
void CKeGLRenderState::applyDepthBias() const
{
    if (depthBias_ == 0.f && slopeScale_ == 0.f)
        return;
    glEnable(GL_POLYGON_OFFSET_FILL);
    // With 24 depth bits a bias of 0.0001 becomes about 1678 units. The slope scale needs no
    // conversion.
    glPolygonOffset(slopeScale_, depthBias_ * depthUnitsPerBias_);
}

void CKeGLRenderState::applyBorderColors() const
{
    // A border colour belongs to the texture object and not to the unit, so it is written to the
    // textures now bound on each stage that has a colour. A binding of 0 is skipped, or the write
    // would land on GL's default texture.
    const GLint active = getInt(GL_ACTIVE_TEXTURE);
    for (int stage = 0; stage < kBorderStages; ++stage)
    {
        if (!borderSet_[static_cast<size_t>(stage)])
            continue;
        GLfloat c[4];
        toFloats(borderColor_[static_cast<size_t>(stage)], c);
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + stage));
        static constexpr GLenum kTargets[][2] = {
            {GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D},
            {GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D},
            {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP}};
        for (const auto& target : kTargets)
            if (getInt(target[1]) != 0)
                glTexParameterfv(target[0], GL_TEXTURE_BORDER_COLOR, c);
    }
    glActiveTexture(static_cast<GLenum>(active));
}

CKeGLRenderState::TargetInfo CKeGLRenderState::applyTargetConventions()
{
    TargetInfo info;
    info.topRowFirst = getInt(GL_DRAW_FRAMEBUFFER_BINDING) != 0;
    const int origin = info.topRowFirst ? GL_UPPER_LEFT : GL_LOWER_LEFT;
    // clipOrigin_ starts at 0, which matches neither origin, so the first call always issues
    // glClipControl and with it the [0, 1] depth range. Later calls do so only when drawing moves
    // between the back buffer and a framebuffer object.
    if (origin != clipOrigin_)
    {
        glClipControl(static_cast<GLenum>(origin), GL_ZERO_TO_ONE);
        clipOrigin_ = origin;
    }
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The size reported is that of the viewport, not of the framebuffer's images.
    info.width = viewport[2];
    info.height = viewport[3];
    return info;
}
