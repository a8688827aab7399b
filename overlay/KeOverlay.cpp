/*
 * Draw calls are deferred: they copy the current colours, font or texture into a command on the
 * lent record's draw list, and keFlushOverlay later replays that list in order and then draws the
 * GUI. Because the state is copied while queuing, changing the ink or the font later in a frame
 * leaves earlier commands as they were. Coordinates and alphas are brought into range at the same
 * moment, so playback works with plain integers. Fades take another path: startFade creates a GUI
 * element at once, and it shows when the GUI is drawn after the list. Text measuring is immediate
 * as well and uses the font that is current at the call.
 */
#include "overlay/KeOverlay.h"

#include "overlay/KeLoadingScreen.h"
#include "overlay/KeText.h"
#include "overlay/SKeOverlay.h"
#include "render/KeRendering.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

using namespace irr;

namespace
{
// The engine's record, lent through keUseOverlay: a pointer, so this layer
// keeps no state of its own and needs no engine type.
SKeOverlay* g_lent = nullptr;

// Script coordinates arrive as floats of any size; converting one past the
// int range is undefined, so they are held to a range no screen reaches.
int32_t toPixel(float value)
{
    constexpr float kLimit = 1 << 29; // sums and differences stay in range
    // Both comparisons are false for NaN, which therefore falls through to the test below. Inside
    // the limit the cast truncates toward zero: 10.9 becomes 10 and -0.5 becomes 0.
    if (value > -kLimit && value < kLimit)
        return static_cast<int32_t>(value);
    if (std::isnan(value))
        return 0;
    // Infinities end here too and take the limit of their sign.
    return value > 0 ? static_cast<int32_t>(kLimit) : -static_cast<int32_t>(kLimit);
}

uint32_t toAlpha(float alpha)
{
    // fmin ignores a NaN argument and would answer 255, making the draw opaque, so NaN is caught
    // first.
    if (std::isnan(alpha))
        return 0;
    // The clamp comes before the cast because converting a negative or oversized float to unsigned
    // is undefined; 300 gives 255, -5 gives 0 and 127.9 gives 127.
    return static_cast<uint32_t>(std::fmax(0.f, std::fmin(255.f, alpha)));
}

uint32_t toByte(float unit)
{
    if (std::isnan(unit))
        return 0;
    // Values outside 0-1 wrap like the integer colours do instead of saturating: 1.5 scales to
    // 382.5, truncates to 382 and keeps 382 & 255 = 126. The wide clamp merely keeps the integer
    // cast defined.
    const float scaled = std::fmax(-1e6f, std::fmin(1e6f, unit * 255.f));
    // The step through a signed integer gives negative values a defined bit pattern: -1.0 scales
    // to -255, whose low byte is 1.
    return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 255u;
}

// Expects alpha to be 0-255 already, as toAlpha leaves it, since the shift would drop higher bits.
// A stray top byte in rgb is masked off so that it cannot mix with the alpha: 0xFF8000 with alpha
// 128 gives 0x80FF8000.
video::SColor packed(uint32_t rgb, uint32_t alpha)
{
    return video::SColor((alpha << 24) | (rgb & 0xFFFFFFu));
}

// The effect a with-effect draw names, checked when it is queued.
bool effectReady(const SKeOverlay& overlay, int effectId)
{
    void* record = overlay.effects ? keIdTableGet(*overlay.effects, effectId) : nullptr;
    if (!record)
    {
        keLog(KE_LOG_ERROR, "Effect ID %d does not exist. %s", effectId,
              keIdLastError(overlay.effects));
        return false;
    }
    // Reported while queuing, where the script call at fault is still known; drawWithEffect merely
    // returns when there is no callback.
    if (!overlay.drawWithEffect)
    {
        keNotAvailable("Drawing 2D through an effect");
        return false;
    }
    return true;
}

// Requires a lent record, which the callers test for. Returns null when the list gives no command,
// and the shape is then dropped; otherwise the caller may still fill in fields of its own, as
// keBoxWithEffect does.
SKeDrawCommand2D* addShape(EKeDraw2DKind kind, float x1, float y1, float x2, float y2)
{
    SKeDrawCommand2D* command = g_lent->drawList.add(kind);
    if (!command)
        return nullptr;
    command->x1 = toPixel(x1);
    command->y1 = toPixel(y1);
    command->x2 = toPixel(x2);
    command->y2 = toPixel(y2);
    command->colour = packed(g_lent->ink, g_lent->inkAlpha);
    return command;
}

// Null when no font was chosen and there is no device or GUI environment to ask for the built-in
// one, so the caller has to test the result.
gui::IGUIFont* currentFont(const SKeOverlay& overlay)
{
    if (overlay.font)
        return overlay.font;
    gui::IGUIEnvironment* gui = overlay.device ? overlay.device->getGUIEnvironment() : nullptr;
    return gui ? gui->getBuiltInFont() : nullptr;
}

core::dimension2du textSize(const char* text)
{
    if (!g_lent || !text)
        return {0, 0};
    gui::IGUIFont* font = currentFont(*g_lent);
    if (!font)
        return {0, 0};
    // The wide buffer is shared with drawText; that works because both fill it immediately before
    // use and keep nothing in it between calls.
    keWidenText(text, g_lent->wideText);
    return font->getDimension(g_lent->wideText.c_str());
}

// -- playback -------------------------------------------------------------------

void drawText(SKeOverlay& overlay, const SKeDrawCommand2D& command, gui::IGUIFont* builtIn)
{
    // A null font in the command means the built-in font, which is resolved at playback and not
    // when the text was queued.
    gui::IGUIFont* font = command.font ? command.font : builtIn;
    if (!font)
        return;
    keWidenText(overlay.drawList.text(command.textSlot), overlay.wideText);
    if (overlay.wideText.empty())
        return;
    // Neither centring nor clipping is requested, so just the upper-left corner counts and the
    // rectangle may have no size.
    const core::rect<s32> at(command.x1, command.y1, command.x1, command.y1);
    font->draw(overlay.wideText, at, command.colour, false, false, nullptr);
}

void drawImage(video::IVideoDriver& driver, const SKeDrawCommand2D& command)
{
    video::ITexture* texture = command.texture.get();
    if (!texture)
        return;
    // Source rectangles are measured in pixels of the original image, which can differ from the
    // size the driver stores the texture at.
    const core::dimension2du size = texture->getOriginalSize();
    const core::rect<s32> whole(0, 0, static_cast<s32>(size.Width), static_cast<s32>(size.Height));
    // One negative side is enough: 64 by -1 draws the whole image unscaled, ignoring the 64. A
    // zero side goes on to the stretched path. Since toPixel truncates, a width of -0.5 counts as
    // zero and not as negative.
    if (command.x2 < 0 || command.y2 < 0)
    {
        driver.draw2DImage(texture, core::position2di(command.x1, command.y1), whole, nullptr,
                           command.colour, command.useAlpha);
        return;
    }
    // For images x2 and y2 hold a size, while boxes and lines hold a second corner there: position
    // (30, 40) with size 100 by 50 fills (30, 40) to (130, 90). The limit in toPixel keeps these
    // sums inside the int range.
    const core::rect<s32> into(command.x1, command.y1, command.x1 + command.x2,
                               command.y1 + command.y2);
    // This overload takes a colour for each corner; four equal ones give an even tint.
    const video::SColor corners[4] = {command.colour, command.colour, command.colour,
                                      command.colour};
    // The driver's 2D override material applies to the scaled draw, and is switched off again so
    // that later commands and the GUI are drawn without it.
    driver.enableMaterial2D(true);
    driver.draw2DImage(texture, into, whole, nullptr, corners, command.useAlpha);
    driver.enableMaterial2D(false);
}

void drawWithEffect(const SKeOverlay& overlay, const SKeDrawCommand2D& command)
{
    if (!overlay.drawWithEffect)
        return;
    SKeEffectDraw2D draw;
    draw.effect = command.effect;
    draw.colour = command.colour;
    draw.image = command.texture.get();
    if (command.kind == EKeDraw2DKind::BoxWithEffect)
    {
        // The rectangle's second corner carries width and height here, so the box corners are
        // subtracted: (10, 20) to (110, 70) is passed as (10, 20, 100, 50).
        draw.rectangle = core::rect<s32>(command.x1, command.y1, command.x2 - command.x1,
                                         command.y2 - command.y1);
    }
    else
    {
        s32 width = command.x2;
        s32 height = command.y2;
        // Same rule as in drawImage: one negative side selects the image's own size for both.
        if ((width < 0 || height < 0) && draw.image)
        {
            width = static_cast<s32>(draw.image->getOriginalSize().Width);
            height = static_cast<s32>(draw.image->getOriginalSize().Height);
        }
        draw.rectangle = core::rect<s32>(command.x1, command.y1, width, height);
    }
    overlay.drawWithEffect(draw);
}

void play(SKeOverlay& overlay, video::IVideoDriver& driver, gui::IGUIFont* builtIn)
{
    const KeDrawList2D& list = overlay.drawList;
    // Later commands cover earlier ones, so the queuing order is the stacking order on screen.
    for (size_t i = 0; i < list.size(); ++i)
    {
        const SKeDrawCommand2D& command = list[i];
        switch (command.kind)
        {
        case EKeDraw2DKind::Text:
            drawText(overlay, command, builtIn);
            break;
        case EKeDraw2DKind::Image:
            drawImage(driver, command);
            break;
        case EKeDraw2DKind::Line:
            driver.draw2DLine(core::position2di(command.x1, command.y1),
                              core::position2di(command.x2, command.y2), command.colour);
            break;
        case EKeDraw2DKind::Box:
            driver.draw2DRectangle(command.colour,
                                   core::rect<s32>(command.x1, command.y1, command.x2, command.y2));
            break;
        case EKeDraw2DKind::BoxWithEffect:
        case EKeDraw2DKind::ImageWithEffect:
            drawWithEffect(overlay, command);
            break;
        }
    }
}

void removeFader(SKeOverlay& overlay)
{
    if (!overlay.fader)
        return;
    // remove() takes the element out of the GUI tree and has to come before reset(), which gives
    // up the pointer needed for that call.
    overlay.fader->remove();
    overlay.fader.reset();
}

void startFade(int durationMs, uint32_t colour, bool fadeIn)
{
    if (!g_lent || !g_lent->device)
        return;
    // At most one fader exists at a time; without this step the old one would stay in the GUI with
    // no pointer left to remove it by.
    removeFader(*g_lent);
    gui::IGUIEnvironment* gui = g_lent->device->getGUIEnvironment();
    // Irrlicht's add functions keep the new element in the GUI tree and hand out no reference of
    // the caller's own, hence share here and not adopt.
    g_lent->fader = KeIrrPtr<gui::IGUIInOutFader>::share(gui->addInOutFader(nullptr, nullptr, -1));
    if (!g_lent->fader)
        return;
    // A negative duration becomes zero; cast directly, -1 would turn into 4294967295 ms, a fade of
    // about 49 days.
    const u32 duration = durationMs > 0 ? static_cast<u32>(durationMs) : 0;
    // The top byte of the caller's colour is replaced with full opacity, so a plain 0x00RRGGBB
    // value does not produce an invisible fade.
    g_lent->fader->setColor(video::SColor(0xFF000000u | (colour & 0xFFFFFFu)));
    if (fadeIn)
        g_lent->fader->fadeIn(duration);
    else
        g_lent->fader->fadeOut(duration);
}

} // namespace

