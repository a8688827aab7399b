/*
 * Builds one running engine from resolved settings and takes it apart again. create() opens the
 * device, then setUp() adds the window hooks, file system, camera, engine layer and ID tables in
 * that order, since later steps use what earlier ones stored in the members. A step that ends the
 * start leaves its text as the bootstrap message, and whatever was already made stays in the
 * members for the destructors to release. Input is switched on last and off first. The scene and
 * overlay contexts filled at the end only borrow pointers to these members.
 */
#include "app/KeEngineDevice.h"

#include "app/KeSysInit.h"
#include "app/KeWindow.h"
#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "overlay/KeOverlayEffects.h"
#include "pack/KeFileSystem.h"
#include "platform/KeMessageBox.h"
#include "platform/KeWindowX11.h"
#include "render/CKeEventReceiver.h"
#include "render/CKeManager.h"
#include "render/CKeResourceManager.h"
#include "render/CKeSceneManager.h"
#include "render/CKeSceneNodeAnimatorCamera.h"
#include "render/KeCurlNoise.h"
#include "render/KeRendering.h"
#include "scene/KeCamera.h"
#include "scene/KeCubeMaps.h"
#include "scene/KeEffects.h"
#include "scene/KeFxEmitters.h"
#include "scene/KeLights.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneRenderer.h"
#include "shader/CKeShaderCache.h"
#include "shader/IKeGPUProgrammingServices.h"

namespace
{

struct TableSpec
{
    EKeIdTable kind;
    const char* failure;
};

// Drives both creation and release, which run through it in the same order. A kind left out here
// would get no table, and table() would return null for it.
constexpr TableSpec kTables[] = {
    {EKeIdTable::Images, "fails to create image list"},
    {EKeIdTable::Objects, "fails to create object list"},
    {EKeIdTable::Lights, "fails to create light list"},
    {EKeIdTable::FxEmitters, "fails to create fxemitter list"},
    {EKeIdTable::CameraShaders, "fails to create camera shader list"},
    {EKeIdTable::Effects, "fails to create effect list"},
    {EKeIdTable::CubeMaps, "fails to create cubemap list"},
    {EKeIdTable::Renderers, "fails to create renderer list"},
    {EKeIdTable::Probes, "fails to create probes list"},
};

// Used as the index into the table and release arrays. A negative value would become a very large
// size_t, so the single "less than" check in the callers covers both ends.
size_t slot(EKeIdTable kind)
{
    return static_cast<size_t>(kind);
}

// Irrlicht 1.8.5 takes no window position at creation: move the window after.
void placeWindow(const SKeSettings& settings)
{
    // A full-screen window has no position to apply, and -1 in either coordinate leaves the window
    // where it is.
    if (settings.windowed == 0 || settings.windowX == -1 || settings.windowY == -1)
        return;
    if (!keX11MoveWindow(keEngineNativeWindow(), settings.windowX, settings.windowY))
        keLog(KE_LOG_DEBUG, "window position (%d, %d) not applied: no window", settings.windowX,
              settings.windowY);
}

} // namespace

// -- tables -------------------------------------------------------------------

KeIdTables::~KeIdTables()
{
    // Records first: they hold scene nodes and engine objects of this device.
    for (const TableSpec& spec : kTables)
    {
        KeIdTablePtr& table = tables_[slot(spec.kind)];
        // create() stops at its first failure, so tables may be absent here: if the lights table
        // fails, only images and objects exist.
        if (!table)
            continue;
        // The records are released while their table still exists, as the walk goes through it.
        // Without a registered function the table goes but its records get no release call.
        if (const KeRecordRelease release = releases_[slot(spec.kind)])
            keIdTableForEach(*table, [&](int32_t id, void* record) { release(id, record); });
        keIdTableDestroy(std::move(table));
    }
}

bool KeIdTables::create()
{
    for (const TableSpec& spec : kTables)
    {
        tables_[slot(spec.kind)] = keIdTableCreate(KE_ID_TABLE_CAPACITY);
        // Tables made before the failure are kept; the destructor destroys them.
        if (!tables_[slot(spec.kind)])
        {
            keSetBootstrapMessage("%s", spec.failure);
            keLog(KE_LOG_ERROR, "%s", spec.failure);
            return false;
        }
    }
    return true;
}

KeIdTable* KeIdTables::table(EKeIdTable kind) const
{
    return slot(kind) < KE_ID_TABLE_COUNT ? tables_[slot(kind)].get() : nullptr;
}

void KeIdTables::setRecordRelease(EKeIdTable kind, KeRecordRelease release)
{
    if (slot(kind) < KE_ID_TABLE_COUNT)
        releases_[slot(kind)] = release;
}

