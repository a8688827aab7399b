/*
 * Draws the loading screen one frame at a time, through a shader when one compiled and otherwise
 * as an image with a progress bar. The free functions at the end keep one KeLoadingScreen in the
 * overlay: start builds it, progress draws a frame, end plays the closing frames and destroys it.
 * Frames go through drawFrame, which opens a scene if none is open, and draw, which picks
 * drawShader or drawBar. Progress travels as a percentage up to draw, which divides it by 100 for
 * the shader. The Constants object then carries that value to the GPU.
 */
#include "overlay/KeLoadingScreen.h"

#include "core/KeLog.h"
#include "overlay/KeOverlay.h"
#include "overlay/SKeOverlay.h"
#include "pack/KeFileSystem.h"
#include "render/KeRendering.h"
#include "render/files/KeDataFiles.h"
#include "shader/IKeGPUProgrammingServices.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace irr;

namespace
{
constexpr const char* kImageFile = "loading.png";
constexpr const char* kShaderFile = "loading.hlsl";
const video::SColor kBlack(255, 0, 0, 0);
const video::SColor kWhite(255, 255, 255, 255);
// Packed as alpha, red, green, blue: opaque, with red 68, green 136 and blue 255.
const video::SColor kBarColour(0xFF4488FFu);
// Frames the shader gets after the last progress, to finish its own animation.
constexpr int kClosingFrames = 30;

// NaN needs its own test, since std::clamp would pass it through and the bar width is later cast
// to an integer. -5 gives 0, 130 gives 100 and NaN gives 0.
float heldPercent(float percent)
{
    return std::isnan(percent) ? 0.f : std::clamp(percent, 0.f, 100.f);
}
} // namespace

// Hands the shader the screen size and the progress, in whichever stage
// declares them.
class KeLoadingScreen::Constants final : public video::IShaderConstantSetCallBack
{
public:
    // Notes which stage declares each constant, so that OnSetConstants sets just those. The
    // handles themselves are not kept, as the constants are set by name.
    void find(IKeGPUProgrammingServices& shaders, int materialType)
    {
        int handle = -1;
        pixelResolution_ =
            shaders.getPixelShaderConstantHandle(materialType, "resolution", handle) && handle >= 0;
        pixelProgress_ =
            shaders.getPixelShaderConstantHandle(materialType, "progress", handle) && handle >= 0;
        vertexResolution_ =
            shaders.getVertexShaderConstantHandle(materialType, "resolution", handle) &&
            handle >= 0;
        vertexProgress_ =
            shaders.getVertexShaderConstantHandle(materialType, "progress", handle) && handle >= 0;
    }

    // The driver calls this while it applies the material, so progress must be stored before the
    // draw call. The screen size is read anew each time and follows a resized window.
    void OnSetConstants(video::IMaterialRendererServices* services, s32) override
    {
        const core::dimension2du screen = services->getVideoDriver()->getScreenSize();
        const f32 resolution[2] = {static_cast<f32>(screen.Width), static_cast<f32>(screen.Height)};
        if (pixelResolution_)
            services->setPixelShaderConstant("resolution", resolution, 2);
        if (vertexResolution_)
            services->setVertexShaderConstant("resolution", resolution, 2);
        if (pixelProgress_)
            services->setPixelShaderConstant("progress", &progress, 1);
        if (vertexProgress_)
            services->setVertexShaderConstant("progress", &progress, 1);
    }

    f32 progress = 0.f;

private:
    bool pixelResolution_ = false;
    bool pixelProgress_ = false;
    bool vertexResolution_ = false;
    bool vertexProgress_ = false;
};

