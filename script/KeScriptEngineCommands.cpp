// Setting the engine up and ending it, the window, the frame, dialogs.
#include "app/KeEngine.h"
#include "app/KeFrameCommands.h"
#include "app/KeScreenModeDialog.h"
#include "app/KeScreenShot.h"
#include "app/KeSetup.h"
#include "app/KeWindow.h"
#include "core/KeLog.h"
#include "platform/KeMessageBox.h"
#include "render/KeRendering.h"
#include "scene/KeCamera.h"
#include "scene/KeLights.h"
#include "script/KeScriptCommands.h"

#include <cctype>

namespace
{
using Int = KeArgInt;
using Str = KeArgStr;
using Values = KeArgValues;
using OptInt = KeArgOpt<KeArgInt, -1>;

int bindSetup(lua_State* lua, const SKeScriptCommand&)
{
    const auto [width, height, bits] = keReadArgs<OptInt, OptInt, OptInt>(lua);
    // Three states: -1 when the argument is absent, otherwise 1 or 0. The sizes above also use -1
    // for absent, so Setup() hands on -1 for all four.
    const int windowed = lua_gettop(lua) >= 4 ? (KeArgBool::read(lua, 4) ? 1 : 0) : -1;
    // Created after the last argument read, because a Lua error raised by a read would jump past
    // its destructor.
    SKeSettings settings;
    settings.width = width;
    settings.height = height;
    settings.bits = bits;
    settings.windowed = windowed;
    settings.stereo = 0;
    settings.driver = keScriptHost(lua).driver;
    // A failure has recorded its reason, which the call raises.
    if (keSetup(settings) != 0)
        return 0;
    // The starting scene is set only once keSetup has succeeded. The light is made before its
    // direction is set, as both calls address light 0.
    kePositionCamera(0.0f, 0.0f, -5.0f);
    keMakeLight(0);
    keSetDirectionalLight(0, 0.0f, 0.0f, 0.0f);
    keColorAmbientLight(0x050505);
    keColorBackdrop(0x001122);
    return 0;
}

bool screenModeDialog()
{
    return keScreenModeDialog().status == KeScreenModeStatus::Chosen;
}

// Answers from the last dialog choice without opening a dialog. -1 stands both for a choice that
// was not confirmed and for an unknown name.
int screenModeOption(const char* name)
{
    const KeScreenModeChoice& choice = keLastScreenModeChoice();
    if (choice.status != KeScreenModeStatus::Chosen)
        return -1;
    // Only the script's name is lowered, so the option texts must be written in lower case:
    // "Width" matches "width".
    const auto is = [name](const char* option)
    {
        size_t at = 0;
        // The cast is needed because std::tolower is undefined for negative char values, which
        // bytes above 127 can be.
        for (; name[at] && option[at]; ++at)
            if (std::tolower(static_cast<unsigned char>(name[at])) != option[at])
                return false;
        // True only if both texts end here: "wid" stops the loop at index 3, where the option
        // still has a "t".
        return name[at] == option[at];
    };
    if (is("width"))
        return choice.mode.width;
    if (is("height"))
        return choice.mode.height;
    if (is("bpp"))
        return choice.mode.bits;
    if (is("windowed"))
        return choice.windowed ? 1 : 0;
    // A confirmed dialog turns vsync on; it chooses none of the others.
    if (is("vsync"))
        return 1;
    return -1;
}

int bindFileRequester(lua_State* lua, const SKeScriptCommand&)
{
    (void)KeArgOpt<KeArgStr, nullptr>::read(lua, 1);
    const auto file = keOpenFileDialog("Kest", {});
    if (!file)
    {
        // No file gives nil, which a script can tell apart from any path.
        lua_pushnil(lua);
        return 1;
    }
    lua_pushlstring(lua, file->data(), file->size());
    return 1;
}

void messageBox(const char* text)
{
    // The fixed "%s" keeps percent signs in script text from being read as format directives.
    keMessageBox("%s", text);
}

constexpr uint32_t kAnyTime = KE_SCRIPT_BEFORE_SETUP;
// Setup needs the first flag, or the guard in dispatch would refuse the very call that satisfies
// it. The second flag keeps a load callback from ending the engine under the running loader.
constexpr uint32_t kLifetime = KE_SCRIPT_BEFORE_SETUP | KE_SCRIPT_NOT_WHILE_LOADING;

// Entries without a third value have no flags and so need Setup first. Sleep uses KeArgNumInt, so
// 16.7 is accepted and passed on as 16.
constexpr SKeScriptCommand kEngine[] = {
    {"Setup", bindSetup, kLifetime},
    {"Term", keBind<keTerm>, kLifetime},
    {"IsSetup", keBind<keIsSetup>, kAnyTime},
    {"ScreenModeDialog", keBind<screenModeDialog>, kAnyTime},
    {"ScreenModeOption", keBind<screenModeOption, Str>, kAnyTime},
    {"HideWindow", keBind<keHideWindow>},
    {"ShowWindow", keBind<keShowWindow>},
    {"MaximizeWindow", keBind<keMaximizeWindow>},
    {"MinimizeWindow", keBind<keMinimizeWindow>},
    {"RestoreWindow", keBind<keRestoreWindow>},
    {"IsWindowActive", keBind<keIsWindowActive>},
    {"WindowMode", keBind<keWindowMode>},
    {"ScreenWidth", keBind<keScreenWidth>},
    {"ScreenHeight", keBind<keScreenHeight>},
    {"ScreenDepth", keBind<keScreenDepth>},
    {"Sync", keBind<keSync>},
    {"RenderDummy", keBind<keRenderDummy>},
    {"RenderSetDebug", keBind<keRenderSetDebug, Int>},
    {"HasPrecalcRenderTargets", keBind<keHasPrecalcRenderTargets, KeArgBool>},
    {"ScreenShot", keBindDiscard<keScreenShot, Str>},
    {"Run", keBind<keRun>},
    {"Timer", keBind<keTimer>},
    {"Sleep", keBind<keSleep, KeArgNumInt>},
    {"FileRequester", bindFileRequester, kAnyTime},
    {"MessageBox", keBind<messageBox, Values>, kAnyTime},
};
} // namespace

std::span<const SKeScriptCommand> keScriptEngineCommands()
{
    return kEngine;
}
