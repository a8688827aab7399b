// Everything the 2D commands keep between calls: the draw list, the current
// ink, image and text states, the fade and the loading screen. The engine
// owns one, fills it once the device and the ID tables exist and lends it
// with keUseOverlay.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "overlay/KeDrawList2D.h"
#include "scene/KeIdTable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What a box or image drawn through an effect hands the effect: the
// rectangle in pixels (x, y, width, height), the colour and, for an image,
// its texture.
struct SKeEffectDraw2D
{
    int effect = -1;
    irr::core::rect<irr::s32> rectangle;
    irr::video::SColor colour;
    irr::video::ITexture* image = nullptr;
};

// The record an image ID maps to.
struct SKeImage
{
    int id = -1;
    KeIrrPtr<irr::video::ITexture> texture;
    // Made by keMakeImage: the scene can be rendered into it.
    bool renderTarget = false;
};

class IKeGPUProgrammingServices;
class KeLoadingScreen;

struct SKeOverlay
{
    SKeOverlay();
    ~SKeOverlay();
    SKeOverlay(const SKeOverlay&) = delete;
    SKeOverlay& operator=(const SKeOverlay&) = delete;

    irr::IrrlichtDevice* device = nullptr;
    KeIdTable* images = nullptr;
    KeIdTable* effects = nullptr;
    // What the loading screen compiles its shader through; may be null.
    IKeGPUProgrammingServices* shaders = nullptr;
    // Draws a box or an image through an effect; set by the effect layer.
    // Until one is set, an existing effect cannot be drawn with.
    std::function<bool(const SKeEffectDraw2D&)> drawWithEffect;

    KeDrawList2D drawList;
    uint32_t ink = 0xFFFFFF; // 0x00RRGGBB
    uint32_t inkAlpha = 255;
    uint32_t imageColour = 0xFFFFFF;
    uint32_t imageAlpha = 255;
    uint32_t textColour = 0xFFFFFF;
    uint32_t textAlpha = 255;
    // Null: the GUI environment's built-in font.
    irr::gui::IGUIFont* font = nullptr;
    std::string fontPath;
    KeIrrPtr<irr::gui::IGUIInOutFader> fader;
    std::unique_ptr<KeLoadingScreen> loading;
    // Reused by every text draw, so playback allocates nothing.
    irr::core::stringw wideText;
};
