// The 2D commands: boxes, lines, images and text queued on the per-frame
// draw list and played back over the finished 3D frame (keFlushOverlay, the
// frame's overlay step), in the manner of a BASIC game library: ink, image
// and text colours and the font are current states. Also the images in the
// image ID table and the full-screen fades. Colours are 0x00RRGGBB with a
// separate alpha 0-255 unless said otherwise. Main thread only.
#pragma once

#include "core/KeIrrlicht.h"
#include "core/KeLog.h"

#include <cstdint>

struct SKeOverlay;

// Lends the record every command here works on (null: none). Without one
// the commands do nothing and the queries answer 0 or none.
void keUseOverlay(SKeOverlay* overlay);
SKeOverlay* keOverlay();

// Plays the draw list back in the order it was filled, then the GUI (where
// a fade is drawn), and empties the list for the next frame. Outside an
// open frame it only empties the list.
void keFlushOverlay();

// -- colours and states -----------------------------------------------------
void keInk(uint32_t colour);
void keInkAlpha(float alpha);
// ((r * 256 + (g & 255)) & 65535) * 256 + (b & 255): red keeps its low 8 bits.
uint32_t keRGB(int r, int g, int b);
// The same from 0-1 floats, each * 255 truncated.
uint32_t keRGBf(float r, float g, float b);

// -- shapes -------------------------------------------------------------------
void keBox(float x1, float y1, float x2, float y2);
void keBoxWithEffect(float x1, float y1, float x2, float y2, int effectId);
void keLine(float x1, float y1, float x2, float y2);

// -- images -------------------------------------------------------------------
// 0, or -1 after "invalid Image ID %d : %s" or "Failed to load image '%s'".
int keLoadImage(const char* path, int id);
// A 32-bit ARGB render target named "keRtImage<id>", without mip maps;
// 0, or -1 after the ID message or "Failed to make image".
int keMakeImage(int width, int height, int id);
void keDeleteImage(int id);
int keImageExist(int id);
int keImageWidth(int id);
int keImageHeight(int id);
// The texture of an image ID, or null (logged as a missing image).
irr::video::ITexture* keImageTexture(int id);
void keSetImageColor(uint32_t colour);
void keSetImageAlpha(float alpha);
// At the image's own size; useAlpha draws with its alpha channel.
void kePasteImage(int id, float x, float y, int useAlpha);
// Stretched into (x, y) - (x + width, y + height); a negative width or
// height draws the image at its own size.
void kePasteImageStretch(int id, float x, float y, float width, float height, int useAlpha);
void kePasteImageWithEffect(int id, float x, float y, float width, float height, int effectId);
// Renders the scene into a render-target image now.
void keRenderToImage(int id, int flag);

// -- text ---------------------------------------------------------------------
// Loads a GUI font and makes it current; null or "" returns to the built-in
// font. 0, or -1 after "The font '%s' cannot be loaded" (the font stays).
int keSetTextFont(const char* path);
// The current font's path, or null for the built-in font.
const char* keTextFont();
void keSetTextColor(uint32_t colour);
void keSetTextAlpha(float alpha);
uint32_t keTextColor();
uint32_t keTextAlpha();
// Text at (x, y) in the current font, colour and alpha. The format is
// checked by the compiler, so it is always the engine's own; text that comes
// from a script goes through keTextPlain, which never formats it.
void keText(float x, float y, const char* format, ...) KE_PRINTF(3, 4);
void keTextPlain(float x, float y, const char* text);
// The size in pixels of the text in the current font.
int keTextWidth(const char* format, ...) KE_PRINTF(1, 2);
int keTextHeight(const char* format, ...) KE_PRINTF(1, 2);
int keTextWidthPlain(const char* text);
int keTextHeightPlain(const char* text);

// -- fades ----------------------------------------------------------------------
// A full-screen fade of the GUI in that colour over the duration; it stays
// on screen until keStopFade or the next fade.
void keFadeIn(int durationMs, uint32_t colour);
void keFadeOut(int durationMs, uint32_t colour);
void keStopFade();

// Releases one record of the image table (registered with the table).
void keReleaseImageRecord(int32_t id, void* record);
