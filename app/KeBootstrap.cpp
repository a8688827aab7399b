#include "app/KeBootstrap.h"

#include "app/KeInput.h"
#include "core/KeLog.h"
#include "app/KeSysInit.h"
#include "app/KeWindow.h"
#include "shader/CKeShaderCache.h"
#include "shader/IKeGPUProgrammingServices.h"
#include "pack/KeFileSystem.h"
#include "platform/KeWindowX11.h"
#include "render/CKeManager.h"
#include "render/CKeSceneManager.h"
#include "render/KeRendering.h"
#include "scene/KeLights.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneContext.h"
#include "scene/KeSceneRegistry.h"

#include <chrono>
#include <thread>

namespace
{

// Multisample count when antialiasing is on.
constexpr irr::u8 kAntialiasSamples = 4;

struct TableSpec
{
    KeIdTableKind kind;
    const char* failure;
};

constexpr TableSpec kTables[] = {
    {KE_TABLE_IMAGES, "fails to create image list"},
    {KE_TABLE_OBJECTS, "fails to create object list"},
    {KE_TABLE_LIGHTS, "fails to create light list"},
    {KE_TABLE_FX_EMITTERS, "fails to create fxemitter list"},
    {KE_TABLE_CAMERA_SHADERS, "fails to create camera shader list"},
    {KE_TABLE_EFFECTS, "fails to create effect list"},
    {KE_TABLE_CUBE_MAPS, "fails to create cubemap list"},
    {KE_TABLE_RENDERERS, "fails to create renderer list"},
    {KE_TABLE_PROBES, "fails to create probes list"},
};

irr::video::E_DRIVER_TYPE driverType(KeDriverKind kind)
{
    return kind == KE_DRIVER_NULL ? irr::video::EDT_NULL : irr::video::EDT_OPENGL;
}

irr::ELOG_LEVEL irrLogLevel(int level)
{
    if (level <= KE_LOG_DEBUG)
        return irr::ELL_DEBUG;
    if (level >= KE_LOG_NONE)
        return irr::ELL_NONE;
    return static_cast<irr::ELOG_LEVEL>(level);
}

// Irrlicht 1.8.5 takes no window position at creation: move the window after.
void placeWindow(const KeEngineRequest& request)
{
    if (request.fullScreen || request.windowX == -1 || request.windowY == -1)
        return;
    if (!keX11MoveWindow(keEngineNativeWindow(), request.windowX, request.windowY))
        keLog(KE_LOG_DEBUG, "window position (%d, %d) not applied: no window", request.windowX,
              request.windowY);
}

// Records first: they hold scene nodes and engine objects of this device.
void releaseTables(KeContext& context)
{
    for (const TableSpec& spec : kTables)
    {
        KeIdTablePtr& table = context.tables[spec.kind];
        if (!table)
            continue;
        if (const KeRecordRelease release = keIdTableRecordRelease(spec.kind))
            keIdTableForEach(*table, [&](int32_t id, void* record) { release(id, record); });
        keIdTableDestroy(std::move(table));
    }
}

bool createTables(KeContext& context)
{
    for (const TableSpec& spec : kTables)
    {
        context.tables[spec.kind] = keIdTableCreate(KE_ID_TABLE_CAPACITY);
        if (!context.tables[spec.kind])
        {
            keSetBootstrapMessage("%s", spec.failure);
            keLog(KE_LOG_ERROR, "%s", spec.failure);
            releaseTables(context);
            return false;
        }
    }
    return true;
}

// What the object and light commands work on, once the tables exist.
void fillSceneContext(KeContext& context)
{
    SKeSceneContext& scene = keSceneContext();
    scene.device = context.device.get();
    scene.sceneExt = context.sceneExt.get();
    scene.objects = context.tables[KE_TABLE_OBJECTS].get();
    scene.lights = context.tables[KE_TABLE_LIGHTS].get();
    scene.cubeMaps = context.tables[KE_TABLE_CUBE_MAPS].get();
}

void registerRecordReleases()
{
    keSetIdTableRecordRelease(KE_TABLE_OBJECTS, keReleaseObjectRecord);
    keSetIdTableRecordRelease(KE_TABLE_LIGHTS, keReleaseLightRecord);
}

void endEngineLayer(KeContext& context)
{
    keEventReceiver().setChained(nullptr);
    context.sceneExt.reset();
    context.manager.reset();
    context.shaderFolders.clear();
}

// Everything after the device: on failure the bootstrap message is set.
bool setUpDevice(KeContext& context, const KeEngineRequest& request)
{
    context.device->setWindowCaption(L"Kest");
    context.driver = context.device->getVideoDriver();
    if (!context.driver)
        return keSetBootstrapMessage("fails to getVideoDriver"), false;
    keSetEngineWindow(keEngineNativeWindow());
    keSetEngineIcon();
    // A message box must not hide behind the engine window.
    keSetMessageBoxWindowHooks(keHideWindow, keShowWindow);
    placeWindow(request);
    keFilesystemAttach(context.device->getFileSystem());
    if (keSetFilesystem(KE_FS_CONNECT, nullptr, 0) != 0)
        return keSetBootstrapMessage("fails to setup filesystem"), false;
    context.driver->setTextureCreationFlag(irr::video::ETCF_ALWAYS_32_BIT, true);

    context.sceneManager = context.device->getSceneManager();
    if (!context.sceneManager)
        return keSetBootstrapMessage("fails to getSceneManager"), false;
    context.gui = context.device->getGUIEnvironment();
    if (!context.gui)
        return keSetBootstrapMessage("fails to getGUIEnvironment"), false;
    context.builtInFont = context.gui->getBuiltInFont();

    context.camera = context.sceneManager->addCameraSceneNode(
        nullptr, irr::core::vector3df(0, 0, 0), irr::core::vector3df(0, 0, 100), -1, true);
    if (!context.camera)
        return keSetBootstrapMessage("fails to create camera"), false;
    // The ride animator and the skeletal mesh loaders are added by their own
    // modules; this build has neither yet.
    context.sceneManager->getParameters()->setAttribute(irr::scene::ALLOW_ZWRITE_ON_TRANSPARENT,
                                                        true);
    if (keIrrlicht() != 0)
        return false;
    registerRecordReleases();
    if (!createTables(context))
    {
        keReleaseRenderers();
        endEngineLayer(context);
        return false;
    }
    fillSceneContext(context);
    return true;
}

void clearContext()
{
    keEventReceiver().setEnabled(false);
    keContext() = KeContext();
}

} // namespace

