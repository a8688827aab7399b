/*
 * Translates the settings into Irrlicht's creation parameters, creates the device from them, and
 * starts or stops the process's engine object. keCreateEngine() only hands the settings to
 * KeEngine::start(); the running part resolves them and then calls keDeviceParameters() and
 * keCreateDevice() in turn.
 */
#include "app/KeBootstrap.h"

#include "app/KeEngine.h"
#include "core/KeLog.h"

#include <chrono>
#include <thread>

namespace
{

// Multisample count when antialiasing is on.
constexpr irr::u8 kAntialiasSamples = 4;

irr::video::E_DRIVER_TYPE driverType(EKeDriver kind)
{
    return kind == EKeDriver::Null ? irr::video::EDT_NULL : irr::video::EDT_OPENGL;
}

irr::ELOG_LEVEL irrLogLevel(int level)
{
    // Levels at or beyond the two ends are clamped first, so the cast below sees only values
    // strictly between KE_LOG_DEBUG and KE_LOG_NONE.
    if (level <= KE_LOG_DEBUG)
        return irr::ELL_DEBUG;
    if (level >= KE_LOG_NONE)
        return irr::ELL_NONE;
    return static_cast<irr::ELOG_LEVEL>(level);
}

} // namespace

irr::SIrrlichtCreationParameters keDeviceParameters(const SKeSettings& settings)
{
    irr::SIrrlichtCreationParameters params;
    params.DeviceType = irr::EIDT_BEST;
    params.DriverType = driverType(settings.driver);
    // Width and height must be resolved by now: the cast would turn an unset -1 into 4294967295.
    params.WindowSize = irr::core::dimension2du(static_cast<irr::u32>(settings.width),
                                                static_cast<irr::u32>(settings.height));
    params.Bits = static_cast<irr::u8>(settings.bits);
    params.ZBufferBits = 16;
    params.Fullscreen = settings.windowed == 0;
    params.Stencilbuffer = true;
    params.Vsync = settings.vsync != 0;
    // The light pre-pass renderer resolves its own targets: no multisampling.
    params.AntiAlias = settings.lightPrePass ? 0 : (settings.antialias ? kAntialiasSamples : 0);
    params.HandleSRGB = false;
    params.WithAlphaChannel = false;
    params.Doublebuffer = true;
    params.IgnoreInput = false;
    params.Stereobuffer = false;
    params.HighPrecisionFPU = false;
    // The engine manager connects its input recorder once it exists.
    params.EventReceiver = nullptr;
    params.WindowId = nullptr;
    params.LoggingLevel = irrLogLevel(keGetLogLevel());
    params.DisplayAdapter = 0;
    params.DriverMultithreaded = false;
    params.UsePerformanceTimer = true;
    return params;
}

KeIrrPtr<irr::IrrlichtDevice> keCreateDevice(const irr::SIrrlichtCreationParameters& params)
{
    // With a window, three failures cost two pauses, about 200 ms, before the null pointer is
    // returned; the null driver opens no window, so it gets one try.
    const int attempts = params.DriverType == irr::video::EDT_NULL ? 1 : 3;
    for (int attempt = 1;; ++attempt)
    {
        auto device = KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
        if (device || attempt == attempts)
            return device;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int keCreateEngine(const SKeSettings& settings)
{
    KeEngine* engine = keEngine();
    if (!engine)
    {
        keSetBootstrapMessage("no engine object");
        return 1;
    }
    return engine->start(settings) ? 0 : 1;
}

void keEndEngine()
{
    if (KeEngine* engine = keEngine())
        engine->stop();
}
