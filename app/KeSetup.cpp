/*
 * Gathers the engine's settings from a setup file, a dialog or a caller and brings the engine up
 * or down with them. keSetupFromFile begins with the default settings, lays the file's values or
 * the dialog's answer over them, then the given ones, and hands the result to keSetup. keSetup
 * ends an engine that is still set up, creates the new one, applies cursor and camera range,
 * creates the music table and marks the engine as set up last. keIsSetup reads that mark, and both
 * keSetup and keTerm rely on it to know whether there is something to end.
 */
#include "app/KeSetup.h"

#include "app/KeEngine.h"
#include "app/KeScreenModeDialog.h"
#include "audio/KeMusic.h"
#include "core/KeLog.h"
#include "core/KeParse.h"
#include "pack/KeFileSystem.h"
#include "pack/KeIniFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace
{

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // std::tolower is undefined for negative values, so the character goes through unsigned char
    // first.
    auto lower = [](char c)
    { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// A missing key leaves out untouched, so the start value stays.
void readInteger(const KeIniFile& ini, const char* key, int32_t& out)
{
    // Setup files may follow a number with a comment: the leading number counts.
    if (const auto value = ini.get(key))
        keParseInt(*value, out);
}

// "%d %d %d"-style: fields in order, the first that does not read stops.
void readIntegers(const KeIniFile& ini, const char* key, std::initializer_list<int32_t*> out)
{
    const auto value = ini.get(key);
    if (!value)
        return;
    const char* cursor = value->c_str();
    for (int32_t* field : out)
    {
        int number = 0;
        int used = 0;
        // %n counts the characters read, leading blanks included, so the cursor lands just behind
        // the number. "800 600" for the display sets width and height and leaves bits at its start
        // value; "640x480" stops at the "x" and sets the width alone.
        if (std::sscanf(cursor, "%d%n", &number, &used) != 1)
            return;
        *field = number;
        cursor += used;
    }
}

void readCameraRange(const KeIniFile& ini, SKeSettings& params)
{
    const auto value = ini.get("Setup:camerarange");
    if (!value)
        return;
    float nearValue = params.cameraNear;
    float farValue = params.cameraFar;
    const int read = std::sscanf(value->c_str(), "%f %f", &nearValue, &farValue);
    // A lone number changes the near value only; text without a number changes neither.
    if (read >= 1)
        params.cameraNear = nearValue;
    if (read >= 2)
        params.cameraFar = farValue;
}

// Goes in the reverse order of keSetup: the music table was created after the engine and is
// released before it.
void endEngine()
{
    keReleaseMusicTable();
    keEndEngine();
}

} // namespace

int32_t keParseSetupWindowed(std::string_view text)
{
    return text == "1" || equalsIgnoringCase(text, "yes") || equalsIgnoringCase(text, "y") ? 1 : 0;
}

EKeDriver keParseDriverName(std::string_view text)
{
    if (equalsIgnoringCase(text, "opengl"))
        return EKeDriver::OpenGL;
    if (equalsIgnoringCase(text, "null"))
        return EKeDriver::Null;
    return EKeDriver::Default;
}

SKeSettings keReadSetupValues(const KeIniFile& ini)
{
    SKeSettings params;
    readIntegers(ini, "Setup:display", {&params.width, &params.height, &params.bits});
    // A key with unknown text sets 0, while a missing key keeps the start value.
    if (const auto windowed = ini.get("Setup:windowed"))
        params.windowed = keParseSetupWindowed(*windowed);
    readIntegers(ini, "Setup:windowpos", {&params.windowX, &params.windowY});
    readInteger(ini, "Setup:vsync", params.vsync);
    readInteger(ini, "Setup:hide_mouse", params.hideMouse);
    readInteger(ini, "Setup:fps", params.fps);
    readInteger(ini, "Setup:antialias", params.antialias);
    readInteger(ini, "Setup:lightprepass", params.lightPrePass);
    readInteger(ini, "Setup:shaders", params.shaders);
    readCameraRange(ini, params);
    readInteger(ini, "Setup:stereo", params.stereo);
    readInteger(ini, "Setup:imagememory", params.imageMemoryMiB);
    if (const auto driver = ini.get("Setup:driver"))
        params.driver = keParseDriverName(*driver);
    return params;
}

int keSetupFromFile(const char* fileName, const char* baseDir, const SKeSettings* given,
                    bool isDemo)
{
    SKeSettings params;
    // Must come before the lookup below, which searches from the base directory.
    if (baseDir)
        keSetBaseDir(baseDir);
    const std::string path = keFilePathKnownLocation(fileName ? fileName : "");
    if (const auto ini = KeIniFile::load(path))
    {
        params = keReadSetupValues(*ini);
    }
    else if (isDemo)
    {
        // Without a display the dialog is not shown and the values stay as
        // they are: a headless run never waits for an answer.
        const auto choice = keScreenModeDialog();
        // Returns before keSetup runs, so an engine that is already set up stays as it is.
        if (choice.status == KeScreenModeStatus::Cancelled)
            return -1;
        if (choice.status == KeScreenModeStatus::Chosen)
        {
            params.width = choice.mode.width;
            params.height = choice.mode.height;
            params.bits = choice.mode.bits;
            params.windowed = choice.windowed ? 1 : 0;
            params.vsync = 1;
            params.hideMouse = choice.windowed ? 0 : 1;
        }
    }
    // Applied after the file and the dialog so that the given settings win over both.
    if (given)
        keApplyGivenSettings(params, *given);
    if (baseDir)
        params.dataDir = baseDir;
    return keSetup(params);
}

int keSetup(const SKeSettings& params)
{
    if (keIsSetup())
        endEngine();
    if (params.dataDir)
        keSetBaseDir(params.dataDir->c_str());

    if (keCreateEngine(params) != 0)
    {
        keLogFatal(-1, "Setup failed: %s", keGetBootstrapMessage());
        return -1;
    }
    KeEngineDevice& engine = *keEngineDevice();
    // Both -1 and 0 leave the cursor visible.
    if (params.hideMouse != -1 && params.hideMouse != 0)
        engine.device->getCursorControl()->setVisible(false);
    engine.camera->setNearValue(params.cameraNear);
    engine.camera->setFarValue(params.cameraFar);
    if (keCreateMusicTable() != 0)
    {
        keLogFatal(-1, "Failed to setup music replay");
        return -1;
    }
    // Comes last, so keIsSetup does not report true for a setup that failed on the way.
    keEngine()->setSetUp(true);
    return 0;
}

void keTerm()
{
    if (keIsSetup())
        endEngine();
}

bool keIsSetup()
{
    const KeEngine* engine = keEngine();
    return engine && engine->isSetUp();
}
