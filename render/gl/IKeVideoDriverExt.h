// The narrow extension of the Irrlicht video driver: render states, texture
// locks, scene bracketing, HLSL compilation and shader materials that
// Irrlicht's own driver interface does not offer.
#pragma once

#include "shader/IKeShaderBackend.h"

#include <cstddef>
#include <cstdint>
#include <irrlicht/IImage.h>
#include <irrlicht/IReferenceCounted.h>
#include <irrlicht/IShaderConstantSetCallBack.h>
#include <irrlicht/ITexture.h>
#include <irrlicht/IVideoDriver.h>
#include <irrlicht/SColor.h>
#include <irrlicht/SMaterial.h>
#include <irrlicht/dimension2d.h>
#include <irrlicht/irrString.h>
#include <irrlicht/path.h>
#include <optional>
#include <span>
#include <vector>

enum class EKeTextureKind
{
    Texture2D,
    Volume,
    Cube,
};

enum class EKeLockMode
{
    ReadWrite,
    ReadOnly,
};

// Irrlicht's blend factors, plus the constant blend colour it has no code for.
enum class EKeBlendFactor
{
    Zero = irr::video::EBF_ZERO,
    One = irr::video::EBF_ONE,
    DstColor = irr::video::EBF_DST_COLOR,
    OneMinusDstColor = irr::video::EBF_ONE_MINUS_DST_COLOR,
    SrcColor = irr::video::EBF_SRC_COLOR,
    OneMinusSrcColor = irr::video::EBF_ONE_MINUS_SRC_COLOR,
    SrcAlpha = irr::video::EBF_SRC_ALPHA,
    OneMinusSrcAlpha = irr::video::EBF_ONE_MINUS_SRC_ALPHA,
    DstAlpha = irr::video::EBF_DST_ALPHA,
    OneMinusDstAlpha = irr::video::EBF_ONE_MINUS_DST_ALPHA,
    SrcAlphaSaturate = irr::video::EBF_SRC_ALPHA_SATURATE,
    // The colour of setBlendFactorColor.
    Constant,
};

// What a stencil pass does to the stored value; Irrlicht 1.8 has no stencil
// states of its own.
enum class EKeStencilOp
{
    Keep,
    Zero,
    Replace,
    IncrementSaturate,
    DecrementSaturate,
    Invert,
    Increment, // wraps to 0 past the top
    Decrement, // wraps to the top below 0
};

// The stencil test. Irrlicht 1.8's ECFN_NEVER turns a test off rather than
// failing it, hence the engine's own comparisons.
enum class EKeComparison
{
    Never,
    Less,
    Equal,
    LessEqual,
    Greater,
    NotEqual,
    GreaterEqual,
    Always,
};

// What a texture lock hands out: rows top first, pitch in bytes.
struct SKeLockedRect
{
    irr::u32 width = 0;
    irr::u32 height = 0;
    irr::u32 pitch = 0;
    void* bits = nullptr;
};

// The instance attributes of a sprite record (position, life, velocity)
// and the HLSL semantics that name them in an effect's vertex shader.
inline constexpr const char* kSpriteInstanceAttributes[3] = {
    "inParticlePosition", "inParticleLife", "inParticleVelocity"};
inline constexpr const char* kSpriteInstanceSemantics[3] = {"PARTICLEPOSITION", "PARTICLELIFE",
                                                            "PARTICLEVELOCITY"};

// Keys a sprite gradient holds (eight and a closing one).
constexpr int KE_SPRITE_GRADIENT_KEYS = 9;

