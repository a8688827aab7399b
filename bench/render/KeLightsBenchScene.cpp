/*
 * Sets up the scene that the light benchmarks draw, inside an engine that is started once and then
 * reused. A scene build first selects the renderer, then empties the scene manager and refills it
 * with a camera, the floor, the boxes and, on request, the lights. The renderer has to come first
 * because keApplySurfaceEffects dresses nodes for whichever one is current.
 */
#include "KeLightsBenchScene.h"

#include "app/KeEngine.h"
#include "core/KeLog.h"
#include "effects/CKeSurfaceLightwave.h"
#include "render/CKeLightSceneNodeExt.h"
#include "render/CKeManager.h"
#include "render/CKeSceneNodeExt.h"
#include "render/KeRendering.h"
#include "render/KeSurfaceEffects.h"

using namespace irr;

namespace
{
void addLight(scene::ISceneManager* smgr, video::E_LIGHT_TYPE type, core::vector3df position,
              core::vector3df direction, bool shadow, f32 radius)
{
    scene::ILightSceneNode* node =
        smgr->addLightSceneNode(nullptr, position, video::SColorf(0.6f, 0.6f, 0.6f), radius);
    node->setLightType(type);
    // A light node shines along its local +Z axis, so the direction becomes the rotation that
    // turns +Z onto it.
    node->setRotation(direction.getHorizontalAngle());
    node->enableCastShadow(shadow);
    auto ext = KeIrrPtr<CKeLightSceneNodeExt>::adopt(new CKeLightSceneNodeExt());
    ext->settings().directionalDistance = 40;
    node->getLightData().InnerCone = 25;
    node->getLightData().OuterCone = 35;
    node->addAnimator(ext.get());
}
} // namespace

KeEngine& keBenchEngine()
{
    // One engine for the whole run; the benchmark process ends with it.
    static KeEngine theEngine;
    // The static initialiser runs once, so a failed start is not retried; the result is dropped
    // here and callers find out from running() being null.
    static const bool started = []
    {
        keSetLogLevel(KE_LOG_ERROR);
        SKeSettings request;
        request.width = 640;
        request.height = 360;
        request.vsync = false;
        request.antialias = 0;
        request.lightPrePass = 0;
        request.driver = EKeDriver::OpenGL;
        return theEngine.start(request);
    }();
    (void)started;
    return theEngine;
}

bool keBuildLightsBenchScene(bool lightPrePass, bool lights)
{
    KeEngineDevice* running = keBenchEngine().running();
    if (!running)
        return false;
    SKeRendererChoice choice;
    choice.lightPrePass = lightPrePass;
    if (!keInitRenderers(running->device.get(), running->manager.get(), running->sceneExt.get(),
                         choice) ||
        keAdvancedRendering() != lightPrePass)
        return false;
    scene::ISceneManager* smgr = running->device->getSceneManager();
    smgr->clear();
    smgr->addCameraSceneNode(nullptr, {0, 14, -22}, {0, 0, 0});
    static const KeIrrPtr<CKeSurfaceLightwave> surface = []
    {
        auto made = KeIrrPtr<CKeSurfaceLightwave>::adopt(new CKeSurfaceLightwave());
        made->setVector(KE_CH_BASE_COLOR, {0.8f, 0.8f, 0.8f});
        made->setFloat(KE_CH_DIFFUSE, 1.0f);
        made->setFloat(KE_CH_SPECULARITY, 0.3f);
        return made;
    }();
    const auto dress = [&](scene::ISceneNode* node, bool caster)
    {
        auto ext = KeIrrPtr<CKeSceneNodeExt>::adopt(new CKeSceneNodeExt(node));
        node->addAnimator(ext.get());
        ext->setSurface(0, surface.get());
        ext->setCastShadow(caster);
        return keApplySurfaceEffects(*ext, running->manager->getEffectManager(),
                                     keCurrentRenderer());
    };
    scene::IMesh* plane = smgr->getGeometryCreator()->createPlaneMesh({60, 60}, {1, 1});
    bool dressed = dress(smgr->addMeshSceneNode(plane), false);
    // The scene node holds its own reference to the mesh, so the creator's reference is given back
    // once the node exists.
    plane->drop();
    for (int i = 0; i < 50; ++i)
    {
        // Ten columns by five rows, 3 apart and centred on the origin: i = 0 lands at (-13.5, 1,
        // -6) and i = 49 at (13.5, 1, 6).
        const core::vector3df at(f32(i % 10) * 3.0f - 13.5f, 1.0f, f32(i / 10) * 3.0f - 6.0f);
        // Once one node fails, the short circuit stops further boxes from being added, and the
        // result stays false.
        dressed = dressed && dress(smgr->addCubeSceneNode(1.5f, nullptr, -1, at), true);
    }
    if (!lights)
        return dressed;
    addLight(smgr, video::ELT_SPOT, {-6, 12, -6}, core::vector3df(0.4f, -1, 0.4f).normalize(), true,
             40);
    addLight(smgr, video::ELT_DIRECTIONAL, {0, 0, 0}, core::vector3df(-1, -2, 1).normalize(), true,
             100);
    for (int i = 0; i < 8; ++i)
        addLight(smgr, video::ELT_POINT, {f32(i % 4) * 8.0f - 12.0f, 2.5f, f32(i / 4) * 8 - 4},
                 {0, -1, 0}, false, 6);
    return dressed;
}

