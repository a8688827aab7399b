// The six faces of a cube around one point of the sample scene at 128x128
// each, drawn and copied into their atlas cells by the probe renderer,
// against six plain renders of the same views into six 128x128 targets. Each
// frame ends with its swap, so the GPU work is inside the timing. Run under
// a display (Xvfb).
#include "app/KeBootstrap.h"
#include "app/KeEngine.h"
#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "render/CKeManager.h"
#include "render/CKeRenderProbes.h"
#include "scene/KeSceneRegistry.h"

#include <array>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>

using namespace irr;

namespace
{
// Shared by the scratch target, the atlas cells and the plain targets, so both benchmarks draw
// faces of the same size.
constexpr u32 kSide = 128;
const core::vector3df kPoint(0, 1, 0);

// Draws one face into its atlas cell: the quad is moved to the cell, while uv still spans the
// whole face image. Face 2 covers x from 2/6 to 3/6, which is -1/3 to 0 in clip space; with one
// probe the cell takes the full height. max() keeps a ProbeCount of 0 from dividing by zero, and
// each int3 fills up the four-component slot begun by the int before it.
constexpr const char* kCopy = R"(// [KEST_BEGIN]
// title Copy into the atlas
// integer Probe : 0
// integer Face : 0
// integer ProbeCount : 1
// [KEST_END]
int Probe;
int3 ProbePad;
int Face;
int3 FacePad;
int ProbeCount;
sampler2D FaceImage : register(s0);
struct VsOut { float4 position : POSITION; float2 uv : TEXCOORD0; };
VsOut vs_main(float4 position : POSITION, float2 uv : TEXCOORD0)
{
    VsOut o;
    float x = (float(Face) + uv.x) / 6.0;
    float y = (float(Probe) + uv.y) / max(float(ProbeCount), 1.0);
    o.position = float4(x * 2.0 - 1.0, 1.0 - y * 2.0, 0.0, 1.0);
    o.uv = uv;
    return o;
}
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return tex2D(FaceImage, uv); }
)";

struct SBench
{
    video::IVideoDriver* driver = nullptr;
    scene::ISceneManager* smgr = nullptr;
    IKeVideoDriverExt* ext = nullptr;
    video::ITexture* scratch = nullptr;
    video::ITexture* atlas = nullptr;
    std::array<video::ITexture*, 6> faces{};
    KeIrrPtr<CKeRenderProbes> probes;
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
        // The scene is loaded by a bare file name, which is looked up from this directory, so the
        // change has to come before keLoadScene.
        engine.device->getFileSystem()->changeWorkingDirectoryTo(KEST_SOURCE_DIR "/examples/hello");
        if (keLoadScene(0, "hello.lws.ini", "hello", {}) != 0)
            return false;
        keShowScene(0);
        keAnimateScene(0, 500);
        const std::filesystem::path copy =
            std::filesystem::temp_directory_path() / "kest-probe-faces-copy.fx";
        // init() takes a path, so the shader goes to a temporary file. The unnamed stream is
        // destroyed at the semicolon, which flushes and closes the file before init() is given its
        // path.
        std::ofstream(copy) << kCopy;
        state.driver = engine.driver;
        state.smgr = engine.sceneManager;
        state.ext = engine.manager->getVideoDriverExt();
        CKeEffectManager* effects = engine.manager->getEffectManager();
        effects->techniqueLookup().registerTechnique("uv");
        state.probes = KeIrrPtr<CKeRenderProbes>::adopt(
            new CKeRenderProbes(engine.device.get(), state.ext, &effects->techniqueLookup()));
        if (!state.probes->init(effects, copy.c_str(), copy.c_str()))
            return false;
        state.scratch = state.driver->addRenderTargetTexture({kSide, kSide}, "BenchScratch");
        // One row of six cells, 768x128, to match one probe with six faces.
        state.atlas = state.driver->addRenderTargetTexture({6 * kSide, kSide}, "BenchAtlas");
        for (size_t i = 0; i < state.faces.size(); ++i)
        {
            const std::string name = "BenchFace" + std::to_string(i);
            state.faces[i] = state.driver->addRenderTargetTexture({kSide, kSide}, name.c_str());
            if (!state.faces[i])
                return false;
        }
        return state.scratch && state.atlas;
    }();
    return ready ? &state : nullptr;
}

void BM_ProbeCubeFaces(benchmark::State& state)
{
    SBench* b = bench();
    if (!b)
        return state.SkipWithError("no engine (is there a display?)");
    // Handed to the probe renderer, which passes in the target to fill. The clear happens here, so
    // nothing of an earlier face remains in it.
    const KeProbeSceneRender render = [b](video::ITexture* target)
    {
        b->ext->setRenderTarget(target, true, true, video::SColor(255, 0, 0, 0));
        b->smgr->drawAll();
        return true;
    };
    for (auto _ : state)
    {
        b->driver->beginScene(true, true, video::SColor(0));
        b->probes->renderProbes(b->atlas, b->scratch, {kPoint}, render, {});
        b->driver->endScene();
    }
}
BENCHMARK(BM_ProbeCubeFaces)->Unit(benchmark::kMicrosecond);

void BM_SixPlainRenders(benchmark::State& state)
{
    SBench* b = bench();
    if (!b)
        return state.SkipWithError("no engine (is there a display?)");
    // View direction and up vector per face. The two vertical views need an up vector along z,
    // since (0, 1, 0) would be parallel to the view and leave the roll undefined. The length of 10
    // just sets a point to aim at: from (0, 1, 0) the third entry looks at (0, 11, 0).
    const std::array<std::pair<core::vector3df, core::vector3df>, 6> faces = {{
        {{10, 0, 0}, {0, 1, 0}},
        {{-10, 0, 0}, {0, 1, 0}},
        {{0, 10, 0}, {0, 0, -1}},
        {{0, -10, 0}, {0, 0, 1}},
        {{0, 0, 10}, {0, 1, 0}},
        {{0, 0, -10}, {0, 1, 0}},
    }};
    // The probe benchmark draws the same scene, and this function may run several times, so the
    // camera's pose and lens are saved here and put back after the loop.
    scene::ICameraSceneNode* camera = b->smgr->getActiveCamera();
    const core::vector3df position = camera->getPosition();
    const core::vector3df target = camera->getTarget();
    const core::vector3df up = camera->getUpVector();
    const f32 fov = camera->getFOV();
    const f32 aspect = camera->getAspectRatio();
    for (auto _ : state)
    {
        b->driver->beginScene(true, true, video::SColor(0));
        // A square 90 degree view makes the six frusta meet edge to edge around the point.
        camera->setFOV(core::PI / 2);
        camera->setAspectRatio(1);
        camera->setPosition(kPoint);
        for (size_t face = 0; face < faces.size(); ++face)
        {
            const auto& [direction, faceUp] = faces[face];
            camera->setTarget(kPoint + direction);
            camera->setUpVector(faceUp);
            // setPosition() changes the relative transform; this brings the absolute one up to
            // date before the face is drawn.
            camera->updateAbsolutePosition();
            b->ext->setRenderTarget(b->faces[face], true, true, video::SColor(255, 0, 0, 0));
            b->smgr->drawAll();
        }
        b->ext->setRenderTarget(nullptr, false, false, video::SColor(0));
        b->driver->endScene();
    }
    camera->setPosition(position);
    camera->setTarget(target);
    camera->setUpVector(up);
    camera->setFOV(fov);
    camera->setAspectRatio(aspect);
}
BENCHMARK(BM_SixPlainRenders)->Unit(benchmark::kMicrosecond);
} // namespace