SKeLoadingBar keLoadingBarLayout(core::dimension2du screen, s32 imageHeight, float percent)
{
    // At 800 x 600 with an image 100 high and 50 percent: the inset is 15 and the frame runs from
    // (200, 350) to (600, 410). The box runs from (215, 365) to (585, 395). With a bar inset of 7
    // the space inside is 356 x 16, so the bar is 178 wide and starts at (222, 372).
    const s32 width = static_cast<s32>(screen.Width);
    const s32 height = static_cast<s32>(screen.Height);
    const s32 inset = height / 40;
    const s32 frameWidth = width / 2;
    const s32 left = (width - frameWidth) / 2;
    const s32 top = height / 2 + imageHeight / 2;
    SKeLoadingBar layout;
    layout.frame = core::rect<s32>(left, top, left + frameWidth, top + height / 10);
    layout.box = core::rect<s32>(
        layout.frame.UpperLeftCorner.X + inset, layout.frame.UpperLeftCorner.Y + inset,
        layout.frame.LowerRightCorner.X - inset, layout.frame.LowerRightCorner.Y - inset);
    // Two insets of H / 40 inside a frame H / 10 high would leave the bar no
    // height at all: the bar sits half as far inside the black box.
    const s32 barInset = height / 80;
    const core::rect<s32> inner(
        layout.box.UpperLeftCorner.X + barInset, layout.box.UpperLeftCorner.Y + barInset,
        layout.box.LowerRightCorner.X - barInset, layout.box.LowerRightCorner.Y - barInset);
    // On a very small screen the insets can exceed the box; the width is then held at 0 instead of
    // going negative.
    const s32 barWidth = static_cast<s32>(std::max(0, inner.getWidth()) *
                                          static_cast<double>(heldPercent(percent)) / 100.0);
    layout.bar =
        core::rect<s32>(inner.UpperLeftCorner, core::dimension2di(barWidth, inner.getHeight()));
    return layout;
}

KeLoadingScreen::KeLoadingScreen(IrrlichtDevice* device, IKeGPUProgrammingServices* shaders)
    : device_(device)
{
    // Without a device there is neither image nor shader, and the drawing calls return early.
    if (!device_)
        return;
    // A demo's own files (the data folder) come before the engine's folders.
    const std::string imageFile = keFilePathKnownLocation(kImageFile);
    if (keFileExist(imageFile))
        image_ = KeIrrPtr<video::ITexture>::share(keLoadTexture(device_, imageFile));
    const std::string shaderFile = keFilePathKnownLocation(kShaderFile);
    if (shaders && keFileExist(shaderFile))
        compileShader(shaders, shaderFile);
}

KeLoadingScreen::~KeLoadingScreen()
{
    // Covers a screen destroyed without end(), as when a new one is started over it. After end()
    // image_ is null and nothing is removed twice.
    if (image_ && device_)
        device_->getVideoDriver()->removeTexture(image_.get());
}

void KeLoadingScreen::compileShader(IKeGPUProgrammingServices* shaders, const std::string& file)
{
    // Created before the request, which carries just a raw pointer to it.
    constants_ = KeIrrPtr<Constants>::adopt(new Constants);
    SKeShaderRequest request;
    request.vertexFile = request.pixelFile = file;
    request.vertexEntry = "main";
    request.pixelEntry = "ps_main";
    request.callback = constants_.get();
    materialType_ = shaders->getShaderMaterial(request);
    // A negative type means no usable shader: hasShader() stays false and the bar is drawn
    // instead.
    if (materialType_ >= 0)
        constants_->find(*shaders, materialType_);
}

void KeLoadingScreen::progress(float percent)
{
    drawFrame(heldPercent(percent));
}

void KeLoadingScreen::end()
{
    if (hasShader())
    {
        // Goes past 100 on purpose: the percentages 100 to 129 reach the shader as 1.00 to 1.29,
        // so it can tell the closing frames apart. The bar would not change and gets a single
        // frame.
        for (int i = 0; i < kClosingFrames; ++i)
            drawFrame(100.f + static_cast<float>(i));
    }
    else
    {
        drawFrame(100.f);
    }
    if (image_ && device_)
        device_->getVideoDriver()->removeTexture(image_.get());
    // Reset after the removal, so the driver is given a pointer that is still held and the
    // destructor finds nothing left to remove.
    image_.reset();
}

// Each frame is cleared to black first; inside a frame already open it only
// draws.
void KeLoadingScreen::drawFrame(float percent)
{
    if (!device_)
        return;
    video::IVideoDriver* driver = device_->getVideoDriver();
    // Whoever opened the scene closes it: inside a frame already being rendered, neither
    // beginScene nor endScene is called here.
    const bool ownFrame = !keIsRendering();
    if (ownFrame && !driver->beginScene(true, true, kBlack))
        return;
    draw(percent);
    if (ownFrame)
        driver->endScene();
}

void KeLoadingScreen::draw(float percent)
{
    if (!device_)
        return;
    if (hasShader())
        drawShader(percent / 100.f);
    else
        drawBar(heldPercent(percent));
}

