// A full frame of 2D draws: 960 boxes and 64 formatted texts queued on
// the overlay's draw list and played back, against Irrlicht's own
// draw2DRectangle and font calls for the same items. Each iteration is a
// whole frame (begin, draws, end). Run under a display (Xvfb) for the OpenGL
// driver; KEST_BENCH_DRIVER=null measures the same on the null driver, where
// only the engine's own work is left.
#include "app/KeEngine.h"
#include "core/KeLog.h"
#include "overlay/KeDrawList2D.h"
#include "overlay/KeOverlay.h"
#include "render/KeRendering.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace irr;

namespace
{
// A full list: 64 texts and as many boxes as still fit beside them (960;
// a thousand boxes and 64 texts would pass the 1024 commands of a frame).
constexpr int kTexts = int(KE_2D_MAX_TEXTS);
constexpr int kBoxes = int(KE_2D_MAX_COMMANDS) - kTexts;

bool engine()
{
    // One engine for the whole run; the benchmark process ends with it.
    static KeEngine theEngine;
    static const bool ready = []
    {
        keSetLogLevel(KE_LOG_WARN);
        SKeSettings request;
        request.width = 640;
        request.height = 480;
        request.vsync = false;
        request.antialias = 0;
        request.lightPrePass = 0;
        const char* driver = std::getenv("KEST_BENCH_DRIVER");
        request.driver =
            driver && std::strcmp(driver, "null") == 0 ? EKeDriver::Null : EKeDriver::OpenGL;
        return theEngine.start(request);
    }();
    return ready;
}

// The same items for both: a grid of 8 x 8 boxes in changing colours, a
// column of texts that change every frame.
core::rect<s32> box(int i)
{
    const s32 x = (i % 50) * 12 + 10;
    const s32 y = (i / 50) * 12 + 100;
    return core::rect<s32>(x, y, x + 8, y + 8);
}

u32 colour(int i)
{
    return 0x00204080u + static_cast<u32>(i) * 0x010305u;
}

// The application's frame bracket for both, as the overlay plays back only
// inside an open frame.
void frameBegin()
{
    keBeginRendering();
}

void frameEnd()
{
    keEndRendering();
}

void BM_OverlayDrawList(benchmark::State& state)
{
    if (!engine())
        return state.SkipWithError("no engine (is there a display?)");
    int frame = 0;
    for (auto _ : state)
    {
        frameBegin();
        keInkAlpha(255);
        for (int i = 0; i < kBoxes; ++i)
        {
            const core::rect<s32> r = box(i);
            keInk(colour(i));
            keBox(float(r.UpperLeftCorner.X), float(r.UpperLeftCorner.Y),
                  float(r.LowerRightCorner.X), float(r.LowerRightCorner.Y));
        }
        for (int i = 0; i < kTexts; ++i)
            keText(float(10 + (i % 4) * 150), float((i / 4) * 6), "Frame=%4.2f n=%d", frame * 0.5,
                   i);
        keFlushOverlay();
        frameEnd();
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * (kBoxes + kTexts));
}
BENCHMARK(BM_OverlayDrawList)->Unit(benchmark::kMicrosecond);

void BM_IrrlichtDraw2D(benchmark::State& state)
{
    if (!engine())
        return state.SkipWithError("no engine (is there a display?)");
    video::IVideoDriver* driver = keEngineDevice()->driver;
    gui::IGUIFont* font = keEngineDevice()->gui->getBuiltInFont();
    int frame = 0;
    for (auto _ : state)
    {
        frameBegin();
        for (int i = 0; i < kBoxes; ++i)
            driver->draw2DRectangle(video::SColor(0xFF000000u | colour(i)), box(i));
        for (int i = 0; i < kTexts; ++i)
        {
            char text[512];
            std::snprintf(text, sizeof text, "Frame=%4.2f n=%d", frame * 0.5, i);
            const s32 x = 10 + (i % 4) * 150;
            const s32 y = (i / 4) * 6;
            font->draw(core::stringw(text), core::rect<s32>(x, y, x, y),
                       video::SColor(255, 255, 255, 255));
        }
        frameEnd();
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * (kBoxes + kTexts));
}
BENCHMARK(BM_IrrlichtDraw2D)->Unit(benchmark::kMicrosecond);

} // namespace
