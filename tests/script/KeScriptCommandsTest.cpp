// The ke command table against a running engine on the null driver: the
// registration table, the Setup guard, argument kinds and their errors, the
// engine's recorded errors raised as argument errors, the commands that are
// not available yet, and the commands that do their work for real.
#include "app/KeEngine.h"
#include "app/KeSetup.h"
#include "core/KeLastError.h"
#include "core/KeLog.h"
#include "scene/KeSceneContext.h"
#include "script/KeScriptHost.h"
#include "pack/KeFileSystem.h"
#include "tests/KeLogCapture.h"
#include "tests/pack/KeTestZip.h"
#include "tests/support/KeTestEngine.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The expected command table, in registration order. The order is compared place by place, so a
// new command has to be inserted here where the table has it, and the count of 263 below raised
// with it. The same list drives the sweeps, which therefore call a new command without further
// work unless one of the sets below leaves it out.
const std::vector<std::string> kNames = {
    "Ink", "InkAlpha", "Box", "BoxWithEffect", "Line", "RGB", "RGBf", "SetCameraRange",
    "SetCameraRotationXYZ", "SetCameraRotationZYX", "SetCameraFOV", "SetCameraDOF",
    "SetCameraAdvancedDOF", "SetCameraStereo", "PositionCamera", "RotateCamera", "SetCameraMode",
    "SetCameraMoveSpeed", "SetCameraJumpSpeed", "MakeCameraEffect", "MakeCameraEffectFromFile",
    "CameraEffectExist", "DeleteCameraEffect", "ShowCameraEffect", "HideCameraEffect",
    "SetCameraEffectPriority", "SetCameraEffectParameters", "SetObjectCollisionOn",
    "SetObjectCollisionOff", "AutomaticCameraCollisionOn", "AutomaticCameraCollisionOff",
    "PositionToScreen", "LoadEffect", "LoadEffectForObjectSurface", "LoadEffectForFxEmitter",
    "EffectExist", "DeleteEffect", "SetEffectConstantBoolean", "SetEffectConstantInteger",
    "SetEffectConstantFloat", "SetEffectConstantFloatN", "SetEffectTexture",
    "SetEffectTextureImage", "StopFade", "FadeIn", "FadeOut", "SetDir", "GetDir", "FileExist",
    "PathFilename", "PathPath", "PathFull", "FilePathKnownLocation",
    "SetupFilesystemFromResource", "MakeFxEmitterBox", "MakeFxEmitterSphere",
    "MakeFxEmitterMeshStatic", "MakeFxEmitterMeshVertices", "MakeFxEmitterMeshNormal",
    "FxEmitterExist", "ShowFxEmitter", "HideFxEmitter", "DeleteFxEmitter", "PositionFxEmitter",
    "RotateFxEmitter", "LockFxEmitterOn", "LockFxEmitterOff", "SetFxEmitterParticleSize",
    "SetFxEmitterVelocity", "SetFxEmitterParentMotion", "SetFxEmitterGravity",
    "SetFxEmitterBirthRate", "SetFxEmitterLifeTime", "SetFxEmitterExplosion",
    "SetFxEmitterWeight", "SetFxEmitterResistance", "SetFxEmitterVibration",
    "SetFxEmitterParticleLimit", "SetFxEmitterBlendMode", "SetFxEmitterColor",
    "SetFxEmitterUseImageColor", "SetFxEmitterRotation", "SetFxEmitterSizeGradient",
    "SetFxEmitterColorGradient", "SetFxEmitterEffect", "SetFxEmitterEffectFromFile",
    "SetFxEmitterDefaultEffect", "SetFxEmitterEffectTechnique", "SetFxEmitterEffectParameters",
    "FxResetEmitter", "FxResetEmitterEmittedCount", "LoadImage", "MakeImage", "RenderToImage",
    "SetImageColor", "SetImageAlpha", "PasteImage", "PasteImageStretch", "PasteImageWithEffect",
    "ImageExist", "DeleteImage", "ImageWidth", "ImageHeight", "EnableJoystick", "DisableJoystick",
    "JoystickIsPresent", "JoystickUp", "JoystickDown", "JoystickLeft", "JoystickRight",
    "JoystickX", "JoystickY", "JoystickZ", "JoystickR", "JoystickU", "JoystickV", "JoystickFireA",
    "JoystickFireB", "JoystickFireC", "JoystickFireD", "JoystickFireX", "MakeLight",
    "SetDirectionalLight", "SetSpotLight", "SetPointLight", "LightExist", "LightVisible",
    "SetLightRotationXYZ", "SetLightRotationZYX", "SetLightRange", "ColorLight",
    "SetLightIntensity", "ShowLight", "HideLight", "DeleteLight", "PositionLight", "RotateLight",
    "ColorAmbientLight", "ColorBackdrop", "SetLightShadow", "ColorLightShadow",
    "SetShadowMapSize", "SetShadowMapFuzz", "LoadMusic", "MusicExist", "DeleteMusic", "StopMusic",
    "PlayMusic", "PauseMusic", "ResumeMusic", "SetMusicPosition", "GetMusicPosition",
    "SetMusicVolume", "MusicVolume", "InstanceObject", "CloneObject", "LoadObject", "ObjectExist",
    "ObjectVisible", "SetObjectSurfaces", "SetObjectRotationXYZ", "SetObjectRotationZYX",
    "GhostObjectOn", "SetAlphaMappingOn", "ShowObject", "HideObject", "DeleteObject",
    "PositionObject", "RotateObject", "ScaleObject", "TotalObjectFrames", "SetObjectFrame",
    "UseAnimationFromObject", "ObjectAnimationCount", "ObjectAnimationName",
    "ObjectAnimationBegin", "ObjectAnimationEnd", "ObjectAnimationSpeed", "LockObjectOn",
    "LockObjectOff", "GetObjectRadius", "SetObjectMorph", "GetObjectMorphCount",
    "SetObjectSurfaceParamTex", "SetObjectSurfaceParamTexImg", "SetObjectSurfaceParamInt",
    "SetObjectSurfaceParamFloat", "SetObjectSurfaceParamFloat3", "SetObjectSurfaceEffect",
    "SetObjectSurfaceEffectTechnique", "UpdateObjectFromSurfaces", "Setup", "Term", "IsSetup",
    "ScreenModeDialog", "ScreenModeOption", "HideWindow", "ShowWindow", "MaximizeWindow",
    "MinimizeWindow", "RestoreWindow", "IsWindowActive", "WindowMode", "ScreenWidth",
    "ScreenHeight", "ScreenDepth", "Sync", "RenderDummy", "RenderSetDebug",
    "HasPrecalcRenderTargets", "ScreenShot", "Run", "Timer", "Sleep", "FileRequester",
    "MessageBox", "Text", "SetTextFont", "SetTextColor", "SetTextAlpha", "TextFont", "TextColor",
    "TextAlpha", "TextWidth", "TextHeight", "EscapeKey", "EscapeKeyEverPressed", "ReturnKey",
    "SpaceKey", "ShiftKey", "RightKey", "LeftKey", "UpKey", "DownKey", "MinusKey", "PlusKey",
    "KeyState", "MouseClick", "MouseX", "MouseY", "MouseZ", "ShowMouse", "HideMouse", "LoadScene",
    "SetLoadSceneCallback", "SceneExist", "DeleteScene", "ShowScene", "HideScene",
    "SceneTotalObjects", "SceneTotalLights", "SceneTotalFxEmitters", "SceneTotalCubeMaps",
    "SceneTotalCameraShaders", "SceneTotalEffects", "AnimateScene", "AnimateSceneObject",
    "AnimateSceneProcessing", "AnimateSceneCameraShaders", "SceneAnimTimeEnd", "SceneFps",
    "SceneFrameStart", "PrepareSceneRender",
};

