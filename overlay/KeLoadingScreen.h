// The loading screen shown while scenes and demos load: "loading.hlsl" drawn
// over the whole screen with the progress when the data has one, else
// "loading.png" (when present) centred above a progress bar. Both are looked
// for in the data folder first, then in the engine's folders. Each progress
// call draws and presents one frame of its own.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"

#include <string>

class IKeGPUProgrammingServices;

// Starts the loading screen (ending one still shown).
void keLoadingScreenStart();
// Shows progress 0-100 (values outside are held to it).
void keLoadingScreenProgress(float percent);
// Shows the last frames and lets the loading image go.
void keLoadingScreenEnd();
bool keLoadingScreenShown();

// The bar's rectangles for a screen size, a loading image height and a
// progress: the white frame, the black box inside it and the bar.
struct SKeLoadingBar
{
    irr::core::rect<irr::s32> frame;
    irr::core::rect<irr::s32> box;
    irr::core::rect<irr::s32> bar;
};
SKeLoadingBar keLoadingBarLayout(irr::core::dimension2du screen, irr::s32 imageHeight,
                                 float percent);

class KeLoadingScreen
{
public:
    KeLoadingScreen(irr::IrrlichtDevice* device, IKeGPUProgrammingServices* shaders);
    ~KeLoadingScreen();
    KeLoadingScreen(const KeLoadingScreen&) = delete;
    KeLoadingScreen& operator=(const KeLoadingScreen&) = delete;

    // One presented frame at the progress (0-100).
    void progress(float percent);
    // The closing frames; the loading image is let go.
    void end();
    // Draws the screen at the progress into the frame already open. The
    // shader gets percent / 100 as it is; the bar holds it to 0-100.
    void draw(float percent);
    bool hasShader() const { return materialType_ >= 0; }
    bool hasImage() const { return bool(image_); }

private:
    class Constants;

    void compileShader(IKeGPUProgrammingServices* shaders, const std::string& file);
    void drawFrame(float percent);
    void drawBar(float percent);
    void drawShader(float progress);

    irr::IrrlichtDevice* device_;
    KeIrrPtr<irr::video::ITexture> image_;
    KeIrrPtr<Constants> constants_;
    int materialType_ = -1;
};
