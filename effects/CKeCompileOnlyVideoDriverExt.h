// A driver extension for tools and headless runs that have no GL context:
// it compiles HLSL to SPIR-V exactly as the OpenGL extension does but draws
// nothing. Its material types only number the shader pairs it was given,
// which must both be SPIR-V. Render states, locks and scenes fail quietly,
// as on the null extension.
#pragma once

#include "render/IKeVideoDriverExt.h"

#include <irrlicht/dimension2d.h>
#include <map>

// Implements the whole driver extension interface with three kinds of method: setters that drop
// their arguments, queries and texture calls that return a fixed failure value, and the shader
// calls, which do real work. Callers must therefore test results as they would after a real
// failure. The state is a map of shader pairs and the counter that numbers them.
class CKeCompileOnlyVideoDriverExt : public IKeVideoDriverExt
{
public:
    // Material types count up from here, clear of Irrlicht's built-in ones.
    static constexpr int kFirstMaterialType = 1000;

    // Callers should ask here first, since the setters below return nothing and so cannot show
    // that they had no effect.
    bool isAvailable(int feature) override;
    void enableSeparateAlphaBlend(bool) override {}
    void setAlphaSourceBlend(int) override {}
    void setAlphaBlend(int, int, int) override {}
    void setBlendFactorColor(irr::video::SColor) override {}
    void setDepthBias(float, float) override {}
    void enableStencil(bool) override {}
    void setStencilPassOp(int) override {}
    void setStencilFunc(int) override {}
    void setBorderColor(int, irr::video::SColor) override {}
    // Returns null and leaves the locked rectangle unwritten, so the caller must test the result
    // before reading the rectangle.
    SKeTextureLock* lockTextureCube(irr::video::ITexture*, int, int, int, SKeLockedRect&) override
    {
        return nullptr;
    }
    SKeTextureLock* lockTexture2D(irr::video::ITexture*, int, int, SKeLockedRect&) override
    {
        return nullptr;
    }
    // No lock is ever handed out above, so there is nothing to release and the answer is false for
    // every argument.
    bool unlockTexture(SKeTextureLock*) override { return false; }
    // Zero levels means that a loop over the mip levels of a texture does not run at all.
    int getMipLevelCount(irr::video::ITexture*) override { return 0; }
    // False tells the caller that no scene was opened; endScene() answers the same way, whatever
    // came before it.
    bool beginScene() override { return false; }
    bool endScene() override { return false; }
    bool compileVertexShader(const char* source, size_t length, const char* entryPoint,
                             int targetIndex, const SKeShaderDefine* defines,
                             IKeIncludeCallback* includes, std::vector<uint8_t>& outBytecode,
                             irr::core::stringc* outErrors) override;
    bool compilePixelShader(const char* source, size_t length, const char* entryPoint,
                            int targetIndex, const SKeShaderDefine* defines,
                            IKeIncludeCallback* includes, std::vector<uint8_t>& outBytecode,
                            irr::core::stringc* outErrors) override;
    // The returned number is the handle for replaceShaderMaterialTokens() and programsOf().
    int addShaderMaterialFromTokens(std::span<const uint8_t> vertexTokens,
                                    std::span<const uint8_t> pixelTokens, int baseMaterial,
                                    irr::video::IShaderConstantSetCallBack* callback,
                                    int userData) override;
    // Keeps the material number and changes only the programs behind it.
    bool replaceShaderMaterialTokens(int materialType, std::span<const uint8_t> vertexTokens,
                                     std::span<const uint8_t> pixelTokens,
                                     irr::core::stringc* outErrors) override;
    // The four constant lookups report every name as not found and leave their output arguments as
    // they were, so a caller must not use those outputs after false.
    bool getPixelShaderConstantDesc(int, const char*, int&, int&) override { return false; }
    bool getVertexShaderConstantDesc(int, const char*, int&, int&) override { return false; }
    bool getPixelShaderConstantHandle(int, const char*, int&) override { return false; }
    bool getVertexShaderConstantHandle(int, const char*, int&) override { return false; }
    void printShaderConstants(int) override {}
    // Both read-back calls leave the vector and the size unwritten; false is the only sign that
    // there are no pixels.
    bool readPixels(std::vector<irr::video::SColor>&, irr::core::dimension2du&) override
    {
        return false;
    }
    bool readTargetFloats(int, std::vector<float>&, irr::core::dimension2du&) override
    {
        return false;
    }
    // Creating and finding textures both give null, so code that looks a texture up and then
    // creates it on a miss must still cope with having none.
    irr::video::ITexture* addTexture(const irr::io::path&, EKeTextureKind, irr::core::dimension2du,
                                     irr::u32, irr::video::ECOLOR_FORMAT, irr::u32) override
    {
        return nullptr;
    }
    irr::video::ITexture* addTextureFromImages(const irr::io::path&, EKeTextureKind,
                                               std::span<irr::video::IImage* const>) override
    {
        return nullptr;
    }
    irr::video::ITexture* findTexture(const irr::io::path&) override { return nullptr; }
    bool removeTexture(irr::video::ITexture*) override { return false; }
    // Here -1 stands for no kind, since 0 could be mistaken for a real one.
    int getTextureKind(irr::video::ITexture*) override { return -1; }
    bool setTexture(int, irr::video::ITexture*) override { return false; }

    // The programs a material type runs now (empty for unknown types).
    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> programsOf(int materialType) const;

private:
    // One routine serves both stages; the vertex flag selects the stage, which keeps the checks
    // for the two the same.
    bool compile(bool vertex, const char* source, size_t length, const char* entryPoint,
                 int targetIndex, const SKeShaderDefine* defines, IKeIncludeCallback* includes,
                 std::vector<uint8_t>& outBytecode, irr::core::stringc* outErrors);
    // Keyed by material number; each pair holds the vertex program first and the pixel program
    // second.
    std::map<int, std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> materials_;
    // The next number to hand out. It starts at 1000, so the first pair gets 1000 and the second
    // 1001.
    int nextMaterialType_ = kFirstMaterialType;
};
