/*
 * Creates cube, volume, flat and render-target textures, fills them through locks, images, clears,
 * draws or copies, and checks the stored result. Some tests bind a texture to a stage and let a
 * shader turn a lookup into the centre pixel of a frame; others lock the texels or read a float
 * target back. The fixture's constants object carries values from the test to the shader and is
 * read during the draw, so values must be stored before it. Targets are read while they are still
 * bound and the scene is open. Expected colours are compared exactly, which the chosen values
 * allow.
 */
#include "tests/render/gl/KeGLTestSupport.h"

#include <cstring>

namespace
{

using irr::video::SColor;

// Indexed by face number, and the first four double as volume slices. They all differ, so a
// swapped face shows, and channels of 0 or 255 come through 8-bit storage unchanged.
const SColor kFaceColors[6] = {SColor(255, 255, 0, 0),   SColor(255, 0, 255, 0),
                               SColor(255, 0, 0, 255),   SColor(255, 255, 255, 0),
                               SColor(255, 0, 255, 255), SColor(255, 255, 0, 255)};

class Textures : public KeGLTest
{
protected:
    void SetUp() override
    {
        KeGLTest::SetUp();
        // The base class's ASSERT returns from its own SetUp only; without this check the code
        // here would run on after a failure.
        if (HasFatalFailure())
            return;
        // The quads are already in clip space, so the vertex shader is sent no matrix.
        constants->setWorldViewProj = false;
    }

    // Compiles the shaders on each call, so tests build the material once and reuse it for several
    // samples.
    irr::video::SMaterial shaded(const char* pixelEntry)
    {
        irr::video::SMaterial m;
        m.MaterialType = static_cast<irr::video::E_MATERIAL_TYPE>(
            material("Textures.hlsl", "vs_main", pixelEntry, constants.get()));
        return m;
    }

    // Fills the frame with one lookup and returns the pixel at (64, 64). The texture must already
    // be bound to the stage the shader reads. The constant is named Direction, but the volume test
    // passes a texture coordinate through it.
    SColor sample(const irr::video::SMaterial& m, irr::core::vector3df direction)
    {
        constants->pixelFloats["Direction"] = {direction.X, direction.Y, direction.Z};
        return frame(SColor(255, 0, 0, 0), [&] { drawQuad(m, -1, -1, 1, 1); })
            .at(kSize / 2, kSize / 2);
    }

    // Makes a 4 x 4 cube whose face i is filled with kFaceColors[i]. It returns null on failure,
    // after recording it with EXPECT, because ASSERT cannot be used in a function that returns a
    // value.
    irr::video::ITexture* cube(const char* name)
    {
        irr::video::ITexture* texture =
            ext->addTexture(name, EKeTextureKind::Cube, {4, 4}, 1, irr::video::ECF_A8R8G8B8, 1);
        if (!texture)
            return nullptr;
        for (int face = 0; face < 6; ++face)
        {
            SKeLockedRect rect;
            SKeTextureLock* lock =
                ext->lockTextureCube(texture, EKeLockMode::ReadWrite, 0, face, rect);
            EXPECT_NE(lock, nullptr);
            if (!lock)
                return nullptr;
            EXPECT_EQ(rect.width, 4u);
            // Four texels of four bytes each, without padding.
            EXPECT_EQ(rect.pitch, 16u);
            for (irr::u32 y = 0; y < rect.height; ++y)
                for (irr::u32 x = 0; x < rect.width; ++x)
                    std::memcpy(static_cast<uint8_t*>(rect.bits) + y * rect.pitch + x * 4,
                                &kFaceColors[face].color, 4);
            EXPECT_TRUE(ext->unlockTexture(lock));
        }
        return texture;
    }

