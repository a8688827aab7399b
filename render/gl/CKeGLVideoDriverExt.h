// The driver extension over Irrlicht's OpenGL driver.
//
// Direct3D 9 and GL disagree in four places. The engine's shaders and data
// follow Direct3D; this extension makes GL behave the same way, once, here:
//
// - Depth range: clip-space z runs over [0, w] as in Direct3D (Irrlicht's
//   projection matrices are built that way too), through
//   glClipControl(..., GL_ZERO_TO_ONE) set for every draw of the engine's
//   materials. Depth values and depth bias therefore mean what they mean in
//   Direct3D, for fixed-function and shader draws alike.
// - Render-target orientation: textures keep their first row at the top, as
//   Direct3D textures do. Loaded images already are stored that way; for
//   render targets the clip-space origin is GL_UPPER_LEFT whenever a
//   framebuffer object is bound (set by setRenderTarget(s), and checked again
//   before every draw of an engine material), so row 0 of a target is the top
//   of what was drawn and shaders sample targets with Direct3D coordinates.
//   Targets set on Irrlicht's driver directly get this only from the next
//   engine-material draw on.
//   Consequence: Irrlicht's draw2DImage, which flips render targets for GL,
//   shows them upside down; the engine draws targets with its own passes.
//   The back buffer keeps GL's origin; readBackBuffer hands rows top first.
// - Half-pixel offset: Direct3D 9 puts pixel centres on integer coordinates,
//   GL half-way between. Every vertex shader ends by moving the position by
//   half a pixel right and down (ke_ClipAdjust), so an effect that corrects
//   for Direct3D 9's offset samples texel centres on GL too. VPOS gets
//   Direct3D's top-left integer pixel coordinates.
// - Matrix upload: HLSL matrices are declared column-major without the
//   row-major decoration, so Irrlicht's matrix4 goes up unchanged (its rows
//   become GLSL columns) and mul(v, M) gives Irrlicht's v * M.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/gl/CKeGLMaterialRenderer.h"
#include "render/gl/CKeGLRenderState.h"
#include "render/gl/CKeGLTexture.h"
#include "render/gl/IKeVideoDriverExt.h"
#include "render/gl/KeGLSpriteInstances.h"

#include <functional>
#include <irrlicht/IVideoDriver.h>
#include <irrlicht/IrrlichtDevice.h>

#include <map>
#include <memory>

class CKeGLVideoDriverExt final : public IKeVideoDriverExt
{
public:
    explicit CKeGLVideoDriverExt(irr::IrrlichtDevice* device);
    ~CKeGLVideoDriverExt() override;

    bool isAvailable(EKeDriverFeature feature) override;
    void enableSeparateAlphaBlend(bool enable) override;
    void setAlphaSourceBlend(EKeBlendFactor factor) override;
    void setAlphaBlend(irr::video::E_BLEND_OPERATION operation, EKeBlendFactor source,
                       EKeBlendFactor destination) override;
    void setBlendFactorColor(irr::video::SColor color) override;
    void setDepthBias(float bias, float slopeScale) override;
    void enableStencil(bool enable) override;
    void setStencilPassOp(EKeStencilOp op) override;
    bool clearStencil() override;
    void setStencilFunc(EKeComparison comparison) override;
    void setBorderColor(int stage, irr::video::SColor color) override;
    SKeTextureLock* lockTextureCube(irr::video::ITexture* texture, EKeLockMode mode, int level,
                                    int face, SKeLockedRect& out) override;
    SKeTextureLock* lockTexture2D(irr::video::ITexture* texture, EKeLockMode mode, int level,
                                  SKeLockedRect& out) override;
    bool unlockTexture(SKeTextureLock* lock) override;
    int getMipLevelCount(irr::video::ITexture* texture) override;
    bool beginScene() override;
    bool endScene() override;
    bool compileShader(const SKeHlslSource& source, std::vector<uint8_t>& outBytecode,
                       irr::core::stringc* outErrors) override;
    int addShaderMaterialFromTokens(std::span<const uint8_t> vertexTokens,
                                    std::span<const uint8_t> pixelTokens, int baseMaterial,
                                    irr::video::IShaderConstantSetCallBack* callback,
                                    int userData) override;
    bool replaceShaderMaterialTokens(int materialType, std::span<const uint8_t> vertexTokens,
                                     std::span<const uint8_t> pixelTokens,
                                     irr::core::stringc* outErrors) override;
    bool getPixelShaderConstantDesc(int materialType, const char* name, int& outRegister,
                                    int& outCount) override;
    bool getVertexShaderConstantDesc(int materialType, const char* name, int& outRegister,
                                     int& outCount) override;
    bool getPixelShaderConstantHandle(int materialType, const char* name, int& outHandle) override;
    bool getVertexShaderConstantHandle(int materialType, const char* name, int& outHandle) override;
    void printShaderConstants(int materialType) override;
    // Linked programs are kept as driver binaries beside the compiled
    // shaders; a binary the driver refuses is linked again from SPIR-V.
    void setProgramCache(const std::string& directory, int flags) override;
    bool readPixels(std::vector<irr::video::SColor>& out,
                    irr::core::dimension2du& outSize) override;
    bool readTargetFloats(int attachment, std::vector<float>& outRgba,
                          irr::core::dimension2du& outSize) override;
    irr::video::ITexture* addTexture(const irr::io::path& name, EKeTextureKind kind,
                                     irr::core::dimension2du size, irr::u32 depth,
                                     irr::video::ECOLOR_FORMAT format, irr::u32 levels) override;
    irr::video::ITexture*
    addTextureFromImages(const irr::io::path& name, EKeTextureKind kind,
                         std::span<irr::video::IImage* const> images) override;
    irr::video::ITexture* findTexture(const irr::io::path& name) override;
    bool removeTexture(irr::video::ITexture* texture) override;
    std::optional<EKeTextureKind> getTextureKind(irr::video::ITexture* texture) override;
    bool setTexture(int stage, irr::video::ITexture* texture) override;
    bool setRenderTarget(irr::video::ITexture* texture, bool clearBackBuffer, bool clearZBuffer,
                         irr::video::SColor color) override;
    bool setRenderTargets(const irr::core::array<irr::video::IRenderTarget>& targets,
                          bool clearBackBuffer, bool clearZBuffer,
                          irr::video::SColor color) override;
    int drawSpriteInstances(const float* records, irr::u32 count,
                            const SKeSpriteDraw& draw) override;
    bool setRenderTargetLevel(irr::video::ITexture* texture, int face, int level,
                              bool clearBackBuffer, irr::video::SColor color) override;
    // An Irrlicht render target's GL name is found once by binding it; the
    // render target set through this extension is bound again afterwards.
    bool copyTextureImage(irr::video::ITexture* source, irr::video::ITexture* target) override;
    bool setTextureFiltering(irr::video::ITexture* texture, bool bilinear) override;
    bool copyTextureToLevel(irr::video::ITexture* source, irr::video::ITexture* target, int face,
                            int level) override;
    bool redirectRenderTarget(irr::video::ITexture* target, irr::video::ITexture* texture, int face,
                              int level) override;
    bool exchangeTextureImages(irr::video::ITexture* a, irr::video::ITexture* b) override;
    bool copyTextureToRenderTarget(irr::video::ITexture* source) override;
    void finish() override { glFinish(); }
    irr::core::dimension2du getRenderTargetSize() override { return currentTargetSize(); }