irr::SIrrlichtCreationParameters keDeviceParameters(const KeEngineRequest& request)
{
    irr::SIrrlichtCreationParameters params;
    params.DeviceType = irr::EIDT_BEST;
    params.DriverType = driverType(request.driver);
    params.WindowSize = irr::core::dimension2du(static_cast<irr::u32>(request.width),
                                                static_cast<irr::u32>(request.height));
    params.Bits = static_cast<irr::u8>(request.bits);
    params.ZBufferBits = 16;
    params.Fullscreen = request.fullScreen;
    params.Stencilbuffer = true;
    params.Vsync = request.vsync;
    // The light pre-pass renderer resolves its own targets: no multisampling.
    params.AntiAlias = request.lightPrePass ? 0 : (request.antialias ? kAntialiasSamples : 0);
    params.HandleSRGB = false;
    params.WithAlphaChannel = false;
    params.Doublebuffer = true;
    params.IgnoreInput = false;
    params.Stereobuffer = false;
    params.HighPrecisionFPU = false;
    params.EventReceiver = &keEventReceiver();
    params.WindowId = nullptr;
    params.LoggingLevel = irrLogLevel(keGetLogLevel());
    params.DisplayAdapter = 0;
    params.DriverMultithreaded = false;
    params.UsePerformanceTimer = true;
    return params;
}