SKeOverlay::SKeOverlay()
{
    // keWidenText produces at most KE_2D_TEXT_BYTES wide characters including the terminator, so
    // one reservation covers the longest text.
    wideText.reserve(KE_2D_TEXT_BYTES);
}

// The fade is an element of the GUI, which outlives this record.
SKeOverlay::~SKeOverlay()
{
    removeFader(*this);
}

// The record stays the caller's. Lend null or another record before destroying it, because later
// commands go straight through this pointer.
void keUseOverlay(SKeOverlay* overlay)
{
    g_lent = overlay;
}

SKeOverlay* keOverlay()
{
    return g_lent;
}

void keFlushOverlay()
{
    if (!g_lent)
        return;
    SKeOverlay& overlay = *g_lent;
    video::IVideoDriver* driver = overlay.device ? overlay.device->getVideoDriver() : nullptr;
    // Outside an open frame (a minimised window) the list is only emptied.
    if (driver && keIsRendering())
    {
        // The GUI comes after the list, so its windows and a running fade cover the queued shapes,
        // images and text.
        gui::IGUIEnvironment* gui = overlay.device->getGUIEnvironment();
        play(overlay, *driver, gui ? gui->getBuiltInFont() : nullptr);
        if (gui)
            gui->drawAll();
    }
    // Clearing happens on both paths, so commands queued while nothing is rendered do not pile up
    // and appear together in the next open frame.
    overlay.drawList.clear();
}