    // The engine's material renderer behind a material type, or null.
    CKeGLMaterialRenderer* getShaderMaterialRenderer(int materialType) const;

private:
    std::unique_ptr<KeGLProgram> buildProgram(std::span<const uint8_t> vertexTokens,
                                              std::span<const uint8_t> pixelTokens,
                                              std::string& errors);
    std::unique_ptr<KeGLProgram> loadCachedProgram(const std::string& path);
    void storeCachedProgram(const std::string& path, const KeGLProgram& program,
                            const SKeShaderReflection* vertex, const SKeShaderReflection* pixel);
    bool programBinariesOffered();
    bool constantDesc(EKeShaderStage stage, int materialType, const char* name, int& outRegister,
                      int& outCount);
    SKeTextureLock* lockEngineTexture(CKeGLTexture* texture, EKeLockMode mode, int level, int face,
                                      SKeLockedRect& out);
    SKeTextureLock* addLock(std::function<void()> release);
    bool constantHandle(EKeShaderStage stage, int materialType, const char* name, int& outHandle);
    void leaveLevelTarget();
    GLuint textureName(irr::video::ITexture* texture);
    GLuint targetFramebuffer(irr::video::ITexture* target);
    // Level 0 of from (a 2D texture, or face fromFace of a cube) into to.
    bool copyTexels(GLuint from, int fromFace, GLuint to, GLenum toKind, int level, int face,
                    irr::core::dimension2du size);
    irr::core::dimension2du currentTargetSize() const;

    irr::video::IVideoDriver* driver_;
    KeIrrPtr<CKeGLRenderState> state_;
    std::map<int, KeIrrPtr<CKeGLMaterialRenderer>> renderers_;
    std::map<SKeTextureLock*, std::unique_ptr<SKeTextureLock>> locks_;
    std::map<irr::core::stringc, KeIrrPtr<CKeGLTexture>> textures_;
    bool inScene_ = false;
    std::string programCacheDirectory_;
    int programCacheFlags_ = 0;
    // GL_RENDERER and GL_VERSION, read once; a binary loads only under both.
    std::string renderer_;
    std::string version_;
    bool binariesChecked_ = false;
    bool binariesOffered_ = false;
    KeGLSpriteInstances sprites_;
    // The framebuffer of setRenderTargetLevel, made on first use.
    GLuint levelFramebuffer_ = 0;
    GLuint copyFramebuffer_ = 0;
    bool levelTargetBound_ = false;
    irr::core::dimension2du levelTargetSize_;
    KeIrrPtr<CKeGLTexture> levelTexture_;
    int levelFace_ = 0;
    int levelLevel_ = 0;
    // What setRenderTarget last bound, to return to after a name lookup
    // (held, so it cannot go while it may be asked for).
    KeIrrPtr<irr::video::ITexture> lastTarget_;
    bool lastTargetMultiple_ = false;
    std::map<irr::video::ITexture*, GLuint> targetNames_;
};