KeRecordRelease KeIdTables::recordRelease(EKeIdTable kind) const
{
    return slot(kind) < KE_ID_TABLE_COUNT ? releases_[slot(kind)] : nullptr;
}

// -- the running engine ---------------------------------------------------------

KeEngineDevice::KeEngineDevice(const SKeSettings& given) : settings(keResolveSettings(given)) {}

// Also runs after a failed create(), when manager may still be null; eventReceiver() then returns
// null. The members themselves are destroyed after this body, in reverse order of declaration.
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
    // Xlib's default error handler ends the process, so this comes before the device opens a
    // window. The null driver opens none.
    if (settings.driver != EKeDriver::Null)
        keX11KeepErrorsNonFatal();
    device = keCreateDevice(keDeviceParameters(settings));
    if (!device)
    {
        keSetBootstrapMessage("fails to createDevice");
        return false;
    }
    // The failing step inside has already set its own message, so none is set here, where it would
    // hide the more exact one.
    if (!setUp())
        return false;
    ready = true;
    // setUp() has succeeded, so manager exists and needs no null check. The handler is installed
    // before the receiver is enabled, so the first event already finds it.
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
    // The comma expression sets the message and then yields false, which is the value returned;
    // the same form is used for the failures below.
    if (!driver)
        return keSetBootstrapMessage("fails to getVideoDriver"), false;
    keSetEngineWindow(keEngineNativeWindow());
    keSetEngineIcon();
    // A message box must not hide behind the engine window.
    keSetMessageBoxWindowHooks(keHideWindow, keShowWindow);
    // The undo step is stored right after the hooks are set, so it is in place if a later step
    // fails. The lambda captures nothing and so does not depend on this object's members when it
    // runs.
    windowReleased_.set(
        []
        {
            keSetMessageBoxWindowHooks({}, {});
            keSetEngineWindow(KeNativeWindow());
        });
    placeWindow(settings);
    // Attached before the connect request below, with the detach stored in between, so a failed
    // connect is undone as well.
    keFilesystemAttach(device->getFileSystem());
    fileSystemDetached_.set([] { keFilesystemDetach(); });
    if (keSetFilesystem(KE_FS_CONNECT, nullptr, 0) != 0)
        return keSetBootstrapMessage("fails to setup filesystem"), false;
    // The flag affects only textures created after it is set, so it comes before the engine layer,
    // which may create some.
    driver->setTextureCreationFlag(irr::video::ETCF_ALWAYS_32_BIT, true);

    sceneManager = device->getSceneManager();
    if (!sceneManager)
        return keSetBootstrapMessage("fails to getSceneManager"), false;
    gui = device->getGUIEnvironment();
    if (!gui)
        return keSetBootstrapMessage("fails to getGUIEnvironment"), false;
    // Not checked, unlike the services above: a missing font does not end the start.
    builtInFont = gui->getBuiltInFont();

    // The camera stands at the origin and looks along +Z; the last argument makes it the active
    // camera of the scene.
    camera = sceneManager->addCameraSceneNode(nullptr, irr::core::vector3df(0, 0, 0),
                                              irr::core::vector3df(0, 0, 100), -1, true);
    if (!camera)
        return keSetBootstrapMessage("fails to create camera"), false;
    // The local pointer takes over the reference made by new, and addAnimator() takes one of its
    // own. When the local goes, the camera keeps the animator alive, so the plain rideAnimator
    // pointer holds only as long as the camera keeps it attached.
    const auto animator = KeIrrPtr<CKeSceneNodeAnimatorCamera>::adopt(
        new CKeSceneNodeAnimatorCamera(device.get(), device->getCursorControl()));
    animator->setMode(EKeCameraMode::Placed);
    camera->addAnimator(animator.get());
    rideAnimator = animator.get();
    // No skeletal mesh loaders are registered: this build reads none of
    // those formats.
    sceneManager->getParameters()->setAttribute(irr::scene::ALLOW_ZWRITE_ON_TRANSPARENT, true);
    if (!createEngineLayer())
        return false;
    // Registered per kind rather than per table, so this can precede tables.create(). With all
    // nine kinds covered here, no record can enter a table that lacks its release function.
    tables.setRecordRelease(EKeIdTable::Objects, keReleaseObjectRecord);
    tables.setRecordRelease(EKeIdTable::FxEmitters, keReleaseFxEmitterRecord);
    tables.setRecordRelease(EKeIdTable::Lights, keReleaseLightRecord);
    tables.setRecordRelease(EKeIdTable::Images, keReleaseImageRecord);
    tables.setRecordRelease(EKeIdTable::Effects, keReleaseEffectRecord);
    tables.setRecordRelease(EKeIdTable::CameraShaders, keReleaseCameraEffectRecord);
    tables.setRecordRelease(EKeIdTable::CubeMaps, keReleaseCubeMapRecord);
    tables.setRecordRelease(EKeIdTable::Probes, keReleaseProbesRecord);
    tables.setRecordRelease(EKeIdTable::Renderers, keReleaseRendererRecord);
    if (!tables.create())
        return false;
    // Both fill calls copy table and manager pointers, so they must follow tables.create() and
    // createEngineLayer(); earlier they would store nulls.
    fillSceneContext();
    fillOverlay();
    watches.shaders = manager->getGPUProgrammingServices();
    // The address of the member is stored, not a copy of the list, so later changes to
    // shaderFolders are seen through it.
    watches.shaderFolders = &shaderFolders;
    return true;
}

