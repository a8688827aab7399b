// Creates the engine services in dependency order after the Irrlicht device
// exists and releases them in reverse. A manager whose services could not all
// start still exists; succeeded() tells the bootstrap to stop.
#pragma once

#include "core/KeIrrPtr.h"
#include "effects/CKeEffectManager.h"
#include "effects/CKeSurfaceManager.h"
#include "render/CKeEventReceiver.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererManager.h"
#include "render/CKeResourceManager.h"
#include "render/CKeSceneDrawList.h"
#include "render/CKeSceneManager.h"
#include "render/CKeTextureManager.h"
#include "render/IKeManager.h"
#include "render/KeCurlNoise.h"
#include "render/SKeBindSources.h"
#include "render/files/CKeImageLoader.h"
#include "render/gl/IKeVideoDriverExt.h"
#include "shader/IKeGPUProgrammingServices.h"

#include <irrlicht/IrrlichtDevice.h>
#include <memory>

class CKeManager final : public IKeManager
{
public:
    explicit CKeManager(irr::IrrlichtDevice* device);
    ~CKeManager() override;

    IKeVideoDriverExt* getVideoDriverExt() override { return driverExt_.get(); }
    IKeGPUProgrammingServices* getGPUProgrammingServices() override { return gpuServices_.get(); }
    CKeEventReceiver* getEventReceiver() override { return eventReceiver_.get(); }
    IKeTextureManager* getTextureManager() override { return textureManager_.get(); }
    IKeSurfaceManager* getSurfaceManager() override { return surfaceManager_.get(); }
    // Effects built here get their constants from the engine's binds; null
    // when the manager did not start.
    CKeEffectManager* getEffectManager() override { return effectManager_.get(); }
    KeCurlNoise& getCurlNoise() override { return curlNoise_; }
    void onDeviceReset(bool reset) override;
    CKeRenderServices* getRenderServices() override { return renderServices_.get(); }
    CKeResourceManager* getResourceManager() override { return resourceManager_.get(); }
    CKeSceneManager* getSceneManager() override { return sceneExt_.get(); }
    CKeRendererManager* getRendererManager() override { return rendererManager_.get(); }
    CKeSceneDrawList* getSceneDrawList() override { return drawList_.get(); }

    // What the engine's binds read: the manager's own scene-manager
    // extension unless a caller (a test) brings another.
    void setBindSceneExtension(IKeSceneManager* sceneExt);

    bool succeeded() const { return succeeded_; }
    irr::IrrlichtDevice* getDevice() const { return device_; }
    // What decoded images and the driver's textures may take together
    // (KE_IMAGE_MEMORY_BUDGET_DEFAULT unless set).
    void setImageMemoryBudget(uint64_t bytes);
    uint64_t imageMemoryBudget() const;

private:
    bool registerImageLoaders();
    void createEffectManager();
    void createRenderServices();

    irr::IrrlichtDevice* device_;
    std::unique_ptr<CKeEventReceiver> eventReceiver_;
    KeIrrPtr<IKeVideoDriverExt> driverExt_;
    // Declared after the extension it compiles through, so it goes first.
    KeIrrPtr<IKeGPUProgrammingServices> gpuServices_;
    KeIrrPtr<CKeImageLoader> imageLoader_;
    // Shared with the binds, which effects may hold a little longer.
    std::shared_ptr<SKeBindSources> bindSources_;
    KeIrrPtr<CKeEffectManager> effectManager_;
    // Before the texture manager, which reads it for "CurlNoise3D".
    KeCurlNoise curlNoise_;
    // Before the texture manager, which filters reflection maps through them.
    KeIrrPtr<CKeRenderServices> renderServices_;
    KeIrrPtr<CKeTextureManager> textureManager_;
    KeIrrPtr<CKeSurfaceManager> surfaceManager_;
    // The renderer manager's last-frame information reads the extension's
    // probes: the extension goes after it.
    KeIrrPtr<CKeSceneManager> sceneExt_;
    KeIrrPtr<CKeRendererManager> rendererManager_;
    KeIrrPtr<CKeResourceManager> resourceManager_;
    KeIrrPtr<CKeSceneDrawList> drawList_;
    bool succeeded_ = false;
};

// The driver extension that fits the device's video driver.
KeIrrPtr<IKeVideoDriverExt> keCreateVideoDriverExt(irr::IrrlichtDevice* device);