// -- colours and states -----------------------------------------------------------

void keInk(uint32_t colour)
{
    if (g_lent)
        g_lent->ink = colour & 0xFFFFFFu;
}

void keInkAlpha(float alpha)
{
    if (g_lent)
        g_lent->inkAlpha = toAlpha(alpha);
}

uint32_t keRGB(int r, int g, int b)
{
    // Unsigned arithmetic lets negative and large components wrap without signed overflow: a red
    // of -1 ends up as 255 and a red of 300 as 44.
    const auto ur = static_cast<uint32_t>(r);
    const auto ug = static_cast<uint32_t>(g);
    const auto ub = static_cast<uint32_t>(b);
    return ((ur * 256u + (ug & 255u)) & 65535u) * 256u + (ub & 255u);
}

uint32_t keRGBf(float r, float g, float b)
{
    // For example (1, 0.5, 0) gives 0xFF7F00, since 127.5 is truncated to 127.
    return (toByte(r) << 16) | (toByte(g) << 8) | toByte(b);
}

// -- shapes ---------------------------------------------------------------------------

void keBox(float x1, float y1, float x2, float y2)
{
    if (g_lent)
        addShape(EKeDraw2DKind::Box, x1, y1, x2, y2);
}

void keBoxWithEffect(float x1, float y1, float x2, float y2, int effectId)
{
    if (!g_lent || !effectReady(*g_lent, effectId))
        return;
    // The command stores the ID, not the effect itself; keDrawWithEffect2D looks it up again at
    // playback, so an effect deleted in between is not drawn.
    if (SKeDrawCommand2D* command = addShape(EKeDraw2DKind::BoxWithEffect, x1, y1, x2, y2))
        command->effect = effectId;
}