bool KeEngineDevice::createEngineLayer()
{
    if (!__builtin_cpu_supports("sse"))
        keSetBootstrapMessage("CPU does not support SSE\n");

    manager = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
    if (!manager || !manager->succeeded())
    {
        // Dropped at once, so that eventReceiver() returns null in the destructor instead of
        // reaching into a half-made manager.
        manager.reset();
        keSetBootstrapMessage("fails to createKeManager");
        return false;
    }
    // Mebibytes to bytes: 512 becomes 536870912. The value is widened first because 4096 MiB is
    // 4294967296 bytes, one more than 32 bits can hold.
    manager->setImageMemoryBudget(uint64_t(settings.imageMemoryMiB) << 20);
    const std::string base = keGetBaseDir();
    shaderCacheFolder = keJoinDataPath(base, "shadersCache");
    textureFolder = keJoinDataPath(base, "textures");
    shaderFolders = {keJoinDataPath(base, "shadersSURF2"), keJoinDataPath(base, "shadersPP")};
    // The engine's own shader files: beside the data, else where the
    // installation or the source tree keeps them.
    if (CKeEffectManager* effects = manager->getEffectManager())
        for (const std::string& folder :
             {keJoinDataPath(base, "shaders"), std::string(KEST_INSTALLED_SHADERS_DIR),
              std::string(KEST_SOURCE_SHADERS_DIR)})
            effects->addIncludeDirectory(folder);
    curlNoiseCacheFile = keJoinDataPath(base, "curlNoise3D.cache");
    manager->getEffectManager()->addTextureDirectory(textureFolder);
    // Archived data is read-only: the cache is read from it, never written.
    manager->getGPUProgrammingServices()->setCacheDirectory(
        shaderCacheFolder.c_str(), keShaderCacheFlags(keDataFromArchive()));
    // GL has no device reset: the reset callbacks are never raised.

    sceneExt = KeIrrPtr<CKeSceneManager>::share(manager->getSceneManager());
    // The settings are integers, and any value but 0 switches the choice on.
    SKeRendererChoice choice;
    choice.lightPrePass = settings.lightPrePass != 0;
    choice.antialias = settings.antialias != 0;
    choice.surfaceEffects = settings.shaders != 0;
    if (!keInitRenderers(device.get(), manager.get(), sceneExt.get(), choice))
    {
        keSetBootstrapMessage("fails to init render");
        return false;
    }
    // The renderers are set up for the null driver too; only the effects and the noise table are
    // left out, and the start goes on to the ID tables as usual.
    if (settings.driver == EKeDriver::Null)
    {
        keLog(KE_LOG_WARN, "keIrrlicht: Initialization of the effects/shaders for the engine "
                           "disabled for this driver type");
        keLog(KE_LOG_WARN,
              "keIrrlicht: Initialization of the curl noise for the engine is disabled for this "
              "driver type");
        return true;
    }
    // The noise is not tried once an effect has failed, so the message still names the first
    // failure.
    return initBuiltInEffects() && initCurlNoise();
}

namespace
{

// The known-location search first (data folder, archive); an engine run from
// a build or an installed copy without the files in its data folder finds
// them where the engine's data lives.
std::string engineDataFile(const char* name)
{
    // When no candidate exists either, this first path is returned unchanged, and the init call
    // that receives it is left to report the failure.
    std::string path = keFilePathKnownLocation(name);
    if (keFileExist(path))
        return path;
    // The source tree is tried before the installed copy: "Harmonics.hlsl" is looked up as
    // "/shaders/Harmonics.hlsl" under each directory in turn.
    for (const char* dir : {KEST_SOURCE_DATA_DIR, KEST_INSTALLED_DATA_DIR})
        if (std::string candidate = std::string(dir) + "/shaders/" + name; keFileExist(candidate))
            return candidate;
    return path;
}

} // namespace