// The eight commands a script may call before Setup.
const std::set<std::string> kBeforeSetup = {
    "Setup",      "Term",          "IsSetup",          "SetupFilesystemFromResource",
    "FileRequester", "MessageBox", "ScreenModeDialog", "ScreenModeOption"};

// Commands whose engine operation is not built yet: each raises
// "'<Name>' is not available in this build". This list is the gap; it is
// empty now that every operation of the table is built.
const std::set<std::string> kUnavailable = {};

// Commands that exist in the table but answer "the function is not implemented". The sweep in
// CommandsNotBuiltYetFailLoudly has to find exactly these, so a command that gets its
// implementation must leave this set in the same change.
const std::set<std::string> kNotImplemented = {
    "SetCameraEffectParameters", "SetFxEmitterSizeGradient", "SetFxEmitterColorGradient",
    "SetFxEmitterEffectParameters", "SetObjectSurfaces"};

// Commands without arguments (or that take any value): no kind to get wrong.
const std::set<std::string> kAnyArguments = {
    "SetCameraRotationXYZ", "SetCameraRotationZYX", "AutomaticCameraCollisionOff", "StopFade",
    "GetDir", "EnableJoystick", "DisableJoystick", "JoystickIsPresent", "JoystickUp",
    "JoystickDown", "JoystickLeft", "JoystickRight", "JoystickX", "JoystickY", "JoystickZ",
    "JoystickR", "JoystickU", "JoystickV", "JoystickFireA", "JoystickFireB", "JoystickFireC",
    "JoystickFireD", "Term", "IsSetup", "ScreenModeDialog", "HideWindow", "ShowWindow",
    "MaximizeWindow", "MinimizeWindow", "RestoreWindow", "IsWindowActive", "WindowMode",
    "ScreenWidth", "ScreenHeight", "ScreenDepth", "Sync", "RenderDummy", "Run", "Timer",
    "MessageBox", "TextFont", "TextColor", "TextAlpha", "TextWidth", "TextHeight", "EscapeKey",
    "EscapeKeyEverPressed", "ReturnKey", "SpaceKey", "ShiftKey", "RightKey", "LeftKey", "UpKey",
    "DownKey", "MinusKey", "PlusKey", "MouseClick", "MouseX", "MouseY", "MouseZ", "ShowMouse",
    "HideMouse"};

