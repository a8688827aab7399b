// Morphological antialiasing on GL (Xvfb + Mesa) on synthetic images of a
// black area under a white one: staircase edges are softened next to the
// edge and nowhere else, by the area under the revectorised outline; a
// straight edge along the pixel grid is left as it is; a linear source is
// judged in display colour; the stencil that restricts the weight pass is
// cleared where there is one.
#include "effects/CKeEffectManager.h"
#include "core/KeTextureFlagGuard.h"
#include "render/CKePostSMAA.h"
#include "tests/render/gl/KeGLTestSupport.h"

#include <cmath>
#include <functional>

namespace
{

using irr::video::ITexture;
using irr::video::SColor;

constexpr irr::u32 kSide = 64;

std::string engineFile(const char* folder, const char* name)
{
    return std::string(KEST_SOURCE_DIR) + "/data/" + folder + "/" + name;
}

// Whether pixel (x, y) is white: below the line y = x * rise / run + offset
// is black.
using KeShape = std::function<bool(int x, int y)>;

class PostSMAA : public KeGLTest
{
protected:
    void SetUp() override
    {
        KeGLTest::SetUp();
        if (HasFatalFailure())
            return;
        smaa = KeIrrPtr<CKePostSMAA>::adopt(new CKePostSMAA());
        ASSERT_TRUE(smaa->init(driver, manager->getEffectManager(),
                               engineFile("shaders", "SMAA-1-LumaEdgeDetection.fx").c_str(),
                               engineFile("shaders", "SMAA-2-BlendingWeightCalculation.fx").c_str(),
                               engineFile("shaders", "SMAA-3-NeighborhoodBlending.fx").c_str(),
                               engineFile("shaders", "Gamma.hlsl").c_str(),
                               engineFile("textures", "AreaTexDX9.png").c_str(),
                               engineFile("textures", "SearchTex.png").c_str()));
        const KeTextureFlagGuard noMipMaps(driver, irr::video::ETCF_CREATE_MIP_MAPS, false);
        destination = driver->addRenderTargetTexture({kSide, kSide}, "SmaaDestination",
                                                     irr::video::ECF_A8R8G8B8);
        work = driver->addRenderTargetTexture({kSide, kSide}, "SmaaWork", irr::video::ECF_A8R8G8B8);
        ASSERT_TRUE(destination && work);
    }

    void TearDown() override
    {
        smaa = KeIrrPtr<CKePostSMAA>();
        KeGLTest::TearDown();
    }

    ITexture* image(const char* name, const KeShape& white, int level = 255)
    {
        auto picture = KeIrrPtr<irr::video::IImage>::adopt(
            driver->createImage(irr::video::ECF_A8R8G8B8, {kSide, kSide}));
        for (irr::u32 y = 0; y < kSide; ++y)
            for (irr::u32 x = 0; x < kSide; ++x)
                picture->setPixel(x, y,
                                  white(int(x), int(y)) ? SColor(255, level, level, level)
                                                        : SColor(255, 0, 0, 0));
        const KeTextureFlagGuard noMipMaps(driver, irr::video::ETCF_CREATE_MIP_MAPS, false);
        return driver->addTexture(name, picture.get());
    }

    KeFrame antialias(ITexture* source, bool convertSource = false)
    {
        KeFrame out;
        driver->beginScene(false, false);
        EXPECT_EQ(smaa->render(driver, ext, destination, source, work, convertSource, false),
                  destination);
        ext->setRenderTarget(destination, false, false, SColor(0));
        EXPECT_TRUE(ext->readPixels(out.pixels, out.size));
        ext->setRenderTarget(nullptr, false, false, SColor(0));
        driver->endScene();
        return out;
    }

    KeIrrPtr<CKePostSMAA> smaa;
    ITexture* destination = nullptr;
    ITexture* work = nullptr;
};

// The distance in pixels from (x, y) to the nearest pixel of the other colour.
int distanceToEdge(const KeShape& white, int x, int y)
{
    const bool own = white(x, y);
    for (int d = 1; d < 4; ++d)
        for (int dy = -d; dy <= d; ++dy)
            for (int dx = -d; dx <= d; ++dx)
            {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < int(kSide) && ny < int(kSide) &&
                    white(nx, ny) != own)
                    return d;
            }
    return 4;
}

struct SEdgeCase
{
    const char* name;
    KeShape white;
    int minimumSoftened; // pixels with a value between black and white
};

// Staircases of 45 degrees (steps of one pixel) and of one in three (steps
// of three) between white above and black below; the run ends at the
// image border, where the clamped reads see no edge.
const SEdgeCase kStaircases[] = {
    {"diagonal", [](int x, int y) { return y < x; }, 40},
    {"oneInThree", [](int x, int y) { return y < 10 + x / 3; }, 40},
};