void keLine(float x1, float y1, float x2, float y2)
{
    if (g_lent)
        addShape(EKeDraw2DKind::Line, x1, y1, x2, y2);
}

// -- images (queued) ------------------------------------------------------------------

namespace
{
void queueImage(EKeDraw2DKind kind, int id, float x, float y, float width, float height,
                bool useAlpha, int effectId)
{
    // The lookup comes before the list is touched, so an unknown image leaves no half-filled
    // command behind. The callers have already tested the lent record.
    video::ITexture* texture = keImageTexture(id);
    if (!texture)
        return;
    SKeDrawCommand2D* command = g_lent->drawList.add(kind);
    if (!command)
        return;
    command->texture = KeIrrPtr<video::ITexture>::share(texture);
    command->x1 = toPixel(x);
    command->y1 = toPixel(y);
    // Width and height travel in x2 and y2; negative values pass through unchanged as the request
    // for the image's own size.
    command->x2 = toPixel(width);
    command->y2 = toPixel(height);
    command->useAlpha = useAlpha;
    command->colour = packed(g_lent->imageColour, g_lent->imageAlpha);
    command->effect = effectId;
}
} // namespace

void keSetImageColor(uint32_t colour)
{
    if (g_lent)
        g_lent->imageColour = colour & 0xFFFFFFu;
}

void keSetImageAlpha(float alpha)
{
    if (g_lent)
        g_lent->imageAlpha = toAlpha(alpha);
}

void kePasteImage(int id, float x, float y, int useAlpha)
{
    // The two -1 sizes ask for the image's own size, and the last -1 means no effect.
    if (g_lent)
        queueImage(EKeDraw2DKind::Image, id, x, y, -1.f, -1.f, useAlpha != 0, -1);
}

