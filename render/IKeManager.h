// The root of the engine layer over one Irrlicht device: it owns every
// engine-wide service and hands them out. Getters return the owned object
// without adding a reference.
#pragma once

#include <irrlicht/IReferenceCounted.h>

class IKeGPUProgrammingServices;
class IKeTextureManager;
class KeCurlNoise;
class IKeVideoDriverExt;
class CKeEventReceiver;
class IKeSurfaceManager;
class CKeEffectManager;
class CKeRenderServices;
class CKeResourceManager;
class IKeSceneManager;
class IKeSceneDrawList;
class IKeRendererManager;

class IKeManager : public irr::IReferenceCounted
{
public:
    ~IKeManager() override = default;

    virtual IKeVideoDriverExt* getVideoDriverExt() = 0;
    virtual IKeGPUProgrammingServices* getGPUProgrammingServices() = 0;
    virtual IKeTextureManager* getTextureManager() = 0;
    virtual IKeSurfaceManager* getSurfaceManager() = 0;
    // Null when the engine layer could not start.
    virtual CKeEffectManager* getEffectManager() = 0;
    // The one curl-noise table: filled at start-up, read by particles.
    virtual KeCurlNoise& getCurlNoise() = 0;
    // The one input recorder; the device sends it every event.
    virtual CKeEventReceiver* getEventReceiver() = 0;
    // Raised after the device lost and re-created its resources; GL never does.
    virtual void onDeviceReset(bool reset) = 0;
    // Null when the engine layer could not start.
    virtual CKeRenderServices* getRenderServices() = 0;
    virtual CKeResourceManager* getResourceManager() = 0;
    // The scene-manager extension the object and light commands create
    // their nodes through.
    virtual IKeSceneManager* getSceneManager() = 0;
    // Makes the renderers and their targets; it lives as long as the
    // manager, the renderers only from one start of rendering to its end.
    virtual IKeRendererManager* getRendererManager() = 0;
    // Files the visible nodes into the sorted lists the renderers draw;
    // null when the engine layer could not start.
    virtual IKeSceneDrawList* getSceneDrawList() = 0;
};