void KeLoadingScreen::drawBar(float percent)
{
    video::IVideoDriver* driver = device_->getVideoDriver();
    const core::dimension2du screen = driver->getScreenSize();
    s32 imageHeight = 0;
    if (image_)
    {
        const core::dimension2du size = image_->getOriginalSize();
        imageHeight = static_cast<s32>(size.Height);
        // The sizes are made signed first, so an image larger than the screen gets a negative
        // offset and stays centred. A 400 x 200 image on 1024 x 768 lands at (312, 284), and the
        // bar's frame starts at its lower edge, 484.
        const core::position2di at((static_cast<s32>(screen.Width) - static_cast<s32>(size.Width)) /
                                       2,
                                   (static_cast<s32>(screen.Height) - imageHeight) / 2);
        driver->draw2DImage(image_.get(), at,
                            core::rect<s32>(0, 0, static_cast<s32>(size.Width), imageHeight),
                            nullptr, kWhite, true);
    }
    const SKeLoadingBar layout = keLoadingBarLayout(screen, imageHeight, percent);
    // Painted back to front: the black box covers the middle of the white frame, and the bar
    // covers part of the box.
    driver->draw2DRectangle(kWhite, layout.frame);
    driver->draw2DRectangle(kBlack, layout.box);
    if (layout.bar.getWidth() > 0)
        driver->draw2DRectangle(kBarColour, layout.bar);
}

// A quad over the whole screen in clip space, drawn with identity
// transforms. It reaches one pixel past each edge, with texture coordinates
// to match: the half-pixel shift every vertex shader gets would otherwise
// leave the last row uncovered.
void KeLoadingScreen::drawShader(float progress)
{
    video::IVideoDriver* driver = device_->getVideoDriver();
    // Stored before the draw below, which is when the callback reads it. constants_ is set here
    // because a valid material type comes from compileShader alone.
    constants_->progress = progress;
    const core::matrix4 identity;
    driver->setTransform(video::ETS_WORLD, identity);
    driver->setTransform(video::ETS_VIEW, identity);
    driver->setTransform(video::ETS_PROJECTION, identity);
    const core::dimension2du screen = driver->getScreenSize();
    // The lower limit of 1 avoids a division by zero when the screen has no size.
    const f32 du = 1.f / static_cast<f32>(std::max(1u, screen.Width));
    const f32 dv = 1.f / static_cast<f32>(std::max(1u, screen.Height));
    // Clip space is 2 units wide, so one pixel is 2 * du. At 800 pixels du is 0.00125, x is 1.0025
    // and the texture coordinates run from -0.00125 to 1.00125.
    const f32 x = 1.f + 2.f * du;
    const f32 y = 1.f + 2.f * dv;
    const video::S3DVertex vertices[4] = {{-x, y, 0.5f, 0, 0, -1, kWhite, -du, -dv},
                                          {x, y, 0.5f, 0, 0, -1, kWhite, 1 + du, -dv},
                                          {x, -y, 0.5f, 0, 0, -1, kWhite, 1 + du, 1 + dv},
                                          {-x, -y, 0.5f, 0, 0, -1, kWhite, -du, 1 + dv}};
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    video::SMaterial material;
    material.MaterialType = static_cast<video::E_MATERIAL_TYPE>(materialType_);
    material.Lighting = false;
    material.BackfaceCulling = false;
    // Depth already in the buffer cannot hide the quad, and the quad leaves no depth behind for
    // what is drawn after it in an open frame.
    material.ZBuffer = video::ECFN_ALWAYS;
    material.ZWriteEnable = false;
    // Null when no loading image was found.
    material.setTexture(0, image_.get());
    driver->setMaterial(material);
    driver->drawIndexedTriangleList(vertices, 4, indices, 2);
}

// -- the commands -------------------------------------------------------------------

void keLoadingScreenStart()
{
    SKeOverlay* overlay = keOverlay();
    if (!overlay)
        return;
    // The old screen must go before the new one is built. Its destructor removes the loading image
    // from the driver, and the driver can hand the same texture to both; plain assignment would
    // build the new screen first and then remove its image.
    overlay->loading.reset();
    overlay->loading = std::make_unique<KeLoadingScreen>(overlay->device, overlay->shaders);
}

// Does nothing unless a loading screen was started, so loading code can report progress either
// way.
void keLoadingScreenProgress(float percent)
{
    SKeOverlay* overlay = keOverlay();
    if (overlay && overlay->loading)
        overlay->loading->progress(percent);
}

void keLoadingScreenEnd()
{
    SKeOverlay* overlay = keOverlay();
    if (!overlay || !overlay->loading)
        return;
    // The closing frames need the screen alive, so it is destroyed after them.
    overlay->loading->end();
    overlay->loading.reset();
}

bool keLoadingScreenShown()
{
    SKeOverlay* overlay = keOverlay();
    return overlay && overlay->loading;
}