void kePasteImageStretch(int id, float x, float y, float width, float height, int useAlpha)
{
    if (g_lent)
        queueImage(EKeDraw2DKind::Image, id, x, y, width, height, useAlpha != 0, -1);
}

void kePasteImageWithEffect(int id, float x, float y, float width, float height, int effectId)
{
    // Testing the image first reports a missing one a single time: the call ends here, before
    // queueImage would look it up and log it again.
    if (!g_lent || !keImageTexture(id) || !effectReady(*g_lent, effectId))
        return;
    queueImage(EKeDraw2DKind::ImageWithEffect, id, x, y, width, height, false, effectId);
}

// -- text -------------------------------------------------------------------------------

int keSetTextFont(const char* path)
{
    if (!g_lent)
        return -1;
    if (!path || !*path)
    {
        g_lent->font = nullptr;
        g_lent->fontPath.clear();
        return 0;
    }
    gui::IGUIEnvironment* gui = g_lent->device ? g_lent->device->getGUIEnvironment() : nullptr;
    // The GUI environment keeps the fonts it loads, so the pointer is borrowed and is not dropped
    // when another font replaces it.
    gui::IGUIFont* font = gui ? gui->getFont(path) : nullptr;
    if (!font)
    {
        keLog(KE_LOG_ERROR, "The font '%s' cannot be loaded", path);
        return -1;
    }
    g_lent->font = font;
    g_lent->fontPath = path;
    return 0;
}

const char* keTextFont()
{
    // The returned pointer belongs to fontPath, so a later keSetTextFont can invalidate it; copy
    // the text to keep it.
    return g_lent && g_lent->font ? g_lent->fontPath.c_str() : nullptr;
}

void keSetTextColor(uint32_t colour)
{
    if (g_lent)
        g_lent->textColour = colour & 0xFFFFFFu;
}

void keSetTextAlpha(float alpha)
{
    if (g_lent)
        g_lent->textAlpha = toAlpha(alpha);
}

uint32_t keTextColor()
{
    return g_lent ? g_lent->textColour : 0;
}

uint32_t keTextAlpha()
{
    return g_lent ? g_lent->textAlpha : 0;
}

void keTextPlain(float x, float y, const char* text)
{
    if (!g_lent)
        return;
    // Null is queued as an empty text, which drawText skips at playback.
    SKeDrawCommand2D* command = g_lent->drawList.addText(text ? text : "");
    if (!command)
        return;
    command->x1 = toPixel(x);
    command->y1 = toPixel(y);
    command->colour = packed(g_lent->textColour, g_lent->textAlpha);
    // Taken at queuing time, so one frame can mix several fonts.
    command->font = g_lent->font;
}

void keText(float x, float y, const char* format, ...)
{
    char text[KE_2D_TEXT_BYTES];
    va_list args;
    va_start(args, format);
    // Longer results are cut to KE_2D_TEXT_BYTES - 1 characters and stay terminated. The finished
    // text goes on as plain text, so percent signs that came in through an argument are not
    // interpreted a second time.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    keTextPlain(x, y, text);
}

int keTextWidthPlain(const char* text)
{
    return static_cast<int>(textSize(text).Width);
}

int keTextHeightPlain(const char* text)
{
    return static_cast<int>(textSize(text).Height);
}

int keTextWidth(const char* format, ...)
{
    // Same buffer size as in keText, so a text too long for it is measured at the length it would
    // be drawn.
    char text[KE_2D_TEXT_BYTES];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return keTextWidthPlain(text);
}

int keTextHeight(const char* format, ...)
{
    char text[KE_2D_TEXT_BYTES];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return keTextHeightPlain(text);
}

// -- fades ---------------------------------------------------------------------------------

void keFadeIn(int durationMs, uint32_t colour)
{
    startFade(durationMs, colour, true);
}

void keFadeOut(int durationMs, uint32_t colour)
{
    startFade(durationMs, colour, false);
}

void keStopFade()
{
    if (g_lent)
        removeFader(*g_lent);
}