// Commands that end the engine, change the process's files or wait for a
// user: kept out of the sweeps that call every command.
const std::set<std::string> kNotSwept = {"Setup",    "Term",          "SetupFilesystemFromResource",
                                         "ScreenShot", "SetDir",      "FileRequester",
                                         "MessageBox", "ScreenModeDialog"};

// Plain, case-sensitive substring search. Tests use it where the full message carries a position
// or further text that they do not want to fix.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Runs Lua chunks against one script state and turns the outcome into text, so most checks are a
// string comparison. The engine is not set up at the start: a test calls setUp() when it needs
// that, which leaves others free to look at the time before Setup.
class KeScriptCommandsTest : public testing::Test
{
protected:
    // Runs a chunk; its error, or "" when it ran through.
    std::string error(const std::string& chunk)
    {
        // run() gives back something only on failure, so an empty result means success and the
        // message is read just when there is one.
        const auto failure = script.run(chunk);
        return failure ? *failure : std::string();
    }
    // Not gtest's SetUp, which differs by its capital letter, so nothing calls this on its own.
    // The ASSERT leaves only this helper: the calling test goes on after a failed Setup.
    void setUp() { ASSERT_EQ(error("ke.Setup()"), ""); }
    // A chunk's result, through a global.
    std::string value(const std::string& expression)
    {
        // tostring makes every result comparable as text: a false becomes "false" and a number its
        // digits. The chunk stores it in the global "result", because run() itself reports only
        // errors.
        const std::string failure = error("result = tostring(" + expression + ")");
        // The prefix keeps a failed chunk from being mistaken for a result that happens to read
        // the same.
        if (!failure.empty())
            return "error: " + failure;
        lua_getglobal(script.lua(), "result");
        // Copied before the pop, because Lua vouches for the pointer only while the value is on
        // the stack.
        std::string text = lua_tostring(script.lua(), -1);
        lua_pop(script.lua(), 1);
        return text;
    }

    KeLogCapture log;
    KeTestEngine engine;
    // Declared last and so destroyed first: closing the script state takes its scene callback out
    // of the running engine, which therefore has to be alive still. The log outlives both.
    KeScriptState script{EKeDriver::Null};
};

TEST_F(KeScriptCommandsTest, RegistersEveryCommandInTheTableOrder)
{
    std::vector<std::string> registered;
    for (const SKeScriptCommand& command : keScriptCommands())
        registered.emplace_back(command.name);
    // Vector equality covers length, names and order in one go.
    EXPECT_EQ(registered, kNames);
    EXPECT_EQ(kNames.size(), KE_SCRIPT_COMMAND_COUNT);
    // Counts the keys of the ke table from inside Lua. Two commands sharing a name would fall
    // together into one key there, and an entry that is no command would add one, so this sees
    // what the table in C++ cannot.
    EXPECT_EQ(value("(function() local n = 0 for _ in pairs(ke) do n = n + 1 end return n end)()"),
              "263");
    // Every list of this test names real commands.
    for (const auto* list : {&kBeforeSetup, &kUnavailable, &kNotImplemented, &kAnyArguments,
                             &kNotSwept})
        for (const std::string& name : *list)
            EXPECT_NE(std::find(kNames.begin(), kNames.end(), name), kNames.end()) << name;
}

TEST_F(KeScriptCommandsTest, BeforeSetupOnlyTheEightAnswer)
{
    for (const std::string& name : kNames)
    {
        const bool exempt = kBeforeSetup.count(name) != 0;
        const SKeScriptCommand& command = *std::find_if(
            keScriptCommands().begin(), keScriptCommands().end(),
            [&](const SKeScriptCommand& c) { return c.name == name; });
        // Compared in both directions: a flagged command missing from kBeforeSetup fails just as a
        // listed one without the flag does.
        EXPECT_EQ((command.flags & KE_SCRIPT_BEFORE_SETUP) != 0, exempt) << name;
        // The exempt commands are not called. Running Setup here would lift the guard for all the
        // names that come after it.
        if (exempt)
            continue;
        // The call has no arguments, yet the complaint is about Setup, so the guard has to come
        // before the arguments are read.
        EXPECT_EQ(error("ke." + name + "()"), "chunk:1: calling '" + name + "' without Setup first");
    }
    // Still false after the whole sweep: none of the refused calls set the engine up on the way.
    EXPECT_EQ(value("ke.IsSetup()"), "false");
    EXPECT_EQ(value("ke.ScreenModeOption('width')"), "-1");
    // Called without a name Lua knows, the guard says so.
    EXPECT_EQ(value("select(2, pcall(ke.Box, 1, 2, 3, 4))"),
              "calling '?' without Setup first");
}