    // Created with the fixture object, so it exists before SetUp changes its flag.
    KeIrrPtr<KeTestConstants> constants = KeIrrPtr<KeTestConstants>::adopt(new KeTestConstants);
};

// Face order and orientation as Direct3D numbers them: +X -X +Y -Y +Z -Z.
TEST_F(Textures, CubeWrittenThroughLocksIsSampledByDirection)
{
    irr::video::ITexture* texture = cube("cube");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(ext->getTextureKind(texture), EKeTextureKind::Cube);
    EXPECT_EQ(ext->findTexture("cube"), texture);
    ASSERT_TRUE(ext->setTexture(2, texture));
    const irr::video::SMaterial m = shaded("ps_cube");
    // Listed in face order, so the loop index is both the direction and the expected colour.
    const irr::core::vector3df directions[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                                {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(sample(m, directions[face]), kFaceColors[face]) << "face " << face;
    // Unbound before removal, so that stage 2 does not keep referring to a removed texture. The
    // name must be free again afterwards.
    ext->setTexture(2, nullptr);
    EXPECT_TRUE(ext->removeTexture(texture));
    EXPECT_EQ(ext->findTexture("cube"), nullptr);
}

TEST_F(Textures, VolumeSlicesAreSampledByDepth)
{
    std::vector<irr::video::IImage*> slices;
    for (const SColor& color : {kFaceColors[0], kFaceColors[1], kFaceColors[2], kFaceColors[3]})
    {
        slices.push_back(driver->createImage(irr::video::ECF_A8R8G8B8, {2, 2}));
        slices.back()->fill(color);
    }
    irr::video::ITexture* texture =
        ext->addTextureFromImages("volume", EKeTextureKind::Volume, slices);
    // createImage gives the caller a reference. It is released before the assertion below, so a
    // failure there leaks nothing.
    for (auto* slice : slices)
        slice->drop();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(ext->getTextureKind(texture), EKeTextureKind::Volume);
    ASSERT_TRUE(ext->setTexture(5, texture));
    const irr::video::SMaterial m = shaded("ps_volume");
    for (int slice = 0; slice < 4; ++slice)
        EXPECT_EQ(sample(m, {0.5f, 0.5f, (slice + 0.5f) / 4.f}), kFaceColors[slice])
            << "slice " << slice;
    ext->setTexture(5, nullptr);
}

TEST_F(Textures, LockOfTheWrongKindFailsWithItsMessage)
{
    // Must exist before the refused locks, whose messages it collects.
    KeLogCapture log;
    irr::video::ITexture* cubeTexture = cube("cube-kind");
    ASSERT_NE(cubeTexture, nullptr);
    irr::video::IImage* image = driver->createImage(irr::video::ECF_A8R8G8B8, {4, 4});
    irr::video::ITexture* flat = driver->addTexture("flat-kind", image);
    image->drop();
    SKeLockedRect rect;
    EXPECT_EQ(ext->lockTexture2D(cubeTexture, EKeLockMode::ReadOnly, 0, rect), nullptr);
    EXPECT_TRUE(log.contains("CKeGLVideoDriverExt::lockTexture only texture 2D supported"));
    EXPECT_EQ(ext->lockTextureCube(flat, EKeLockMode::ReadOnly, 0, 0, rect), nullptr);
    EXPECT_TRUE(log.contains("CKeGLVideoDriverExt::lockTexture only texture Cube supported"));
    // The cube has one level, so level 3 does not exist although the kind is right.
    EXPECT_EQ(ext->lockTextureCube(cubeTexture, EKeLockMode::ReadOnly, 3, 0, rect), nullptr);
    EXPECT_TRUE(log.contains("CKeGLVideoDriverExt::lockTexture Could not get surface level"));
    // Nothing stayed locked: both lock again.
    SKeTextureLock* a = ext->lockTextureCube(cubeTexture, EKeLockMode::ReadOnly, 0, 1, rect);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(*static_cast<irr::u32*>(rect.bits), kFaceColors[1].color);
    EXPECT_TRUE(ext->unlockTexture(a));
    // The first unlock uses up the handle; a second one has to be refused.
    EXPECT_FALSE(ext->unlockTexture(a));
    SKeTextureLock* b = ext->lockTexture2D(flat, EKeLockMode::ReadWrite, 0, rect);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(rect.width, 4u);
    EXPECT_EQ(rect.pitch, 16u);
    EXPECT_TRUE(ext->unlockTexture(b));
    EXPECT_EQ(ext->getMipLevelCount(cubeTexture), 1);
}

// Draws once into two targets of equal size but different float formats and reads both back.
TEST_F(Textures, MultipleFloatTargetsReadBackWhatWasWritten)
{
    irr::video::ITexture* half =
        driver->addRenderTargetTexture({16, 16}, "mrt-half", irr::video::ECF_A16B16G16R16F);
    irr::video::ITexture* single =
        driver->addRenderTargetTexture({16, 16}, "mrt-single", irr::video::ECF_R32F);
    ASSERT_NE(half, nullptr);
    ASSERT_NE(single, nullptr);
    irr::core::array<irr::video::IRenderTarget> targets;
    targets.push_back(irr::video::IRenderTarget(half));
    targets.push_back(irr::video::IRenderTarget(single));
    // Exact in half precision, and partly negative or above 1, so clamping to the 0 to 1 range
    // would show.
    constants->pixelFloats["Values0"] = {0.25f, -1.5f, 3.f, 100.f};
    // Needs the full 32 bits: halves between 1024 and 2048 are 1 apart, so a detour through half
    // precision would give 1235.
    constants->pixelFloats["Values1"] = {1234.5678f, 0.f, 0.f, 1.f};
    const irr::video::SMaterial m = shaded("ps_targets");

    std::vector<float> first, second;
    irr::core::dimension2du size;
    driver->beginScene(true, true, SColor(255, 0, 0, 0));
    ASSERT_TRUE(driver->setRenderTarget(targets, true, true, SColor(0, 0, 0, 0)));
    drawQuad(m, -1, -1, 1, 1);
    // Read while both targets are bound; the index picks the attachment.
    EXPECT_TRUE(ext->readTargetFloats(0, first, size));
    EXPECT_TRUE(ext->readTargetFloats(1, second, size));
    driver->setRenderTarget(nullptr, false, false);
    driver->endScene();

    ASSERT_EQ(size, irr::core::dimension2du(16, 16));
    // Row 8, column 8 is texel 136, and with four floats per texel it starts at 544. The
    // one-channel target is indexed with the same step of four.
    const size_t centre = (8 * 16 + 8) * 4;
    EXPECT_FLOAT_EQ(first[centre + 0], 0.25f);
    EXPECT_FLOAT_EQ(first[centre + 1], -1.5f);
    EXPECT_FLOAT_EQ(first[centre + 2], 3.f);
    EXPECT_FLOAT_EQ(first[centre + 3], 100.f);
    EXPECT_FLOAT_EQ(second[centre], 1234.5678f);
}

// A Radiance picture loaded through the driver becomes a half-float engine
// texture whose values above 1 survive into a float target.
TEST_F(Textures, HdrPictureSamplesAboveOneIntoAFloatTarget)
{
    // A picture 2 wide and 1 high with plain four-byte pixels; Radiance run-length coding applies
    // to rows of at least 8 pixels.
    std::string file = "#?RADIANCE\n\n-Y 1 +X 2\n";
    for (int i = 0; i < 2; ++i)
        file +=
            std::string("\x80\x40\x20\x83", 4); // (4, 2, 1): 128, 64, 32 scaled by 2^(131 - 136)
    // The reader works on file's own buffer, and false tells it not to free that buffer, so file
    // must outlive read. The .hdr ending lets the driver choose a loader.
    irr::io::IReadFile* read = device->getFileSystem()->createMemoryReadFile(
        file.data(), static_cast<irr::s32>(file.size()), "bright.hdr", false);
    const auto image = KeIrrPtr<irr::video::IImage>::adopt(driver->createImageFromFile(read));
    read->drop();
    ASSERT_TRUE(image);
    irr::video::IImage* images[] = {image.get()};
    irr::video::ITexture* texture =
        ext->addTextureFromImages("bright", EKeTextureKind::Texture2D, images);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(ext->setTexture(4, texture));
    irr::video::ITexture* target =
        driver->addRenderTargetTexture({8, 8}, "bright-target", irr::video::ECF_A16B16G16R16F);
    const irr::video::SMaterial m = shaded("ps_radiance");
    std::vector<float> values;
    irr::core::dimension2du size;
    driver->beginScene(true, true, SColor(255, 0, 0, 0));
    ASSERT_TRUE(ext->setRenderTarget(target, true, true, SColor(0, 0, 0, 0)));
    drawQuad(m, -1, -1, 1, 1);
    EXPECT_TRUE(ext->readTargetFloats(0, values, size));
    ext->setRenderTarget(nullptr, false, false, SColor(0, 0, 0, 0));
    driver->endScene();
    ext->setTexture(4, nullptr);
    ASSERT_EQ(values.size(), 8u * 8u * 4u);
    // Row 4, column 4 of the 8 x 8 target: texel 36, float 144. An 8-bit step on the way would
    // have cut 4 and 2 down to 1.
    EXPECT_FLOAT_EQ(values[(4 * 8 + 4) * 4 + 0], 4.f);
    EXPECT_FLOAT_EQ(values[(4 * 8 + 4) * 4 + 1], 2.f);
    EXPECT_FLOAT_EQ(values[(4 * 8 + 4) * 4 + 2], 1.f);
}

// An Irrlicht target goes into an engine texture's level or cube face as
// stored, though the two were made with different GL formats (unsized RGBA
// and RGBA8); pairs that differ in size or format are refused, untouched.
TEST_F(Textures, IrrlichtTargetsCopyIntoEngineFacesWithoutADraw)
{
    irr::video::ITexture* cubeTexture = cube("copy-cube");
    ASSERT_NE(cubeTexture, nullptr);
    irr::video::ITexture* source = driver->addRenderTargetTexture({4, 4}, "copy-source");
    irr::video::ITexture* small = driver->addRenderTargetTexture({2, 2}, "copy-small");
    irr::video::ITexture* half =
        driver->addRenderTargetTexture({4, 4}, "copy-half", irr::video::ECF_A16B16G16R16F);
    // Unlike any face colour, so a copy that did or did not happen can be told apart.
    const SColor grey(255, 90, 90, 90);
    driver->beginScene(true, true, SColor(255, 0, 0, 0));
    // Setting each target with its colour flag on clears it to grey; that is all the content the
    // copies need.
    for (irr::video::ITexture* target : {source, small, half})
        ASSERT_TRUE(ext->setRenderTarget(target, true, true, grey));
    ext->setRenderTarget(nullptr, false, false, SColor(0));
    EXPECT_TRUE(ext->copyTextureToLevel(source, cubeTexture, 2, 0));
    EXPECT_FALSE(ext->copyTextureToLevel(small, cubeTexture, 3, 0)) << "another size";
    EXPECT_FALSE(ext->copyTextureToLevel(half, cubeTexture, 4, 0)) << "another format";
    // Faces are numbered 0 to 5.
    EXPECT_FALSE(ext->copyTextureToLevel(source, cubeTexture, 6, 0)) << "no such face";
    // Bound as the level target, the face takes the copy directly too.
    ASSERT_TRUE(ext->setRenderTargetLevel(cubeTexture, 5, 0, false, SColor(0)));
    EXPECT_TRUE(ext->copyTextureToRenderTarget(source));
    ext->setRenderTarget(nullptr, false, false, SColor(0));
    driver->endScene();
    for (int face = 0; face < 6; ++face)
    {
        SKeLockedRect rect;
        SKeTextureLock* lock =
            ext->lockTextureCube(cubeTexture, EKeLockMode::ReadOnly, 0, face, rect);
        ASSERT_NE(lock, nullptr);
        // Faces 2 and 5 took a copy. Faces 3 and 4 were the destinations of refused copies and
        // must still show their first colour.
        const SColor expected = face == 2 || face == 5 ? grey : kFaceColors[face];
        for (irr::u32 texel = 0; texel < 16; ++texel)
            EXPECT_EQ(static_cast<const irr::u32*>(rect.bits)[texel], expected.color)
                << "face " << face << " texel " << texel;
        ext->unlockTexture(lock);
    }
}

// Draws into a redirected Irrlicht target land in the engine cube's face
// and leave the target's own image alone until the redirection ends; two
// cubes then trade images while each keeps its object, and a cube of
// another size trades nothing.
TEST_F(Textures, RedirectedTargetsDrawIntoAFaceAndCubesTradeImages)
{
    irr::video::ITexture* drawn = cube("drawn-cube");
    irr::video::ITexture* shown = cube("shown-cube");
    irr::video::ITexture* other =
        ext->addTexture("other-cube", EKeTextureKind::Cube, {8, 8}, 1, irr::video::ECF_A8R8G8B8, 1);
    irr::video::ITexture* target = driver->addRenderTargetTexture({4, 4}, "redirected");
    ASSERT_TRUE(drawn && shown && other && target);
    const SColor grey(255, 90, 90, 90);
    const SColor white(255, 255, 255, 255);
    driver->beginScene(true, true, SColor(255, 0, 0, 0));
    // Gives the target's own image a known white before any redirection, to be compared with at
    // the end.
    ASSERT_TRUE(ext->setRenderTarget(target, true, true, white));
    ext->setRenderTarget(nullptr, false, false, SColor(0));
    EXPECT_FALSE(ext->redirectRenderTarget(target, other, 1, 0)) << "another size";
    // From here until the call with nullptr, binding target reaches face 1 of drawn; the grey
    // clear below therefore lands there.
    ASSERT_TRUE(ext->redirectRenderTarget(target, drawn, 1, 0));
    ASSERT_TRUE(ext->setRenderTarget(target, true, true, grey));
    ext->setRenderTarget(nullptr, false, false, SColor(0));
    ASSERT_TRUE(ext->redirectRenderTarget(target, nullptr, 0, 0));
    std::vector<SColor> own;
    irr::core::dimension2du size;
    // Bound without clearing, so readPixels returns what the target kept during the redirection.
    ASSERT_TRUE(ext->setRenderTarget(target, false, false, SColor(0)));
    EXPECT_TRUE(ext->readPixels(own, size));
    ext->setRenderTarget(nullptr, false, false, SColor(0));
    driver->endScene();
    ASSERT_EQ(own.size(), 16u);
    EXPECT_EQ(own[5], white) << "the target's own image";

    EXPECT_FALSE(ext->exchangeTextureImages(drawn, other));
    ASSERT_TRUE(ext->exchangeTextureImages(shown, drawn));
    // Reads texel 5, which is row 1, column 1 of a 4 x 4 face. A failed lock gives 0, which
    // matches none of the opaque colours expected below, so the comparison fails instead of
    // reading through a null lock.
    const auto texel = [&](irr::video::ITexture* texture, int face)
    {
        SKeLockedRect rect;
        SKeTextureLock* lock = ext->lockTextureCube(texture, EKeLockMode::ReadOnly, 0, face, rect);
        const irr::u32 value = lock ? static_cast<const irr::u32*>(rect.bits)[5] : 0;
        if (lock)
            ext->unlockTexture(lock);
        return value;
    };
    EXPECT_EQ(texel(shown, 1), grey.color) << "the face drawn through the target";
    // Face 0 was not drawn to, so it looks the same before and after the exchange.
    EXPECT_EQ(texel(shown, 0), kFaceColors[0].color);
    EXPECT_EQ(texel(drawn, 1), kFaceColors[1].color) << "the other's former image";
    // The name stays with the texture object; just the images changed places.
    EXPECT_EQ(ext->findTexture("shown-cube"), shown);
}

} // namespace