TEST_F(PostSMAA, SoftensStaircasesNextToTheEdgeOnly)
{
    int index = 0;
    for (const SEdgeCase& c : kStaircases)
    {
        ITexture* source = image(("staircase" + std::to_string(index++)).c_str(), c.white);
        const KeFrame frame = antialias(source);
        ASSERT_EQ(frame.size, irr::core::dimension2du(kSide, kSide)) << c.name;
        int softened = 0;
        for (int y = 0; y < int(kSide); ++y)
            for (int x = 0; x < int(kSide); ++x)
            {
                const int value = frame.at(x, y).getGreen();
                const int want = c.white(x, y) ? 255 : 0;
                // A blend only mixes direct neighbours, so pixels two away
                // from the other colour keep their own.
                if (distanceToEdge(c.white, x, y) >= 2)
                {
                    ASSERT_EQ(value, want) << c.name << " at " << x << "," << y;
                    continue;
                }
                if (value > 8 && value < 247)
                    ++softened;
                // Never more than half way to the other colour.
                EXPECT_LE(std::abs(value - want), 128) << c.name << " at " << x << "," << y;
            }
        EXPECT_GE(softened, c.minimumSoftened) << c.name;
    }
}

// Steps of three pixels: the outline runs from half a pixel up at a run's
// left end to half a pixel down at its right end, crossing the edge in the
// middle. Under it the last black pixel of each run is covered by white for
// 1/3 of its area, the first white pixel above a run by black for 1/3, the
// middle ones for 1/24 (1/2 x 1/2 x 1/6 on each side of the crossing).
TEST_F(PostSMAA, StepsOfThreeBlendByTheAreaUnderTheOutline)
{
    const KeShape white = [](int x, int y) { return y < 10 + x / 3; };
    const KeFrame frame = antialias(image("threes", white));
    for (int k = 2; k < 18; ++k)
    {
        const int row = 10 + k; // the first black row under run k
        EXPECT_NEAR(frame.at(3 * k + 2, row).getGreen(), 255 / 3, 4) << "run " << k;
        EXPECT_NEAR(frame.at(3 * k, row - 1).getGreen(), 255 - 255 / 3, 4) << "run " << k;
        EXPECT_NEAR(frame.at(3 * k + 1, row).getGreen(), 255 / 24, 4) << "run " << k;
        EXPECT_NEAR(frame.at(3 * k + 1, row - 1).getGreen(), 255 - 255 / 24, 4) << "run " << k;
    }
}

// A horizontal edge and a vertical one along the pixel grid have no steps to
// smooth: the outline is the edge itself and nothing blends.
TEST_F(PostSMAA, LeavesStraightGridEdgesAndFlatAreasAlone)
{
    const KeShape shapes[] = {[](int, int y) { return y < 20; }, [](int x, int) { return x < 33; },
                              [](int, int) { return true; }};
    int index = 0;
    for (const KeShape& white : shapes)
    {
        ITexture* source = image(("straight" + std::to_string(index)).c_str(), white);
        const KeFrame frame = antialias(source);
        for (int y = 0; y < int(kSide); ++y)
            for (int x = 0; x < int(kSide); ++x)
                ASSERT_EQ(frame.at(x, y).getGreen(), white(x, y) ? 255 : 0)
                    << "shape " << index << " at " << x << "," << y;
        ++index;
    }
}

// A linear source is judged after its conversion to display colour: a step
// from 0 to 13/255 is below the edge threshold of 0.1 as it is, but 0.26
// once raised to 1 / 2.2. The blend itself mixes the source's own colours.
TEST_F(PostSMAA, ConvertedSourceShowsEdgesItsLinearValuesHide)
{
    const KeShape white = [](int x, int y) { return y < x; };
    ITexture* source = image("dim", white, 13);
    for (const bool convert : {false, true})
    {
        const KeFrame frame = antialias(source, convert);
        int softened = 0;
        for (int y = 0; y < int(kSide); ++y)
            for (int x = 0; x < int(kSide); ++x)
            {
                const int value = frame.at(x, y).getGreen();
                ASSERT_LE(value, 13);
                if (value > 0 && value < 13)
                    ++softened;
            }
        if (convert)
            EXPECT_GE(softened, 40);
        else
            EXPECT_EQ(softened, 0);
    }
}

// The weight pass is limited to the pixels the edge pass marked in the
// stencil, cleared before the edges are drawn. The back buffer has one;
// Irrlicht's GL texture targets carry depth only, where the stencil test
// passes everywhere and the weight shader's own edge test decides.
TEST_F(PostSMAA, StencilClearsWhereThereIsOne)
{
    driver->beginScene(false, false);
    ext->setRenderTarget(nullptr, false, false, SColor(0));
    EXPECT_TRUE(ext->clearStencil());
    ext->setRenderTarget(destination, false, false, SColor(0));
    EXPECT_FALSE(ext->clearStencil());
    ext->setRenderTarget(nullptr, false, false, SColor(0));
    driver->endScene();
}

} // namespace