// What a sprite program needs besides its records: the uniforms above and
// two gradients over the particle's age in percent of its life,
// "uColorKeyCount", "uColorKeyPositions[]", "uColorKeyValues[]" (vec4) and
// "uSizeKeyCount", "uSizeKeyPositions[]", "uSizeKeyValues[]"; a count of 0
// leaves the colour or size as given.
struct SKeSpriteDraw
{
    irr::core::matrix4 viewProjection;
    irr::core::vector3df right, up; // world-space camera axes
    float time = 0.f;               // seconds, the clock of the records
    float size = 1.f;
    float rotation = 0.f; // radians, in the view plane
    irr::video::SColorf color{1.f, 1.f, 1.f, 1.f};
    int colorKeyCount = 0;
    float colorKeyPositions[KE_SPRITE_GRADIENT_KEYS] = {};
    float colorKeyValues[KE_SPRITE_GRADIENT_KEYS][4] = {};
    int sizeKeyCount = 0;
    float sizeKeyPositions[KE_SPRITE_GRADIENT_KEYS] = {};
    float sizeKeyValues[KE_SPRITE_GRADIENT_KEYS] = {};
};

// Owned by the driver extension from lock to unlockTexture.
struct SKeTextureLock;

class IKeVideoDriverExt : public IKeShaderBackend
{
public:
    ~IKeVideoDriverExt() override = default;

    virtual void enableSeparateAlphaBlend(bool enable) = 0;
    virtual void setAlphaSourceBlend(EKeBlendFactor factor) = 0;
    // EBO_NONE leaves the operation as it was.
    virtual void setAlphaBlend(irr::video::E_BLEND_OPERATION operation, EKeBlendFactor source,
                               EKeBlendFactor destination) = 0;
    virtual void setBlendFactorColor(irr::video::SColor color) = 0;
    virtual void setDepthBias(float bias, float slopeScale) = 0;
    virtual void enableStencil(bool enable) = 0;
    // The reference value is 1 while the stencil is on.
    virtual void setStencilPassOp(EKeStencilOp op) = 0;
    virtual void setStencilFunc(EKeComparison comparison) = 0;
    // Sets every stencil value of the bound render target to 0; Irrlicht's
    // target switches clear colour and depth only. False without a stencil
    // to clear.
    virtual bool clearStencil() = 0;
    virtual void setBorderColor(int stage, irr::video::SColor color) = 0;
    virtual SKeTextureLock* lockTextureCube(irr::video::ITexture* texture, EKeLockMode mode,
                                            int level, int face, SKeLockedRect& out) = 0;
    virtual SKeTextureLock* lockTexture2D(irr::video::ITexture* texture, EKeLockMode mode,
                                          int level, SKeLockedRect& out) = 0;
    virtual bool unlockTexture(SKeTextureLock* lock) = 0;
    virtual int getMipLevelCount(irr::video::ITexture* texture) = 0;
    virtual bool beginScene() = 0;
    virtual bool endScene() = 0;

    // The pixels of the current render target (the back buffer before it is
    // presented, or a texture target), rows top first. Irrlicht's screenshot
    // cannot be used for this under every driver.
    virtual bool readPixels(std::vector<irr::video::SColor>& out,
                            irr::core::dimension2du& outSize) = 0;
    // One colour attachment of the bound multiple-target set as RGBA floats,
    // rows top first (Irrlicht's texture lock gives 8-bit data for float targets).
    virtual bool readTargetFloats(int attachment, std::vector<float>& outRgba,
                                  irr::core::dimension2du& outSize) = 0;

    // Engine textures: the kinds and formats Irrlicht 1.8.5 cannot hold
    // (cube, volume, float), owned by the extension under their names. A
    // volume has depth slices; levels 0 asks for a full mip chain.
    virtual irr::video::ITexture* addTexture(const irr::io::path& name, EKeTextureKind kind,
                                             irr::core::dimension2du size, irr::u32 depth,
                                             irr::video::ECOLOR_FORMAT format, irr::u32 levels) = 0;
    // From images of one size and format: one for 2D, six faces (+X -X +Y -Y
    // +Z -Z) for a cube, the slices of a volume.
    virtual irr::video::ITexture*
    addTextureFromImages(const irr::io::path& name, EKeTextureKind kind,
                         std::span<irr::video::IImage* const> images) = 0;
    // The engine's textures first, then the driver's.
    virtual irr::video::ITexture* findTexture(const irr::io::path& name) = 0;
    virtual bool removeTexture(irr::video::ITexture* texture) = 0;
    // Irrlicht's own textures are 2D; none for a null texture.
    virtual std::optional<EKeTextureKind> getTextureKind(irr::video::ITexture* texture) = 0;
    // Binds an engine texture to a sampler for the engine's shader materials,
    // numbered as Direct3D numbers them: 0-15 pixel, 257-260 vertex. Null unbinds.
    virtual bool setTexture(int stage, irr::video::ITexture* texture) = 0;

