// The engine's default sprite file and the image the engine makes in code
// when the file is absent are the same picture.
#include "core/KeIrrPtr.h"
#include "particles/CKeParticleSystemSceneNode.h"

#include <cstdlib>
#include <gtest/gtest.h>

TEST(DefaultParticleImage, FileMatchesTheImageMadeInCode)
{
    KeIrrPtr<irr::IrrlichtDevice> device =
        KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDevice(irr::video::EDT_NULL));
    ASSERT_TRUE(device);
    KeIrrPtr<irr::video::IImage> image =
        KeIrrPtr<irr::video::IImage>::adopt(device->getVideoDriver()->createImageFromFile(
            KEST_SOURCE_DIR "/data/textures/KeDefaultParticle.png"));
    ASSERT_TRUE(image);
    const int side = int(image->getDimension().Width);
    ASSERT_EQ(side, 64);
    const std::vector<uint32_t> made = keDefaultParticlePixels(side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const irr::video::SColor file = image->getPixel(irr::u32(x), irr::u32(y));
            const irr::video::SColor code(made[size_t(y * side + x)]);
            ASSERT_EQ(file.getRed(), 255u);
            ASSERT_LE(std::abs(int(file.getAlpha()) - int(code.getAlpha())), 1) << x << "," << y;
        }
    // A soft spot: opaque in the middle, clear at the corners.
    EXPECT_GT(image->getPixel(32, 32).getAlpha(), 250u);
    EXPECT_EQ(image->getPixel(0, 0).getAlpha(), 0u);
}