TEST_F(KeScriptCommandsTest, AWrongArgumentKindNamesTheCommandAndTheArgument)
{
    setUp();
    for (const std::string& name : kNames)
    {
        // A command that takes anything has no wrong kind, and one that is not implemented answers
        // with its own error. kNotSwept is not asked here, since a command from it that reaches
        // the call is expected to stop at its first argument before doing its work.
        if (kAnyArguments.count(name) || kNotImplemented.count(name))
            continue;
        // The boolean value is checked before the ID and the name.
        const std::string argument = name == "SetEffectConstantBoolean" ? "#3" : "#1";
        // An empty table is neither a number, a string, a boolean nor a function, so it is wrong
        // for every kind of first argument in the sweep.
        const std::string failure = error("ke." + name + "({})");
        EXPECT_TRUE(contains(failure, "bad argument " + argument + " to '" + name + "'"))
            << name << ": " << failure;
    }
    // Later arguments, each kind.
    struct SCase
    {
        const char* chunk;
        // Only a part of the message, so the position in front of it need not be repeated for each
        // case.
        const char* expected;
    };
    // The numbers sit just past the limits. 2^31 is 2147483648, one above the largest signed
    // 32-bit value, and -2^31 - 1 is one below the smallest. A colour may use the whole unsigned
    // range, so 0xFF102030 passes further down while 0x100000000, which is 2^32, is the first
    // value too large. 0/0 is not a number and fails the range as well. In the ke.Text case the
    // table is accepted, so the error has to come from SetTextFont after it.
    const SCase cases[] = {
        {"ke.PositionObject(1, 2, {}, 4)",
         "bad argument #3 to 'PositionObject' (number expected, got table)"},
        {"ke.LoadScene('a', 1, 1, 1, 1, 1, 1, 1, 1, 1, 'a')",
         "bad argument #10 to 'LoadScene' (boolean expected, got number)"},
        {"ke.SetLightShadow(0, 'yes')",
         "bad argument #2 to 'SetLightShadow' (boolean expected, got string)"},
        {"ke.ObjectExist(1.5)", "bad argument #1 to 'ObjectExist' (number has no integer representation)"},
        {"ke.ObjectExist(2^31)", "bad argument #1 to 'ObjectExist' (integer out of the 32-bit range)"},
        {"ke.ObjectExist(-2^31 - 1)", "bad argument #1 to 'ObjectExist' (integer out of the 32-bit range)"},
        {"ke.ColorBackdrop(0x100000000)", "bad argument #1 to 'ColorBackdrop' (colour out of the 32-bit range)"},
        {"ke.SetMusicPosition(1, 1e10)", "bad argument #2 to 'SetMusicPosition' (number out of the 32-bit range)"},
        {"ke.Ink(0/0)", "bad argument #1 to 'Ink' (colour out of the 32-bit range)"},
        {"ke.Text(1, 2, 3, {}, 4) ke.SetTextFont(true)",
         "bad argument #1 to 'SetTextFont' (string expected, got boolean)"},
        {"ke.SetLoadSceneCallback('f')",
         "bad argument #1 to 'SetLoadSceneCallback' (function expected, got string)"},
        {"ke.SetLightRotationXYZ('x')", "bad argument #1 to 'SetLightRotationXYZ'"},
        {"ke.Setup(640, 480, 32, 1)", "bad argument #4 to 'Setup' (boolean expected, got number)"},
    };
    // The chunk after << runs a second time only when the check has failed, to show what came
    // instead.
    for (const SCase& c : cases)
        EXPECT_TRUE(contains(error(c.chunk), c.expected)) << c.chunk << ": " << error(c.chunk);
    // Numbers given as strings read as numbers; colours may be written unsigned.
    EXPECT_EQ(error("ke.PositionCamera('1', '2.5', 3) ke.ColorBackdrop(0xFF102030)"
                    " ke.ColorBackdrop(-1) ke.SetLightShadow(0, false)"),
              "");
}