    // Irrlicht's render target(s) with the engine's conventions for them
    // (texture targets hold their top row first); null is the back buffer.
    virtual bool setRenderTarget(irr::video::ITexture* texture, bool clearBackBuffer,
                                 bool clearZBuffer, irr::video::SColor color) = 0;
    virtual bool setRenderTargets(const irr::core::array<irr::video::IRenderTarget>& targets,
                                  bool clearBackBuffer, bool clearZBuffer,
                                  irr::video::SColor color) = 0;
    // Camera-facing sprites by instancing, with the program the last drawn
    // material left in use: a unit quad (corners (0,0) (0,1) (1,1) (1,0) as
    // gl_Vertex.xy) drawn once per record of nine floats, read as the vec3
    // attributes "inParticlePosition", "inParticleLife" (birth, death, 0)
    // and "inParticleVelocity". The program's uniforms "uViewProjection",
    // "uRight", "uUp", "uTime", "uSize", "uRotation", "uColor", the
    // gradients of SKeSpriteDraw and the sampler "uImage"
    // (unit 0) are set from `draw`. One upload, then draw calls of at most
    // 4096 sprites; at most 65536 sprites. Returns the draw calls made, -1
    // when nothing could be drawn.
    virtual int drawSpriteInstances(const float* records, irr::u32 count,
                                    const SKeSpriteDraw& draw) = 0;
    // One level (and cube face) of an engine texture as the render target,
    // with the conventions of texture targets and no depth buffer; Irrlicht
    // sees the back buffer meanwhile. setRenderTarget(s) leaves it again.
    virtual bool setRenderTargetLevel(irr::video::ITexture* texture, int face, int level,
                                      bool clearBackBuffer, irr::video::SColor color) = 0;
    // Level 0 of source into level 0 of target as stored, without a draw:
    // same size and format, 2D textures or render targets of either owner.
    virtual bool copyTextureImage(irr::video::ITexture* source, irr::video::ITexture* target) = 0;
    // Level 0 of a 2D source (or the same face of a cube) into one level (and
    // cube face) of an engine texture as stored: same size and format, no
    // draw and no render target, so nothing waits on the target's own
    // drawing. False, nothing done, for any other pair.
    virtual bool copyTextureToLevel(irr::video::ITexture* source, irr::video::ITexture* target,
                                    int face, int level) = 0;
    // Until called again with a null texture, what is drawn into the Irrlicht
    // render target lands in one level (and cube face) of an engine texture
    // of its size and format instead: the target's framebuffer takes that
    // image as its colour and keeps its depth buffer. False, nothing changed,
    // for any other pair.
    virtual bool redirectRenderTarget(irr::video::ITexture* target, irr::video::ITexture* texture,
                                      int face, int level) = 0;
    // Two engine textures of one kind, size, format and level count trade
    // their images; whoever holds either still holds the same texture.
    virtual bool exchangeTextureImages(irr::video::ITexture* a, irr::video::ITexture* b) = 0;
    // Copies source into the bound render target as stored, when it is one
    // 2D texture (or level) of the same size and format; false (nothing
    // done) otherwise, and the caller draws the copy.
    virtual bool copyTextureToRenderTarget(irr::video::ITexture* source) = 0;
    // Bilinear (the default) or point sampling of an engine texture; false
    // for a texture of Irrlicht's, whose material layer says it.
    virtual bool setTextureFiltering(irr::video::ITexture* texture, bool bilinear) = 0;
    // Returns once the GPU has done all it was asked to (for timing).
    virtual void finish() = 0;
    // The size of what is drawn into now, a level target included.
    virtual irr::core::dimension2du getRenderTargetSize() = 0;
};
