/*
 * Answers size semantics from a fixed table, each entry naming its source size and how to scale
 * it. getBindFunction stores the entry's index in bindData[0], and send() looks it up again with
 * the sizes the driver reports at that moment. value() takes the same path with sizes given by the
 * caller, so both yield equal results.
 */
#include "render/CKeEffectBindScreen.h"

#include <array>

using namespace irr;

namespace
{

// value = (1 / a) / (size / b); a size entry sends the size itself.
struct SEntry
{
    std::string_view semantic;
    bool screen;
    bool size;
    float a;
    float b;
};

// a splits the pixel and b shrinks the screen, so the half and quarter entries describe pixels of
// a target that much smaller than the screen.
constexpr std::array<SEntry, 10> kEntries = {{
    {"TargetSize", false, true, 1, 1},
    {"PixelSize", false, false, 1, 1},
    {"HalfPixelSize", false, false, 2, 1},
    {"ScreenSize", true, true, 1, 1},
    {"ScreenPixelSize", true, false, 1, 1},
    {"ScreenHalfPixelSize", true, false, 2, 1},
    {"HalfScreenPixelSize", true, false, 1, 2},
    {"HalfScreenHalfPixelSize", true, false, 2, 2},
    {"QuarterScreenPixelSize", true, false, 1, 4},
    {"QuarterScreenHalfPixelSize", true, false, 2, 4},
}};

int findEntry(std::string_view semantic)
{
    // The whole name must match, so "PixelSize" is not mistaken for "ScreenPixelSize".
    for (size_t i = 0; i < kEntries.size(); ++i)
        if (kEntries[i].semantic == semantic)
            return int(i);
    return -1;
}

// A size of 0 (a target not made yet) gives 0 rather than an infinity.
float perPixel(const SEntry& entry, u32 size)
{
    if (entry.size)
        return float(size);
    // With a = 2, b = 4 and a width of 1920 this is 0.5 / 480, half a pixel of a 480 wide target.
    return size == 0 ? 0.0f : (1.0f / entry.a) / (float(size) / entry.b);
}

void compute(const SEntry& entry, core::dimension2du target, core::dimension2du screen,
             float out[2])
{
    const core::dimension2du size = entry.screen ? screen : target;
    out[0] = perPixel(entry, size.Width);
    out[1] = perPixel(entry, size.Height);
}

void send(IKeEffectBind&, video::IMaterialRendererServices* services,
          const SKeFxConstBind& constant, const int* bindData)
{
    video::IVideoDriver* driver = services->getVideoDriver();
    float values[16] = {0, 0, 0, 0};
    // Width and height are written over the first two zeros, and only those two are sent.
    compute(kEntries[size_t(bindData[0])], driver->getCurrentRenderTargetSize(),
            driver->getScreenSize(), values);
    keFxSetFloats(services, constant, values, 2);
}

} // namespace

KeFxBindFunction CKeEffectBindScreen::getBindFunction(const SKeFxConstBind& constant,
                                                      int bindData[2])
{
    const int entry = findEntry(constant.semantic);
    if (entry < 0)
        return nullptr;
    bindData[0] = entry;
    return &send;
}

bool CKeEffectBindScreen::value(std::string_view semantic, core::dimension2du target,
                                core::dimension2du screen, float out[2])
{
    const int entry = findEntry(semantic);
    if (entry < 0)
        return false;
    compute(kEntries[size_t(entry)], target, screen, out);
    return true;
}