TEST_F(KeScriptCommandsTest, CommandsNotBuiltYetFailLoudly)
{
    // Without Setup every command would stop at the guard, and the two messages looked for below
    // could not appear.
    setUp();
    std::set<std::string> unavailable;
    std::set<std::string> notImplemented;
    for (const std::string& name : kNames)
    {
        // Left out because these would act for real: Term, for one, would end the engine and spoil
        // the calls after it.
        if (kNotSwept.count(name))
            continue;
        // The number 1 serves as an ID, as a value and, since Lua turns numbers into strings, as a
        // name. Only the boolean command needs its own arguments, because 1 is not accepted for
        // true.
        const std::string args = name == "SetEffectConstantBoolean" ? "1, 'c', true" : "1, 1, 1, 1, 1, 1";
        const std::string failure = error("ke." + name + "(" + args + ")");
        // Other errors are let through without remark. With made-up arguments many commands may
        // fail for reasons of their own, such as an ID that does not exist.
        if (contains(failure, "is not available in this build"))
        {
            // -1 is no position in the argument list: the error concerns the command and not a
            // value it was given.
            EXPECT_TRUE(contains(failure, "bad argument #-1 to '" + name + "' ('" + name +
                                              "' is not available in this build)"))
                << failure;
            unavailable.insert(name);
        }
        if (contains(failure, "the function is not implemented"))
        {
            EXPECT_TRUE(contains(failure, "bad argument #-1 to '" + name + "'")) << failure;
            notImplemented.insert(name);
        }
    }
    // Whole sets are compared, so the test fails both when a command falls into a gap and when one
    // has left it but is still listed.
    EXPECT_EQ(unavailable, kUnavailable);
    EXPECT_EQ(notImplemented, kNotImplemented);
    // Accepted without effect.
    EXPECT_EQ(error("ke.SetCameraRotationXYZ() ke.SetCameraRotationZYX('any', {})"
                    " ke.SetLightRotationXYZ(0) ke.SetLightRotationZYX(0)"
                    " ke.SetObjectRotationXYZ(1) ke.SetObjectRotationZYX(1)"),
              "");
    // The seventeenth float is refused before anything else.
    EXPECT_TRUE(contains(error("ke.SetEffectConstantFloatN(1, 'c', 1, 2, 3, 4, 5, 6, 7, 8, 9, "
                               "10, 11, 12, 13, 14, 15, 16, 17)"),
                         "too much floats parameters"));
    // No values is an empty list; the missing effect is only logged.
    EXPECT_EQ(error("ke.SetEffectConstantFloatN(1, 'c')"), "");
}

TEST_F(KeScriptCommandsTest, ColoursAreComputedInTheBinding)
{
    setUp();
    // Each part keeps only its lowest eight bits and is not clamped: 256 is 0x100, whose low byte
    // is 0, so the red vanishes instead of becoming 255.
    EXPECT_EQ(value("ke.RGB(256, 0, 0)"), "0");
    // The parts are scaled by 255 and cut, not rounded. 1 gives 255 and 0.5 gives 127.5, kept as
    // 127, so the result is 255 * 65536 + 127 * 256 = 16711680 + 32512 = 16744192.
    EXPECT_EQ(value("ke.RGBf(1, 0.5, 0)"), "16744192");
    // 1.9 is cut to 1, -1 has the low byte 255, and 2^40 + 3 keeps only the 3. The large value
    // does not fit 32 bits, so it has to be reduced before it is narrowed.
    EXPECT_EQ(value("ke.RGB(1.9, -1, 2^40 + 3)"), std::to_string((1 << 16) | (255 << 8) | 3));
    // Not a number and infinity have no integer value and count as 0, which leaves the blue of 18
    // alone.
    EXPECT_EQ(value("ke.RGB(0/0, 1/0, 18)"), "18");
}

TEST_F(KeScriptCommandsTest, AnEngineErrorBecomesAnArgumentErrorOnce)
{
    setUp();
    // The engine records the error with an argument index, and the binding raises it under that
    // index: the ID 3 is the second argument of LoadMusic.
    const std::string failure = error("ke.LoadMusic('missing.mp3', 3)");
    EXPECT_TRUE(contains(failure, "bad argument #2 to 'LoadMusic' (LoadMusic ID 3 : Cannot load "
                                  "file 'missing.mp3')"))
        << failure;
    // Raised once: the next command starts clean.
    EXPECT_EQ(value("ke.MusicExist(3)"), "false");
    int argIndex = 0;
    // Raising the error also took it out of the engine, so there is nothing left to read.
    EXPECT_EQ(keGetLastError(&argIndex), nullptr);
    EXPECT_FALSE(keHasLastError());
    // The lock-free flag the commands ask follows the last error.
    keLogArgError(2, "kept");
    EXPECT_TRUE(keHasLastError());
    // The error was recorded before the call, and its index 2 is beyond the single argument given.
    // ShowObject raises it all the same: a command reports whatever error is pending when it
    // finishes, so one left over from elsewhere lands on the next command.
    EXPECT_TRUE(contains(error("ke.ShowObject(1)"), "bad argument #2 to 'ShowObject' (kept)"));
    EXPECT_FALSE(keHasLastError());
}

