// The driver extension for drivers the engine has no backend for (the null
// driver of headless runs): every operation fails quietly. Headless runs go
// through the same frame code as windowed ones, so a log line per state
// change would only bury the messages that matter.
#pragma once

#include "render/gl/IKeVideoDriverExt.h"

#include <irrlicht/IVideoDriver.h>
#include <irrlicht/IrrlichtDevice.h>

// Most methods return a fixed failure value and ignore their arguments. Texture lookup by name,
// the two plain render target setters and the target size go to Irrlicht's own driver instead, so
// a headless frame still binds targets and reads sizes through it. The failing methods do not
// write their output parameters: a caller has to look at the return value before using them.
class CKeNullVideoDriverExt final : public IKeVideoDriverExt
{
public:
    explicit CKeNullVideoDriverExt(irr::IrrlichtDevice* device);

    // False for each feature, so code that asks first can take its path without the feature.
    bool isAvailable(EKeDriverFeature) override { return false; }
    void enableSeparateAlphaBlend(bool) override {}
    void setAlphaSourceBlend(EKeBlendFactor) override {}
    void setAlphaBlend(irr::video::E_BLEND_OPERATION, EKeBlendFactor, EKeBlendFactor) override {}
    void setBlendFactorColor(irr::video::SColor) override {}
    void setDepthBias(float, float) override {}
    void enableStencil(bool) override {}
    void setStencilPassOp(EKeStencilOp) override {}
    void setStencilFunc(EKeComparison) override {}
    bool clearStencil() override { return false; }
    void setBorderColor(int, irr::video::SColor) override {}
    // Null means that no lock is held and the SKeLockedRect keeps what the caller put in it; there
    // is nothing to hand to unlockTexture().
    SKeTextureLock* lockTextureCube(irr::video::ITexture*, EKeLockMode, int, int,
                                    SKeLockedRect&) override
    {
        return nullptr;
    }
    SKeTextureLock* lockTexture2D(irr::video::ITexture*, EKeLockMode, int, SKeLockedRect&) override
    {
        return nullptr;
    }
    bool unlockTexture(SKeTextureLock*) override { return false; }
    int getMipLevelCount(irr::video::ITexture*) override { return 0; }
    bool beginScene() override { return false; }
    bool endScene() override { return false; }
    // Neither tokens nor an error text are produced, so a caller that prints the message string
    // after a failure prints what it held before.
    bool compileShader(const SKeHlslSource&, std::vector<uint8_t>&, irr::core::stringc*) override
    {
        return false;
    }
    // -1 is Irrlicht's value for a material that could not be added; 0 would name a real type,
    // EMT_SOLID.
    int addShaderMaterialFromTokens(std::span<const uint8_t>, std::span<const uint8_t>, int,
                                    irr::video::IShaderConstantSetCallBack*, int) override
    {
        return -1;
    }
    bool replaceShaderMaterialTokens(int, std::span<const uint8_t>, std::span<const uint8_t>,
                                     irr::core::stringc*) override
    {
        return false;
    }
    // A caller that passes uninitialised integers must not read them after false.
    bool getPixelShaderConstantDesc(int, const char*, int&, int&) override { return false; }
    bool getVertexShaderConstantDesc(int, const char*, int&, int&) override { return false; }
    bool getPixelShaderConstantHandle(int, const char*, int&) override { return false; }
    bool getVertexShaderConstantHandle(int, const char*, int&) override { return false; }
    void printShaderConstants(int) override {}
    bool readPixels(std::vector<irr::video::SColor>&, irr::core::dimension2du&) override
    {
        return false;
    }
    bool readTargetFloats(int, std::vector<float>&, irr::core::dimension2du&) override
    {
        return false;
    }
    int drawSpriteInstances(const float*, irr::u32, const SKeSpriteDraw&) override { return -1; }
    // Nothing is registered under the name, so a later findTexture() finds only what the Irrlicht
    // driver holds by itself.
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
    // Without a driver the answer is the same null as for an unknown name.
    irr::video::ITexture* findTexture(const irr::io::path& name) override
    {
        return driver_ ? driver_->findTexture(name) : nullptr;
    }
    bool removeTexture(irr::video::ITexture*) override { return false; }
    // A non-null texture is reported as 2D without being looked at, whatever it really is. Null
    // gives an empty optional, so callers can tell "no texture" from a kind.
    std::optional<EKeTextureKind> getTextureKind(irr::video::ITexture* texture) override
    {
        if (!texture)
            return std::nullopt;
        return EKeTextureKind::Texture2D;
    }
    bool setTexture(int, irr::video::ITexture*) override { return false; }
    // Passes on the driver's own answer; without a driver the && yields false before the call.
    bool setRenderTarget(irr::video::ITexture* texture, bool clearBackBuffer, bool clearZBuffer,
                         irr::video::SColor color) override
    {
        return driver_ && driver_->setRenderTarget(texture, clearBackBuffer, clearZBuffer, color);
    }
    bool setRenderTargets(const irr::core::array<irr::video::IRenderTarget>& targets,
                          bool clearBackBuffer, bool clearZBuffer,
                          irr::video::SColor color) override
    {
        return driver_ && driver_->setRenderTarget(targets, clearBackBuffer, clearZBuffer, color);
    }
    bool setRenderTargetLevel(irr::video::ITexture*, int, int, bool, irr::video::SColor) override
    {
        return false;
    }
    bool copyTextureImage(irr::video::ITexture*, irr::video::ITexture*) override { return false; }
    bool setTextureFiltering(irr::video::ITexture*, bool) override { return false; }
    bool copyTextureToLevel(irr::video::ITexture*, irr::video::ITexture*, int, int) override
    {
        return false;
    }
    bool redirectRenderTarget(irr::video::ITexture*, irr::video::ITexture*, int, int) override
    {
        return false;
    }
    bool exchangeTextureImages(irr::video::ITexture*, irr::video::ITexture*) override
    {
        return false;
    }
    bool copyTextureToRenderTarget(irr::video::ITexture*) override { return false; }
    void finish() override {}
    // Without a driver this is 0 by 0, so a caller that divides by the width or height has to test
    // it first.
    irr::core::dimension2du getRenderTargetSize() override
    {
        return driver_ ? driver_->getCurrentRenderTargetSize() : irr::core::dimension2du();
    }

    irr::IrrlichtDevice* getDevice() const { return device_; }
    irr::video::IVideoDriver* getDriver() const { return driver_; }

private:
    // Both pointers are borrowed: no reference is taken here, so the device and its driver have to
    // outlive this object.
    irr::IrrlichtDevice* device_;
    irr::video::IVideoDriver* driver_;
};
