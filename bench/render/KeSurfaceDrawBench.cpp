// The per-draw cost of a node whose material is a full LightWave surface
// drawn with the engine's forward effect (every constant of Forward.hlsl set
// by its bind each draw, textures in four layers) against the same node
// drawn with Irrlicht's own textured, lit material. Run under a display at
// 640x360; the node is small on screen so that rasterising stays out of the
// figure. The surface has every texture layer Irrlicht binds and the
// transparency, translucency and reflection that keep every constant live:
//     xvfb-run -a -s '-screen 0 1280x720x24' build/release/bench/render/kest_surface_draw_bench
// The ratio of the two CPU times is the figure.
#include "core/KeIrrPtr.h"
#include "core/KeLog.h"
#include "effects/CKeSurfaceLightwave.h"
#include "render/CKeManager.h"
#include "render/CKeRendererSimple.h"
#include "render/CKeSceneNodeExt.h"
#include "render/KeSurfaceEffects.h"
#include "tests/render/KeTestDevice.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace irr;
using video::SColor;

struct SBench
{
    KeIrrPtr<IrrlichtDevice> device;
    KeIrrPtr<CKeManager> engine;
    scene::IMeshSceneNode* forward = nullptr;
    scene::IMeshSceneNode* builtIn = nullptr;
    bool ready = false;
};

video::ITexture* texture(video::IVideoDriver* driver, const char* name, SColor color)
{
    video::IImage* image = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(16, 16));
    image->fill(color);
    video::ITexture* result = driver->addTexture(name, image);
    image->drop();
    return result;
}

SBench& bench()
{
    static SBench b = []
    {
        SBench s;
        keSetLogLevel(KE_LOG_ERROR);
        s.device = keTestDevice(video::EDT_OPENGL, 640, 360);
        if (!s.device)
            return s;
        s.engine = KeIrrPtr<CKeManager>::adopt(new CKeManager(s.device.get()));
        CKeEffectManager* effects = s.engine->getEffectManager();
        if (!effects)
            return s;
        effects->addIncludeDirectory(KEST_SOURCE_DIR "/data/shaders");
        video::IVideoDriver* driver = s.device->getVideoDriver();
        scene::ISceneManager* scene = s.device->getSceneManager();
        scene->addCameraSceneNode(nullptr, {0, 0, -40}, {0, 0, 0});
        scene::ILightSceneNode* light = scene->addLightSceneNode(nullptr, {0, 10, -10});
        light->setLightType(video::ELT_DIRECTIONAL);
        scene->setAmbientLight(video::SColorf(0.2f, 0.2f, 0.2f));
        scene::IMesh* cube = scene->getGeometryCreator()->createCubeMesh({1, 1, 1});
        s.forward = scene->addMeshSceneNode(cube);
        s.builtIn = scene->addMeshSceneNode(cube);
        cube->drop();

        video::ITexture* color = texture(driver, "color", SColor(255, 200, 120, 60));
        s.builtIn->setMaterialTexture(0, color);
        s.builtIn->setMaterialFlag(video::EMF_LIGHTING, true);

        auto surface = KeIrrPtr<CKeSurfaceLightwave>::adopt(new CKeSurfaceLightwave());
        surface->setVector(KE_CH_BASE_COLOR, {1, 1, 1});
        surface->setFloat(KE_CH_DIFFUSE, 0.9f);
        surface->setFloat(KE_CH_SPECULARITY, 0.5f);
        surface->setFloat(KE_CH_GLOSSINESS, 0.4f);
        surface->setFloat(KE_CH_LUMINOSITY, 0.1f);
        surface->setFloat(KE_CH_TRANSLUCENCY, 0.2f);
        surface->setTexture(KE_CH_BASE_COLOR, color);
        surface->setTexture(KE_CH_BUMP, texture(driver, "bump", SColor(255, 128, 128, 255)));
        surface->setTexture(KE_CH_SPECULARITY, texture(driver, "spec", SColor(255, 255, 255, 255)));
        surface->setTexture(KE_CH_TRANSPARENCY, texture(driver, "transp", SColor(255, 80, 80, 80)));
        surface->setFloat(KE_CH_TRANSPARENCY, 0.3f);
        surface->setTexture(KE_CH_REFLECTION_IMAGE,
                            texture(driver, "sky", SColor(255, 90, 140, 220)));
        surface->setInt(KE_CH_REFLECTION_OPTIONS, 2);
        surface->setFloat(KE_CH_REFLECTIVITY, 0.3f);
        auto ext = KeIrrPtr<CKeSceneNodeExt>::adopt(new CKeSceneNodeExt(s.forward));
        s.forward->addAnimator(ext.get());
        ext->setSurface(0, surface.get());
        auto renderer =
            KeIrrPtr<CKeRendererSimple>::adopt(new CKeRendererSimple(s.device.get(), nullptr));
        renderer->useSurfaceEffects(true);
        keApplySurfaceEffects(*ext, effects, renderer.get());
        s.ready = ext->getEffect(0) != nullptr;
        return s;
    }();
    return b;
}

void drawNode(benchmark::State& state, bool withSurface)
{
    SBench& b = bench();
    if (!b.ready)
    {
        state.SkipWithError("no OpenGL device or the forward effect did not build");
        return;
    }
    video::IVideoDriver* driver = b.device->getVideoDriver();
    scene::IMeshSceneNode* node = withSurface ? b.forward : b.builtIn;
    // The camera, lights and transforms as a frame sets them.
    driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    b.device->getSceneManager()->drawAll();
    scene::IMeshBuffer* buffer = node->getMesh()->getMeshBuffer(0);
    int draws = 0;
    for (auto _ : state)
    {
        // What a mesh node does for each of its buffers.
        driver->setTransform(video::ETS_WORLD, node->getAbsoluteTransformation());
        driver->setMaterial(node->getMaterial(0));
        driver->drawMeshBuffer(buffer);
        // Keep the driver's command queue short, as frames do.
        if (++draws % 256 == 0)
        {
            driver->endScene();
            driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
        }
    }
    driver->endScene();
}

void BM_DrawLightwaveSurface(benchmark::State& state)
{
    drawNode(state, true);
}
BENCHMARK(BM_DrawLightwaveSurface)->Unit(benchmark::kMicrosecond);

void BM_DrawIrrlichtMaterial(benchmark::State& state)
{
    drawNode(state, false);
}
BENCHMARK(BM_DrawIrrlichtMaterial)->Unit(benchmark::kMicrosecond);

} // namespace