TEST_F(KeScriptCommandsTest, ScriptTextIsDataAndJoinedWithSpaces)
{
    std::vector<std::string> boxes;
    // Takes the place of the real box, so the test does not wait for a user and can read the exact
    // text. MessageBox may be called before Setup, which is why there is no setUp() yet.
    keSetMessageBoxHandler([&](std::string_view text) { boxes.emplace_back(text); });
    // The first argument looks like a format string and has to arrive unchanged. Used as a format,
    // its %s and %n would read and write memory through arguments that are not there.
    EXPECT_EQ(error("ke.MessageBox('%s%n%s', 1, true, nil, 2.5)"), "");
    // Text longer than KE_MAX_MESSAGE is cut to that length, as boxes[1] shows below. It is no
    // error.
    EXPECT_EQ(error("ke.MessageBox(string.rep('x', 2000))"), "");
    EXPECT_EQ(error("ke.MessageBox()"), "");
    // The handler holds a reference to the local boxes, so it must be gone before the test ends.
    keSetMessageBoxHandler({});
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], "%s%n%s 1 true nil 2.5");
    EXPECT_EQ(boxes[1], std::string(KE_MAX_MESSAGE, 'x'));
    EXPECT_EQ(boxes[2], "");
    // Swaps the global tostring for one that returns a table. pcall catches the failure so that
    // the real tostring can be put back first, and error(e) then passes the message on, adding the
    // chunk:1: in front. The message names 'Text' even though MessageBox was called.
    EXPECT_EQ(error("local keep = tostring tostring = function() return {} end "
                    "local ok, e = pcall(ke.MessageBox, 1) tostring = keep assert(not ok) error(e)"),
              "chunk:1: 'tostring' must return a string to 'Text'");

    // Text and TextWidth are behind the guard, unlike MessageBox, so the engine is needed from
    // here on.
    setUp();
    EXPECT_EQ(error("ke.Text(1, 2, '%s%n%s%s', {}) assert(ke.TextWidth('%n%s') > 0)"), "");
}

