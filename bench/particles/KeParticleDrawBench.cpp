// One particle-node draw against Irrlicht drawing the same particles as
// points with drawVertexPrimitiveList, on OpenGL at 640 x 360. Each
// iteration is a whole frame read back (so the GPU work is inside the
// timing); an empty frame gives the floor both share. Needs a display:
//
//   xvfb-run -a -s '-screen 0 1280x720x24' build/release/bench/particles/kest_particles_draw_bench
#include "particles/CKeParticleSystemSceneNode.h"
#include "render/gl/CKeGLVideoDriverExt.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace irr;

namespace
{
// Fits the emitter's 131072 slots but exceeds the 65536 sprites a node draws, so the node case
// runs at its limit while the points case draws the full count.
constexpr u32 kParticles = 100000;

// Builds the particles once, so later frames redraw a still set. When no device can be created the
// constructor returns early with the other pointers null, so each benchmark must test device
// before calling frame().
struct Scene
{
    Scene()
    {
        SIrrlichtCreationParameters params;
        params.DriverType = video::EDT_OPENGL;
        params.WindowSize = {640, 360};
        params.LoggingLevel = ELL_NONE;
        device = KeIrrPtr<IrrlichtDevice>::adopt(createDeviceEx(params));
        if (!device)
            return;
        driver = device->getVideoDriver();
        ext = KeIrrPtr<CKeGLVideoDriverExt>::adopt(new CKeGLVideoDriverExt(device.get()));
        scene::ISceneManager* smgr = device->getSceneManager();
        camera = smgr->addCameraSceneNode(nullptr, {0, 0, -30}, {0, 0, 0});
        KeIrrPtr<CKeFxEmitter> emitter =
            KeIrrPtr<CKeFxEmitter>::adopt(CKeFxEmitter::create(false, 131072, nullptr));
        emitter->setGeneratorSize(30, 16, 10);
        emitter->setLifeTime(1.0e5f, 0.f);
        node =
            new CKeParticleSystemSceneNode(smgr->getRootSceneNode(), smgr, -1, emitter, ext.get());
        // The parent scene node holds its own reference from construction, so this gives up only
        // the one from new; the raw pointer stays usable while the node remains in the scene
        // graph.
        node->drop();
        node->setSpriteSize(0.1f);
        node->OnAnimate(0);
        // The step to time 0 comes first to set the clock. At 100000 * 1000 births a second, the 1
        // ms step to time 1 then emits 100,000 particles, and zeroing the rate stops further
        // births.
        emitter->setBirthRate(float(kParticles) * 1000.f);
        node->OnAnimate(1);
        emitter->setBirthRate(0.f);
        // The same particles as points, white.
        std::vector<float> records(size_t(kParticles) * KE_PARTICLE_RECORD_FLOATS);
        emitter->copyParticles(records.data(), kParticles);
        for (u32 i = 0; i < kParticles; ++i)
        {
            // The first three floats of a record are the position; the rest is skipped.
            const float* r = &records[size_t(i) * KE_PARTICLE_RECORD_FLOATS];
            points.push_back(video::S3DVertex(r[0], r[1], r[2], 0, 0, -1,
                                              video::SColor(255, 255, 255, 255), 0, 0));
        }
        // With lighting off, the white vertex colours show without any light in the scene.
        pointMaterial.Lighting = false;
    }

    // The draw callback bypasses the scene manager's drawAll(), so the camera is updated and
    // rendered by hand first to set the view and projection.
    template <class Draw> void frame(Draw&& draw)
    {
        driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
        camera->OnAnimate(1);
        camera->render();
        draw();
        driver->endScene();
        core::dimension2du size;
        ext->readPixels(pixels, size);
    }

    KeIrrPtr<IrrlichtDevice> device;
    video::IVideoDriver* driver = nullptr;
    KeIrrPtr<CKeGLVideoDriverExt> ext;
    scene::ICameraSceneNode* camera = nullptr;
    CKeParticleSystemSceneNode* node = nullptr;
    std::vector<video::S3DVertex> points;
    video::SMaterial pointMaterial;
    std::vector<video::SColor> pixels;
};

Scene& scene()
{
    // Shared by the three benchmarks and never deleted, so no device teardown runs at exit.
    static Scene* s = new Scene;
    return *s;
}

void BM_EmptyFrame(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.device)
        return state.SkipWithError("no OpenGL device");
    for (auto _ : state)
        s.frame([] {});
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

// The node draws at most 65536 sprites, the oldest: that is what one draw
// shows of the 100,000.
void BM_ParticleNodeDraw(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.device)
        return state.SkipWithError("no OpenGL device");
    for (auto _ : state)
        s.frame([&] { s.node->render(); });
    // Counts the sprites drawn, not the 100,000 alive, so compare items per second with the points
    // case rather than frame times.
    state.SetItemsProcessed(int64_t(state.iterations()) * KE_PARTICLE_DRAW_LIMIT);
    state.counters["draw_calls"] = s.node->getLastDrawCalls();
}
BENCHMARK(BM_ParticleNodeDraw)->Unit(benchmark::kMillisecond);

void BM_BaselineIrrlichtPoints(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.device)
        return state.SkipWithError("no OpenGL device");
    for (auto _ : state)
        s.frame(
            [&]
            {
                // The points already hold world positions, and an earlier draw may have left
                // another world matrix set.
                s.driver->setTransform(video::ETS_WORLD, core::IdentityMatrix);
                s.driver->setMaterial(s.pointMaterial);
                // Each point is one vertex and needs no index list, so both counts are kParticles.
                s.driver->drawVertexPrimitiveList(s.points.data(), kParticles, nullptr, kParticles,
                                                  video::EVT_STANDARD, scene::EPT_POINTS,
                                                  video::EIT_32BIT);
            });
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_BaselineIrrlichtPoints)->Unit(benchmark::kMillisecond);
} // namespace
