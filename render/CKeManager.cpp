/*
 * Starts the engine's services on an Irrlicht device and wires them to one another. The
 * constructor works down the dependencies: driver extension, shader services, image loader, effect
 * manager with its binds, scene and renderer managers, then render services with the texture and
 * resource managers. Later services get raw pointers to earlier ones, so a change of order here
 * has to be matched in the member order of the class. A failed step leaves succeeded_ false and
 * skips what depends on it, so those getters return null.
 */
#include "render/CKeManager.h"

#include "core/KeLog.h"
#include "render/CKeNullVideoDriverExt.h"
#include "render/CKeProbes.h"
#include "render/KeEngineBinds.h"
#include "render/files/CKeImageLoader.h"
#include "render/gl/CKeGLVideoDriverExt.h"
#include "shader/CKeGPUProgrammingServices.h"

CKeManager::CKeManager(irr::IrrlichtDevice* device)
    : device_(device), eventReceiver_(std::make_unique<CKeEventReceiver>())
{
    if (device_)
        device_->setEventReceiver(eventReceiver_.get());
    driverExt_ = keCreateVideoDriverExt(device_);
    if (driverExt_)
        gpuServices_ = KeIrrPtr<IKeGPUProgrammingServices>::adopt(new CKeGPUProgrammingServices(
            device_, KeIrrPtr<IKeShaderBackend>::share(driverExt_.get())));
    // The device test comes first because registerImageLoaders() dereferences device_ unchecked;
    // the && chain stops before it on a null device.
    succeeded_ = device_ && driverExt_ && gpuServices_ && registerImageLoaders();
    if (succeeded_)
        createEffectManager();
    if (device_)
    {
        // Built even after a failed start, and handed this while the constructor still runs:
        // getRenderServices() and getTextureManager() return null at this point.
        sceneExt_ = KeIrrPtr<CKeSceneManager>::adopt(new CKeSceneManager(device_, this));
        rendererManager_ = KeIrrPtr<CKeRendererManager>::adopt(
            new CKeRendererManager(device_, this, sceneExt_.get()));
        setBindSceneExtension(sceneExt_.get());
    }
    if (succeeded_)
        createRenderServices();
    // Tested again because createRenderServices() can turn succeeded_ back to false.
    if (succeeded_)
        drawList_ = KeIrrPtr<CKeSceneDrawList>::adopt(new CKeSceneDrawList(device_));
    surfaceManager_ = KeIrrPtr<CKeSurfaceManager>::adopt(new CKeSurfaceManager(driverExt_.get()));
}

void CKeManager::createEffectManager()
{
    bindSources_ = std::make_shared<SKeBindSources>();
    bindSources_->device = device_;
    bindSources_->driverExt = driverExt_.get();
    bindSources_->events = eventReceiver_.get();
    effectManager_ = KeIrrPtr<CKeEffectManager>::adopt(
        new CKeEffectManager(gpuServices_.get(), device_->getVideoDriver(), driverExt_.get()));
    keAddEngineBinds(*effectManager_, bindSources_);
}

void CKeManager::setBindSceneExtension(IKeSceneManager* sceneExt)
{
    // Does nothing until createEffectManager() has made the sources, so the constructor calls it
    // after that step.
    if (bindSources_)
        bindSources_->sceneExt = sceneExt;
}

// The services share the effect manager's technique lookup; the texture
// manager pre-filters reflection maps through them.
void CKeManager::createRenderServices()
{
    renderServices_ = KeIrrPtr<CKeRenderServices>::adopt(
        new CKeRenderServices(device_, driverExt_.get(), &effectManager_->techniqueLookup()));
    // On failure renderServices_ stays set while the texture and resource managers remain null, so
    // a non-null pointer does not prove a full start.
    succeeded_ = renderServices_->succeeded();
    if (!succeeded_)
        return;
    // The factory copies raw pointers, which relies on driverExt_ and effectManager_ being
    // declared before renderServices_ and so released after it.
    renderServices_->setProbeRendererFactory(
        [device = device_, ext = driverExt_.get(), lookup = &effectManager_->techniqueLookup()]
        { return keCreateProbeRenderer(device, ext, lookup); });
    textureManager_ = KeIrrPtr<CKeTextureManager>::adopt(
        new CKeTextureManager(device_, driverExt_.get(), renderServices_.get(), &curlNoise_));
    resourceManager_ = KeIrrPtr<CKeResourceManager>::adopt(
        new CKeResourceManager(effectManager_.get(), renderServices_.get(), curlNoise_));
}

// Members are released in reverse declaration order, the reverse of creation.
CKeManager::~CKeManager()
{
    // The device may outlive the manager: it must not send to a gone recorder.
    if (device_ && device_->getEventReceiver() == eventReceiver_.get())
        device_->setEventReceiver(nullptr);
}

void CKeManager::onDeviceReset(bool)
{
    // GL keeps its resources: there is nothing to re-create.
}

// The driver keeps its own reference; registered last, the loader is the
// one Irrlicht asks first.
bool CKeManager::registerImageLoaders()
{
    irr::video::IVideoDriver* driver = device_->getVideoDriver();
    if (!driver)
        return false;
    imageLoader_ = KeIrrPtr<CKeImageLoader>::adopt(new CKeImageLoader(driver));
    driver->addExternalImageLoader(imageLoader_.get());
    return true;
}

void CKeManager::setImageMemoryBudget(uint64_t bytes)
{
    // Without a loader the value is dropped, and imageMemoryBudget() reports 0.
    if (imageLoader_)
        imageLoader_->setMemoryBudget(bytes);
}

uint64_t CKeManager::imageMemoryBudget() const
{
    return imageLoader_ ? imageLoader_->getMemoryBudget() : 0;
}

KeIrrPtr<IKeVideoDriverExt> keCreateVideoDriverExt(irr::IrrlichtDevice* device)
{
    // A null device, a device without a driver and a driver other than OpenGL all get the null
    // extension, so the result is never null.
    if (device && device->getVideoDriver() &&
        device->getVideoDriver()->getDriverType() == irr::video::EDT_OPENGL)
        return KeIrrPtr<IKeVideoDriverExt>::adopt(new CKeGLVideoDriverExt(device));
    return KeIrrPtr<IKeVideoDriverExt>::adopt(new CKeNullVideoDriverExt(device));
}
