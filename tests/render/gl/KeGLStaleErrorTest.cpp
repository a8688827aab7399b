// An OpenGL error left by an unrelated call must not fail a later read-back
// that is itself valid: the read-backs judge themselves by glGetError.
#include "render/gl/KeGL.h"
#include "tests/render/gl/KeGLTestSupport.h"

namespace
{

using irr::video::SColor;

// What an earlier, unrelated caller may leave behind.
void leaveStaleGLError()
{
    glEnable(0xFFFF); // GL_INVALID_ENUM
}

class StaleGLErrors : public KeGLTest
{
};

TEST_F(StaleGLErrors, ReadingTheBackBufferIgnoresAnEarlierError)
{
    const SColor clear(255, 10, 200, 30);
    KeFrame out;
    driver->beginScene(true, true, clear);
    leaveStaleGLError();
    EXPECT_TRUE(ext->readPixels(out.pixels, out.size));
    driver->endScene();
    ASSERT_EQ(out.size, irr::core::dimension2du(kSize, kSize));
    EXPECT_EQ(out.at(kSize / 2, kSize / 2).color, clear.color);
}

TEST_F(StaleGLErrors, ReadingFloatTargetsIgnoresAnEarlierError)
{
    irr::video::ITexture* target =
        driver->addRenderTargetTexture({8, 8}, "stale-target", irr::video::ECF_A16B16G16R16F);
    ASSERT_NE(target, nullptr);
    std::vector<float> values;
    irr::core::dimension2du size;
    driver->beginScene(true, true, SColor(255, 0, 0, 0));
    ASSERT_TRUE(driver->setRenderTarget(target, true, true, SColor(255, 255, 0, 0)));
    leaveStaleGLError();
    EXPECT_TRUE(ext->readTargetFloats(0, values, size));
    driver->setRenderTarget(nullptr, false, false);
    driver->endScene();
    ASSERT_EQ(values.size(), 8u * 8u * 4u);
    EXPECT_FLOAT_EQ(values[0], 1.f);
    EXPECT_FLOAT_EQ(values[3], 1.f);
}

} // namespace
