#include "app/KeEngineDevice.h"

#include "app/KeSysInit.h"
#include "app/KeWindow.h"
#include "core/KeLog.h"
#include "pack/KeFileSystem.h"
#include "platform/KeMessageBox.h"
#include "platform/KeWindowX11.h"
#include "render/CKeEventReceiver.h"
#include "render/CKeManager.h"
#include "render/CKeSceneManager.h"
#include "render/KeRendering.h"
#include "scene/KeLights.h"
#include "scene/KeObjects.h"
#include "shader/CKeShaderCache.h"
#include "shader/IKeGPUProgrammingServices.h"

namespace
{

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

bool validKind(KeIdTableKind kind)
{
    return kind >= 0 && kind < KE_TABLE_COUNT;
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

} // namespace

// -- tables -------------------------------------------------------------------

KeIdTables::~KeIdTables()
{
    // Records first: they hold scene nodes and engine objects of this device.
    for (const TableSpec& spec : kTables)
    {
        KeIdTablePtr& table = tables_[spec.kind];
        if (!table)
            continue;
        if (const KeRecordRelease release = releases_[spec.kind])
            keIdTableForEach(*table, [&](int32_t id, void* record) { release(id, record); });
        keIdTableDestroy(std::move(table));
    }
}

bool KeIdTables::create()
{
    for (const TableSpec& spec : kTables)
    {
        tables_[spec.kind] = keIdTableCreate(KE_ID_TABLE_CAPACITY);
        if (!tables_[spec.kind])
        {
            keSetBootstrapMessage("%s", spec.failure);
            keLog(KE_LOG_ERROR, "%s", spec.failure);
            return false;
        }
    }
    return true;
}

KeIdTable* KeIdTables::table(KeIdTableKind kind) const
{
    return validKind(kind) ? tables_[kind].get() : nullptr;
}

void KeIdTables::setRecordRelease(KeIdTableKind kind, KeRecordRelease release)
{
    if (validKind(kind))
        releases_[kind] = release;
}

KeRecordRelease KeIdTables::recordRelease(KeIdTableKind kind) const
{
    return validKind(kind) ? releases_[kind] : nullptr;
}

// -- the running engine ---------------------------------------------------------

KeEngineDevice::KeEngineDevice(const KeEngineRequest& made) : request(made) {}

KeEngineDevice::~KeEngineDevice()
{
    // Input stops first: nothing is recorded while the members go.
    ready = false;
    if (CKeEventReceiver* receiver = eventReceiver())
        receiver->setEnabled(false);
}

CKeEventReceiver* KeEngineDevice::eventReceiver() const
{
    return manager ? manager->getEventReceiver() : nullptr;
}

bool KeEngineDevice::create()
{
    if (request.driver != KE_DRIVER_NULL)
        keX11KeepErrorsNonFatal();
    device = keCreateDevice(keDeviceParameters(request));
    if (!device)
    {
        keSetBootstrapMessage("fails to createDevice");
        return false;
    }
    if (!setUp())
        return false;
    ready = true;
    CKeEventReceiver* receiver = eventReceiver();
    receiver->reset();
    receiver->setUserEventHandler(keOnUserEvent);
    receiver->setEnabled(true);
    return true;
}

// Everything after the device: on failure the bootstrap message is set.
bool KeEngineDevice::setUp()
{
    device->setWindowCaption(L"Kest");
    driver = device->getVideoDriver();
    if (!driver)
        return keSetBootstrapMessage("fails to getVideoDriver"), false;
    keSetEngineWindow(keEngineNativeWindow());
    keSetEngineIcon();
    // A message box must not hide behind the engine window.
    keSetMessageBoxWindowHooks(keHideWindow, keShowWindow);
    windowReleased_.set(
        []
        {
            keSetMessageBoxWindowHooks({}, {});
            keSetEngineWindow(KeNativeWindow());
        });
    placeWindow(request);
    keFilesystemAttach(device->getFileSystem());
    fileSystemDetached_.set([] { keFilesystemDetach(); });
    if (keSetFilesystem(KE_FS_CONNECT, nullptr, 0) != 0)
        return keSetBootstrapMessage("fails to setup filesystem"), false;
    driver->setTextureCreationFlag(irr::video::ETCF_ALWAYS_32_BIT, true);

    sceneManager = device->getSceneManager();
    if (!sceneManager)
        return keSetBootstrapMessage("fails to getSceneManager"), false;
    gui = device->getGUIEnvironment();
    if (!gui)
        return keSetBootstrapMessage("fails to getGUIEnvironment"), false;
    builtInFont = gui->getBuiltInFont();

    camera = sceneManager->addCameraSceneNode(nullptr, irr::core::vector3df(0, 0, 0),
                                              irr::core::vector3df(0, 0, 100), -1, true);
    if (!camera)
        return keSetBootstrapMessage("fails to create camera"), false;
    // The ride animator and the skeletal mesh loaders are added by their own
    // modules; this build has neither yet.
    sceneManager->getParameters()->setAttribute(irr::scene::ALLOW_ZWRITE_ON_TRANSPARENT, true);
    if (!createEngineLayer())
        return false;
    tables.setRecordRelease(KE_TABLE_OBJECTS, keReleaseObjectRecord);
    tables.setRecordRelease(KE_TABLE_LIGHTS, keReleaseLightRecord);
    if (!tables.create())
        return false;
    fillSceneContext();
    return true;
}

bool KeEngineDevice::createEngineLayer()
{
    if (!__builtin_cpu_supports("sse"))
        keSetBootstrapMessage("CPU does not support SSE\n");

    manager = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
    if (!manager || !manager->succeeded())
    {
        manager.reset();
        keSetBootstrapMessage("fails to createKeManager");
        return false;
    }
    const std::string base = keGetBaseDir();
    shaderCacheFolder = keJoinDataPath(base, "shadersCache");
    textureFolder = keJoinDataPath(base, "textures");
    shaderFolders = {keJoinDataPath(base, "shadersSURF2"), keJoinDataPath(base, "shadersPP")};
    curlNoiseCacheFile = keJoinDataPath(base, "curlNoise3D.cache");
    // Archived data is read-only: the cache is read from it, never written.
    manager->getGPUProgrammingServices()->setCacheDirectory(
        shaderCacheFolder.c_str(), keShaderCacheFlags(keDataFromArchive()));
    // GL has no device reset: the reset callbacks are never raised.

    sceneExt = KeIrrPtr<CKeSceneManager>::adopt(new CKeSceneManager(device.get(), manager.get()));
    SKeRendererChoice choice;
    choice.lightPrePass = request.lightPrePass != 0;
    choice.antialias = request.antialias != 0;
    if (!keInitRenderers(device.get(), manager.get(), sceneExt.get(), choice))
    {
        keSetBootstrapMessage("fails to init render");
        return false;
    }
    const char* why = request.driver != KE_DRIVER_NULL ? "in this build" : "for this driver type";
    keLog(KE_LOG_WARN,
          "keIrrlicht: Initialization of the effects/shaders for the engine disabled %s", why);
    keLog(KE_LOG_WARN, "keIrrlicht: Initialization of the curl noise for the engine is disabled %s",
          why);
    return true;
}

// What the object and light commands work on, once the tables exist.
void KeEngineDevice::fillSceneContext()
{
    sceneContext.device = device.get();
    sceneContext.sceneExt = sceneExt.get();
    sceneContext.objects = tables.table(KE_TABLE_OBJECTS);
    sceneContext.lights = tables.table(KE_TABLE_LIGHTS);
    sceneContext.cubeMaps = tables.table(KE_TABLE_CUBE_MAPS);
}
