// One cube map of the sample scene at 128x128 per face, rendered through the
// cube-map command (the current renderer straight into the faces of a cube
// the render services keep, which then trades images with the cube map),
// against six plain renders of the same views into six 128x128 targets.
// Each frame ends with its swap, so the GPU work is inside the timing. Run
// under a display (Xvfb).
#include "app/KeBootstrap.h"
#include "app/KeEngine.h"
#include "core/KeLog.h"
#include "render/CKeManager.h"
#include "render/KeRendering.h"
#include "scene/KeCubeMaps.h"
#include "scene/KeSceneRegistry.h"

#include <array>
#include <benchmark/benchmark.h>
#include <string>

using namespace irr;

namespace
{
constexpr u32 kSide = 128;
constexpr int kCubeMap = 1;
const core::vector3df kPoint(0, 1, 0);

struct SBench
{
    video::IVideoDriver* driver = nullptr;
    scene::ISceneManager* smgr = nullptr;
    IKeVideoDriverExt* ext = nullptr;
    std::array<video::ITexture*, 6> faces{};
};

SBench* bench()
{
    // One engine for the whole run; the benchmark process ends with it.
    static KeEngine theEngine;
    static SBench state;
    static const bool ready = []
    {
        keSetLogLevel(KE_LOG_WARN);
        SKeSettings request;
        request.width = 640;
        request.height = 360;
        request.vsync = false;
        request.antialias = 0;
        request.lightPrePass = 0;
        if (keCreateEngine(request) != 0)
            return false;
        KeEngineDevice& engine = *keEngineDevice();
        engine.device->getFileSystem()->changeWorkingDirectoryTo(KEST_SOURCE_DIR "/examples/hello");
        if (keLoadScene(0, "hello.lws.ini", "hello", {}) != 0)
            return false;
        keShowScene(0);
        keAnimateScene(0, 500);
        state.driver = engine.driver;
        state.smgr = engine.sceneManager;
        state.ext = engine.manager->getVideoDriverExt();
        if (keMakeCubeMap(kCubeMap, int(kSide), 0, 0) != 0)
            return false;
        for (size_t i = 0; i < state.faces.size(); ++i)
        {
            const std::string name = "BenchFace" + std::to_string(i);
            state.faces[i] = state.driver->addRenderTargetTexture({kSide, kSide}, name.c_str());
            if (!state.faces[i])
                return false;
        }
        return true;
    }();
    return ready ? &state : nullptr;
}

void BM_CubeMapRender(benchmark::State& state)
{
    SBench* b = bench();
    if (!b)
        return state.SkipWithError("no engine (is there a display?)");
    for (auto _ : state)
    {
        keBeginRendering();
        if (keRenderCubeMap(kCubeMap, kPoint.X, kPoint.Y, kPoint.Z, 1) != 0)
            return state.SkipWithError("the cube map did not render");
        keEndRendering();
    }
}
BENCHMARK(BM_CubeMapRender)->Unit(benchmark::kMicrosecond);

void BM_SixPlainRenders(benchmark::State& state)
{
    SBench* b = bench();
    if (!b)
        return state.SkipWithError("no engine (is there a display?)");
    const std::array<std::pair<core::vector3df, core::vector3df>, 6> faces = {{
        {{10, 0, 0}, {0, 1, 0}},
        {{-10, 0, 0}, {0, 1, 0}},
        {{0, 10, 0}, {0, 0, -1}},
        {{0, -10, 0}, {0, 0, 1}},
        {{0, 0, 10}, {0, 1, 0}},
        {{0, 0, -10}, {0, 1, 0}},
    }};
    scene::ICameraSceneNode* camera = b->smgr->getActiveCamera();
    const core::vector3df position = camera->getPosition();
    const core::vector3df target = camera->getTarget();
    const core::vector3df up = camera->getUpVector();
    const f32 fov = camera->getFOV();
    const f32 aspect = camera->getAspectRatio();
    for (auto _ : state)
    {
        keBeginRendering();
        camera->setFOV(core::PI / 2);
        camera->setAspectRatio(1);
        camera->setPosition(kPoint);
        for (size_t face = 0; face < faces.size(); ++face)
        {
            const auto& [direction, faceUp] = faces[face];
            camera->setTarget(kPoint + direction);
            camera->setUpVector(faceUp);
            camera->updateAbsolutePosition();
            b->ext->setRenderTarget(b->faces[face], true, true, video::SColor(255, 0, 0, 0));
            b->smgr->drawAll();
        }
        b->ext->setRenderTarget(nullptr, false, false, video::SColor(0));
        keEndRendering();
    }
    camera->setPosition(position);
    camera->setTarget(target);
    camera->setUpVector(up);
    camera->setFOV(fov);
    camera->setAspectRatio(aspect);
}
BENCHMARK(BM_SixPlainRenders)->Unit(benchmark::kMicrosecond);
} // namespace