KeIrrPtr<irr::IrrlichtDevice> keCreateDevice(const irr::SIrrlichtCreationParameters& params)
{
    const int attempts = params.DriverType == irr::video::EDT_NULL ? 1 : 3;
    for (int attempt = 1;; ++attempt)
    {
        auto device = KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
        if (device || attempt == attempts)
            return device;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int keCreateEngine(const KeEngineRequest& request)
{
    keEndEngine();
    KeContext& context = keContext();
    context.width = request.width;
    context.height = request.height;
    context.bits = request.bits;
    context.antialias = request.antialias ? 1 : 0;
    context.stereo = request.stereo;
    context.lightPrePass = request.lightPrePass ? 1 : 0;
    context.fullScreen = request.fullScreen;
    context.driverKind = request.driver == KE_DRIVER_NULL ? KE_DRIVER_NULL : KE_DRIVER_OPENGL;

    if (context.driverKind == KE_DRIVER_OPENGL)
        keX11KeepErrorsNonFatal();
    context.device = keCreateDevice(keDeviceParameters(request));
    if (!context.device)
    {
        keSetBootstrapMessage("fails to createDevice");
        clearContext();
        return 1;
    }
    if (!setUpDevice(context, request))
    {
        keEndEngine();
        return 1;
    }
    context.ready = true;
    keEventReceiver().reset();
    keEventReceiver().setEnabled(true);
    return 0;
}

int keIrrlicht()
{
    KeContext& context = keContext();
    if (!__builtin_cpu_supports("sse"))
        keSetBootstrapMessage("CPU does not support SSE\n");

    context.manager = KeIrrPtr<CKeManager>::adopt(new CKeManager(context.device.get()));
    if (!context.manager || !context.manager->succeeded())
    {
        context.manager.reset();
        keSetBootstrapMessage("fails to createKeManager");
        return 1;
    }
    const std::string base = keGetBaseDir();
    context.shaderCacheFolder = keJoinDataPath(base, "shadersCache");
    context.textureFolder = keJoinDataPath(base, "textures");
    context.shaderFolders = {keJoinDataPath(base, "shadersSURF2"),
                             keJoinDataPath(base, "shadersPP")};
    context.curlNoiseCacheFile = keJoinDataPath(base, "curlNoise3D.cache");
    // Archived data is read-only: the cache is read from it, never written.
    context.manager->getGPUProgrammingServices()->setCacheDirectory(
        context.shaderCacheFolder.c_str(), keShaderCacheFlags(keDataFromArchive()));
    // GL has no device reset: the reset callbacks are never raised.

    context.sceneExt = KeIrrPtr<CKeSceneManager>::adopt(
        new CKeSceneManager(context.device.get(), context.manager.get()));
    SKeRendererChoice choice;
    choice.lightPrePass = context.lightPrePass != 0;
    choice.antialias = context.antialias != 0;
    if (!keInitRenderers(context.device.get(), context.manager.get(), context.sceneExt.get(),
                         choice))
    {
        keSetBootstrapMessage("fails to init render");
        keReleaseRenderers();
        endEngineLayer(context);
        return 1;
    }
    if (context.driverKind == KE_DRIVER_OPENGL)
    {
        keLog(KE_LOG_WARN, "keIrrlicht: Initialization of the effects/shaders for the engine "
                           "disabled in this build");
        keLog(KE_LOG_WARN, "keIrrlicht: Initialization of the curl noise for the engine is "
                           "disabled in this build");
    }
    else
    {
        keLog(KE_LOG_WARN, "keIrrlicht: Initialization of the effects/shaders for the engine "
                           "disabled for this driver type");
        keLog(KE_LOG_WARN, "keIrrlicht: Initialization of the curl noise for the engine is "
                           "disabled for this driver type");
    }
    keEventReceiver().setChained(context.manager->getEventReceiver());
    return 0;
}

void keEndEngine()
{
    KeContext& context = keContext();
    keEventReceiver().setEnabled(false);
    keReleaseRenderers();
    // Scenes hold IDs in the tables: delete them while the tables still exist.
    keDeleteAllScenes();
    releaseTables(context);
    keSceneContext() = SKeSceneContext();
    endEngineLayer(context);
    keFilesystemDetach();
    keSetMessageBoxWindowHooks({}, {});
    keSetEngineWindow(KeNativeWindow());
    context.device.reset();
    clearContext();
}