// The render services' own effects, each file found by the known-location
// search; a missing or broken one stops the start.
bool KeEngineDevice::initBuiltInEffects()
{
    // In the calls below, the path strings are temporaries that live until the end of the
    // condition they stand in, so their c_str() pointers are valid for the call itself.
    CKeResourceManager* resources = manager->getResourceManager();
    if (!resources->initEffectCubeMapToLatLong(engineDataFile("cubemaptolatlong.hlsl").c_str()))
        return keSetBootstrapMessage("fails to init cubemaptolatlong.hlsl"), false;
    if (!resources->initEffectReflectionMapFilter(
            engineDataFile("ReflectionMapFilter.hlsl").c_str()))
        return keSetBootstrapMessage("fails to init ReflectionMapFilter.hlsl"), false;
    // Two files serve this one step, so its message names the step and not the file that failed.
    if (!resources->initRenderProbes(engineDataFile("RenderProbesCopy.hlsl").c_str(),
                                     engineDataFile("UVWrite.hlsl").c_str()))
        return keSetBootstrapMessage("fails to init RenderProbes"), false;
    if (!resources->initEffectSphericalHarmonicsProbes(engineDataFile("Harmonics.hlsl").c_str()))
        return keSetBootstrapMessage("fails to init Harmonics.hlsl"), false;
    return true;
}

// The cache when there is one; otherwise the table is built from the engine's
// noise volume and, for loose data, cached for the next start.
bool KeEngineDevice::initCurlNoise()
{
    KeCurlNoise& noise = manager->getCurlNoise();
    if (keFileExist(curlNoiseCacheFile))
    {
        // An existing cache decides the result alone: if it cannot be loaded, the start ends here
        // and the table is not built from the volume instead.
        if (!noise.loadCurlNoise(curlNoiseCacheFile))
            return keSetBootstrapMessage("fails to init curl noise from file cache"), false;
        return true;
    }
    if (!noise.buildCurlNoiseFromVolume(keMakeNoiseVolume(KE_NOISE_VOLUME_SIDE)))
        return keSetBootstrapMessage("fails to init curl noise"), false;
    // A failed save is only logged, because the table is already in memory and this run can use
    // it; with no cache file, the next start builds it again.
    if (!keDataFromArchive() && !noise.saveCurlNoise(curlNoiseCacheFile))
        keLog(KE_LOG_ERROR, "failed to save %s", curlNoiseCacheFile.c_str());
    return true;
}

// What the object and light commands work on, once the tables exist.
void KeEngineDevice::fillSceneContext()
{
    // The get() calls hand over no ownership, so the scene context must not be used once this
    // object's members are gone.
    sceneContext.device = device.get();
    sceneContext.sceneExt = sceneExt.get();
    sceneContext.objects = tables.table(EKeIdTable::Objects);
    sceneContext.lights = tables.table(EKeIdTable::Lights);
    sceneContext.cubeMaps = tables.table(EKeIdTable::CubeMaps);
    sceneContext.probes = tables.table(EKeIdTable::Probes);
    sceneContext.fxEmitters = tables.table(EKeIdTable::FxEmitters);
    sceneContext.manager = manager.get();
    sceneContext.effects = tables.table(EKeIdTable::Effects);
    sceneContext.cameraEffects = tables.table(EKeIdTable::CameraShaders);
    sceneContext.renderers = tables.table(EKeIdTable::Renderers);
    sceneContext.effectManager = manager->getEffectManager();
    sceneContext.driverExt = manager->getVideoDriverExt();
    // The size comes from the resolved settings, the same values the device was created with, and
    // is not read back from the window.
    sceneContext.windowSize = irr::core::dimension2du(static_cast<irr::u32>(settings.width),
                                                      static_cast<irr::u32>(settings.height));
    sceneContext.forgetCollision = keForgetObjectCollision;
}

// What the 2D commands draw with; the frame plays their list back.
void KeEngineDevice::fillOverlay()
{
    // The overlay borrows the device, two of the tables and the shader services, so it too depends
    // on the steps before it and owns none of them.
    overlay.device = device.get();
    overlay.images = tables.table(EKeIdTable::Images);
    overlay.effects = tables.table(EKeIdTable::Effects);
    overlay.shaders = manager->getGPUProgrammingServices();
    overlay.drawWithEffect = keDrawWithEffect2D;
    keSetOverlayFlush(keFlushOverlay);
}
