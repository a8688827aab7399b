// 2D drawing, fades, images and text (the overlay's commands).
#include "overlay/KeOverlay.h"
#include "script/KeScriptBinding.h"

#include <cmath>

namespace
{
using Int = KeArgInt;
using Num = KeArgNum;
using Str = KeArgStr;
using Colour = KeArgColour;
using Values = KeArgValues;
using AlphaOff = KeArgOpt<KeArgBool, false>;

// The low 8 bits of a number truncated toward zero, as two's complement
// (-1 gives 255); values past any integer type still give a byte.
int lowByte(lua_Number value)
{
    // NaN and infinities give 0; converting them to int would be undefined.
    if (!std::isfinite(value))
        return 0;
    // Inside the int range the cast truncates and the mask wraps: 300 gives 44, and -1.9 gives -1,
    // then 255.
    if (std::fabs(value) < 2147483648.0)
        return static_cast<int>(value) & 255;
    // fmod keeps the sign of its first operand, so -2147483649 leaves -1, and adding 256 gives
    // 255, matching the short path above.
    lua_Number rest = std::fmod(std::trunc(value), 256.0);
    if (rest < 0)
        rest += 256.0;
    return static_cast<int>(rest);
}

int bindRgb(lua_State* lua, const SKeScriptCommand&)
{
    // Read in separate statements because C++ does not fix the order in which function arguments
    // are evaluated; this way the first wrong argument is the one reported.
    const lua_Number r = luaL_checknumber(lua, 1);
    const lua_Number g = luaL_checknumber(lua, 2);
    const lua_Number b = luaL_checknumber(lua, 3);
    return kePushResult(lua, keRGB(lowByte(r), lowByte(g), lowByte(b)));
}

int bindRgbf(lua_State* lua, const SKeScriptCommand&)
{
    // The product in float, as the 0-1 values reach the engine as floats.
    const float r = KeArgNum::read(lua, 1);
    const float g = KeArgNum::read(lua, 2);
    const float b = KeArgNum::read(lua, 3);
    // 0.5 gives 127.5, then 127, and 1.0 gives 255. Values above 1 wrap instead of clamping: 2.0
    // gives 510, then 254.
    return kePushResult(lua, keRGB(lowByte(r * 255.0f), lowByte(g * 255.0f), lowByte(b * 255.0f)));
}

void loadImage(const char* path, int id)
{
    // The ID is cleared before the load, so a load that fails does not bring the previous image
    // back.
    if (keImageExist(id))
        keDeleteImage(id);
    keLoadImage(path, id);
}

void makeImage(int width, int height, int id)
{
    if (keImageExist(id))
        keDeleteImage(id);
    keMakeImage(width, height, id);
}

const char* textFont()
{
    const char* font = keTextFont();
    // kePushResult turns null into nil; the empty string keeps the result a string for the script.
    return font ? font : "";
}

// Ink accepts a fraction and truncates it, so 255.7 is 255. The Colour kind used in the tables
// below raises an error on the same value.
constexpr SKeScriptCommand kDraw[] = {
    {"Ink", keBind<keInk, KeArgNumColour>},
    {"InkAlpha", keBind<keInkAlpha, Num>},
    {"Box", keBind<keBox, Num, Num, Num, Num>},
    {"BoxWithEffect", keBind<keBoxWithEffect, Num, Num, Num, Num, Int>},
    {"Line", keBind<keLine, Num, Num, Num, Num>},
    {"RGB", bindRgb},
    {"RGBf", bindRgbf},
};

constexpr SKeScriptCommand kFades[] = {
    {"StopFade", keBind<keStopFade>},
    {"FadeIn", keBind<keFadeIn, Int, Colour>},
    {"FadeOut", keBind<keFadeOut, Int, Colour>},
};

// An optional flag counts as present once the argument exists, even as nil: PasteImage(1, 10, 20,
// nil) has four arguments, so the boolean reader runs and raises. ImageExist goes through
// keBindBool so that the script gets a real boolean; Lua would treat an integer 0 as true.
constexpr SKeScriptCommand kImages[] = {
    {"LoadImage", keBind<loadImage, Str, Int>},
    {"MakeImage", keBind<makeImage, Int, Int, Int>},
    {"RenderToImage", keBind<keRenderToImage, Int, KeArgOpt<KeArgBool, true>>},
    {"SetImageColor", keBind<keSetImageColor, Colour>},
    {"SetImageAlpha", keBind<keSetImageAlpha, Num>},
    {"PasteImage", keBind<kePasteImage, Int, Num, Num, AlphaOff>},
    {"PasteImageStretch", keBind<kePasteImageStretch, Int, Num, Num, Num, Num, AlphaOff>},
    {"PasteImageWithEffect", keBind<kePasteImageWithEffect, Int, Num, Num, Num, Num, Int>},
    {"ImageExist", keBindBool<keImageExist, Int>},
    {"DeleteImage", keBind<keDeleteImage, Int>},
    {"ImageWidth", keBind<keImageWidth, Int>},
    {"ImageHeight", keBind<keImageHeight, Int>},
};

// Values takes everything from its own index to the last argument, so it belongs at the end of the
// kinds: Text(10, 20, "a", 5) reads from index 3 and passes on "a 5".
constexpr SKeScriptCommand kText[] = {
    // Script text is data: it goes to the plain form, never to a format.
    {"Text", keBind<keTextPlain, Num, Num, Values>},
    {"SetTextFont", keBindDiscard<keSetTextFont, Str>},
    {"SetTextColor", keBind<keSetTextColor, Colour>},
    {"SetTextAlpha", keBind<keSetTextAlpha, Num>},
    {"TextFont", keBind<textFont>},
    {"TextColor", keBind<keTextColor>},
    {"TextAlpha", keBind<keTextAlpha>},
    {"TextWidth", keBind<keTextWidthPlain, Values>},
    {"TextHeight", keBind<keTextHeightPlain, Values>},
};
} // namespace

std::span<const SKeScriptCommand> keScriptDrawCommands()
{
    return kDraw;
}

std::span<const SKeScriptCommand> keScriptFadeCommands()
{
    return kFades;
}

std::span<const SKeScriptCommand> keScriptImageCommands()
{
    return kImages;
}

std::span<const SKeScriptCommand> keScriptTextCommands()
{
    return kText;
}
