/*
 * Turns a partly filled settings record into a usable one, and lays one record over another. Both
 * rest on -1, or the Default driver, meaning "not given". Overlaying has to come before resolving:
 * a resolved record holds 640 where it had -1, and would replace a width that was really chosen.
 */
#include "app/SKeSettings.h"

#include "core/KeLog.h"

namespace
{

// A size the window system cannot create falls back to the default.
int32_t usableSize(int32_t requested, int32_t fallback, const char* what)
{
    // Not given is normal and falls back silently; any other value below 1, such as 0, also logs a
    // warning.
    if (requested == -1)
        return fallback;
    if (requested < 1)
    {
        keLog(KE_LOG_WARN, "Setup: %s %d is not usable, using %d", what, requested, fallback);
        return fallback;
    }
    return requested;
}

int32_t onOff(int32_t value)
{
    // -1 is not 0, so a switch that was not given ends up on.
    return value != 0 ? 1 : 0;
}

void replaceWhenGiven(int32_t& value, int32_t given)
{
    if (given != -1)
        value = given;
}

} // namespace

SKeSettings keResolveSettings(const SKeSettings& settings)
{
    // Starting from a copy carries over the fields not resolved below, such as windowX and fps,
    // which may stay -1.
    SKeSettings resolved = settings;
    resolved.width = usableSize(settings.width, 640, "width");
    resolved.height = usableSize(settings.height, 480, "height");
    resolved.bits = settings.bits == -1 ? 32 : settings.bits;
    resolved.windowed = settings.windowed == 0 ? 0 : 1;
    resolved.vsync = onOff(settings.vsync);
    resolved.antialias = onOff(settings.antialias);
    resolved.lightPrePass = onOff(settings.lightPrePass);
    resolved.stereo = settings.stereo == -1 ? 0 : settings.stereo;
    resolved.imageMemoryMiB = settings.imageMemoryMiB < 1 ? 512 : settings.imageMemoryMiB;
    resolved.driver = settings.driver == EKeDriver::Null ? EKeDriver::Null : EKeDriver::OpenGL;
    return resolved;
}

void keApplyGivenSettings(SKeSettings& settings, const SKeSettings& given)
{
    // A given 0 does replace: windowed 0 turns a stored 1 into full screen.
    replaceWhenGiven(settings.width, given.width);
    replaceWhenGiven(settings.height, given.height);
    replaceWhenGiven(settings.bits, given.bits);
    replaceWhenGiven(settings.windowed, given.windowed);
    replaceWhenGiven(settings.windowX, given.windowX);
    replaceWhenGiven(settings.windowY, given.windowY);
    replaceWhenGiven(settings.vsync, given.vsync);
    replaceWhenGiven(settings.fps, given.fps);
    replaceWhenGiven(settings.antialias, given.antialias);
    replaceWhenGiven(settings.shaders, given.shaders);
    replaceWhenGiven(settings.stereo, given.stereo);
    if (given.driver != EKeDriver::Default)
        settings.driver = given.driver;
}