TEST_F(KeScriptCommandsTest, ObjectsMorphsAndCollision)
{
    setUp();
    // The test's own name is part of the folder, so tests of this file do not share files when
    // they run side by side.
    const fs::path folder = fs::temp_directory_path() /
                            ("kest-script-objects-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(folder);
    // A square from -1 to 1 in x and y, made of the triangles 1-4-3 and 1-3-2 with one shared
    // normal.
    const std::string quad = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvn 0 0 -1\n"
                             "f 1//1 4//1 3//1\nf 1//1 3//1 2//1\n";
    // The stream is a temporary: it is closed, and the file complete, at the end of the statement
    // and so before the script loads it.
    std::ofstream(folder / "quad.obj") << quad;
    // The same square with its third corner moved from z 0 to z 1. Nothing in the script names
    // this file: it is picked up beside quad.obj by its name, which makes the morph count 1.
    std::ofstream(folder / "quad.morph1.obj")
        << "v -1 -1 0\nv 1 -1 0\nv 1 1 1\nv -1 1 0\nvn 0 0 -1\nf 1//1 4//1 3//1\nf 1//1 3//1 2//1\n";
    // Handed over as a Lua global and not pasted into the chunk, so no character of the path needs
    // escaping.
    lua_pushstring(script.lua(), folder.c_str());
    lua_setglobal(script.lua(), "folder");

    // One chunk, so the commands build on each other: the empty tables after a morph are accepted
    // as no morphs at all, and the clone is made from the object that replaced the first one under
    // ID 3.
    EXPECT_EQ(error("ke.LoadObject(folder .. '/quad.obj', 3)"
                    " assert(ke.ObjectExist(3) and ke.GetObjectMorphCount(3) == 1)"
                    " ke.SetObjectMorph(3, {1}, {0.5}) ke.SetObjectMorph(3, {}, {})"
                    " ke.PositionObject(3, 1, 2, 3) ke.ScaleObject(3, 200, 100, 50)"
                    // Loading into a used ID replaces the object.
                    " ke.LoadObject(folder .. '/quad.obj', 3) assert(ke.ObjectExist(3))"
                    " ke.CloneObject(4, 3) assert(ke.ObjectExist(4))"),
              "");
    // 61 is one more than the 60 that fit. The same table serves as morphs and weights, so the
    // lengths agree and only the capacity can be the complaint.
    const std::string tooMany =
        "local t = {} for i = 1, 61 do t[i] = 0 end ke.SetObjectMorph(3, t, t)";
    EXPECT_TRUE(contains(error(tooMany), "bad argument #2 to 'SetObjectMorph' (Exceed buffer capacity 61>60)"));
    EXPECT_TRUE(contains(error("ke.SetObjectMorph(3, {1, 2}, {0.5})"),
                         "the number of morphs(2) is not equals to the number of weights(1)"));
    // The entry is counted from 0, so #1 is the second element, 'x', which Lua itself would call
    // index 2. The argument number counts from 1 as usual.
    EXPECT_TRUE(contains(error("ke.SetObjectMorph(3, {1}, {0.5, 'x'})"),
                         "invalid entry #1 in array argument #3 (expected number, got string)"));

    KeEngineDevice* running = engine.running();
    ASSERT_NE(running, nullptr);
    // Reads the set anew at each call, since the commands may create or drop it in between. No set
    // at all counts as no triangles.
    auto triangles = [&]
    {
        const auto& set = running->sceneContext.collisionSet;
        return set ? set->getTriangleCount() : 0;
    };
    EXPECT_EQ(error("ke.SetObjectCollisionOn(3)"), "");
    // The count is kept to compare with later, so the test does not depend on how many triangles
    // the mesh yields.
    const irr::s32 colliding = triangles();
    EXPECT_GT(colliding, 0);
    EXPECT_EQ(error("ke.SetObjectCollisionOff(3)"), "");
    EXPECT_EQ(triangles(), 0);
    // On again, once however often it is asked.
    EXPECT_EQ(error("ke.SetObjectCollisionOn(3) ke.SetObjectCollisionOn(3)"), "");
    // Equal to the first count and not twice as much, so the second SetObjectCollisionOn added
    // nothing.
    EXPECT_EQ(triangles(), colliding);
    fs::remove_all(folder);
}

TEST_F(KeScriptCommandsTest, ScenesLoadWithTheProgressCallback)
{
    setUp();
    // SetDir changes the folder of the whole process, so it is remembered here and put back at the
    // end for the tests that follow.
    const fs::path home = fs::current_path();
    const std::string scene = "hello.lws.ini";
    lua_pushstring(script.lua(), scene.c_str());
    lua_setglobal(script.lua(), "scene");
    // The scene's objects are found in the data directory.
    EXPECT_EQ(error(std::string("ke.SetDir('") + KEST_SOURCE_DIR + "/examples/hello')"), "");
    // The callback misbehaves in two ways. It tries to load scene 2 while scene 1 is loading,
    // keeping the refusal in the global reentry, and it then raises an error of its own. Neither
    // may stop the load. The scene has two objects numbered from the offset 100, so 100 and 101
    // exist and 102 does not. The callback is still set when the scene is loaded a second time.
    EXPECT_EQ(error("seen = {}"
                    " ke.SetLoadSceneCallback(function(p) seen[#seen + 1] = p"
                    "   reentry = select(2, pcall(ke.LoadScene, scene, 2, 0, 0, 0, 0, 0, 0, 0, true, ''))"
                    "   error('the callback fails; loading goes on') end)"
                    " ke.LoadScene(scene, 1, 100, 100, 0, 0, 0, 0, 0, true, 'hello')"
                    " assert(#seen > 0, 'no progress')"
                    " assert(ke.SceneExist(1) and not ke.SceneExist(2))"
                    " assert(ke.SceneTotalObjects(1) == 2 and ke.SceneFps(1) > 0)"
                    " assert(ke.ObjectExist(100) and ke.ObjectExist(101) and not ke.ObjectExist(102))"
                    " ke.AnimateScene(1, 500) ke.ShowScene(1)"
                    // A scene under a used ID replaces it.
                    " ke.LoadScene(scene, 1, 100, 100, 0, 0, 0, 0, 0, true, 'hello')"),
              "");
    // Checked afterwards because the callback's own error is not passed on to the chunk.
    // SceneExist(2) being false in the chunk is the other half of this rule.
    EXPECT_EQ(value("reentry"), "'LoadScene' cannot be called while a scene loads");
    EXPECT_TRUE(contains(error("ke.LoadScene('missing.lws.ini', 3, 200, 200, 0, 0, 0, 0, 0, false, '')"),
                         "Failed to load scene 'missing.lws.ini'"));
    // Neither the callback's errors nor the failed load has unset it.
    EXPECT_NE(engine.running()->scenes.loadCallback, nullptr);
    fs::current_path(home);
}

// The engine's callback leads into a function owned by the Lua state. Once that state is closed, a
// call would reach freed memory, so closing has to clear it while the engine goes on running.
TEST(KeScriptStateTest, ClosingTheStateTakesTheCallbackAway)
{
    KeLogCapture log;
    KeTestEngine engine;
    {
        KeScriptState script(EKeDriver::Null);
        // run() returns a value only on failure, so false means that the chunk ran through.
        ASSERT_FALSE(script.run("ke.Setup() ke.SetLoadSceneCallback(function() end)"));
        ASSERT_NE(engine.running()->scenes.loadCallback, nullptr);
    }
    // The engine outlives the script state. This also guards the dereference in the next check.
    ASSERT_NE(engine.running(), nullptr);
    EXPECT_EQ(engine.running()->scenes.loadCallback, nullptr);
}

TEST(KeScriptHostTest, ArchiveScriptsLoadAsTextOnly)
{
    KeLogCapture log;
    KeTestEngine engine;
    const fs::path home = fs::current_path();
    const fs::path folder = fs::temp_directory_path() /
                            ("kest-script-host-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(folder);
    {
        // A separate state in its own scope writes the compiled file and is closed before
        // keRunScript starts. string.dump produces the binary form of a function, which the host
        // has to refuse.
        KeScriptState writer;
        lua_pushstring(writer.lua(), (folder / "compiled.lua").c_str());
        lua_setglobal(writer.lua(), "out");
        ASSERT_FALSE(writer.run("local f = assert(io.open(out, 'wb'))"
                                " f:write(string.dump(function() return 1 end)) f:close()"));
    }
    // The assert makes the script itself check that ke, bit32 and utf8 are there: a missing one
    // would turn the 0 expected below into a failure.
    std::ofstream(folder / "plain.lua") << "assert(ke and bit32 and utf8) written = 1";

    // Script failures are printed to stderr and only their code is returned, so the output of all
    // three runs is collected and searched afterwards.
    testing::internal::CaptureStderr();
    EXPECT_NE(keRunScript((folder / "compiled.lua").c_str(), true), 0);
    EXPECT_NE(keRunScript((folder / "missing.lua").c_str(), true), 0);
    EXPECT_EQ(keRunScript((folder / "plain.lua").c_str(), true), 0);
    // The script's folder became the current one.
    EXPECT_EQ(fs::current_path(), fs::canonical(folder));
    const std::string errors = testing::internal::GetCapturedStderr();
    // Back home before the folder is deleted, since it is the current one at this point.
    fs::current_path(home);
    EXPECT_TRUE(contains(errors, "attempt to load a binary chunk (mode is 't')")) << errors;
    // Only the file's name is reported, without its folder, because the script's folder has become
    // the current one. The line break pins the end of the message.
    EXPECT_TRUE(contains(errors, "cannot load missing.lua\n")) << errors;
    EXPECT_FALSE(keIsSetup());
    fs::remove_all(folder);
}

TEST(KeScriptHostTest, PackedPlaybackReadsTheScriptFromTheArchive)
{
    KeLogCapture log;
    KeTestEngine engine;
    const fs::path home = fs::current_path();
    const fs::path dir = keTestTempDir("kest-script-archive");
    // Holds bytes, not text: a compiled chunk may contain zeros, so it is read with lua_tolstring
    // and its size below. Taking it as a C string could cut it short.
    std::string compiled;
    {
        KeScriptState writer;
        ASSERT_FALSE(writer.run("compiled = string.dump(function() return 1 end)"));
        lua_getglobal(writer.lua(), "compiled");
        size_t size = 0;
        const char* bytes = lua_tolstring(writer.lua(), -1, &size);
        compiled.assign(bytes, size);
    }
    ASSERT_EQ(keMountArchiveBytes(keTestZipBytes(
                  dir, {{"main.lua", "error('run from the archive')"}, {"compiled.lua", compiled}})),
              0);
    SKeSettings headless;
    // The null driver needs no display.
    headless.driver = EKeDriver::Null;
    ASSERT_EQ(keSetup(headless), 0);
    fs::current_path(dir);
    // A precondition of the rest: were data still read from the disk, the runs below would say
    // nothing about the archive.
    ASSERT_TRUE(keDataFromArchive());

    testing::internal::CaptureStderr();
    // Failure is the proof here: the script's only statement raises an error, and its text in the
    // captured output shows that the archived script was really executed.
    EXPECT_NE(keRunScript("main.lua"), 0);
    // Set up again so that the second script starts from the same state as the first.
    ASSERT_EQ(keSetup(headless), 0);
    EXPECT_NE(keRunScript("compiled.lua"), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    fs::current_path(home);
    // The chunk is named "mem" and not main.lua, because it was loaded from memory and not from a
    // file.
    EXPECT_TRUE(contains(errors, "[string \"mem\"]:1: run from the archive")) << errors;
    EXPECT_TRUE(contains(errors, "attempt to load a binary chunk (mode is 't')")) << errors;
    fs::remove_all(dir);
}

} // namespace
