/*
 * Renders a rotated cube through shader materials built from one HLSL file and checks the picture,
 * the log and the reflected constant table. The fixture sets up camera, cube and a white texture
 * once; draw() then puts a material type on the cube and returns the frame. Constant values go
 * into an object shared with the material, so a test can change them between two draws without
 * building the material again.
 */
#include "core/KeLog.h"
#include "tests/render/gl/KeGLTestSupport.h"

namespace
{

using irr::video::SColor;

const SKeShaderDefine kHalfScale{"SCALE", "0.5"};

class ShaderMaterial : public KeGLTest
{
protected:
    void SetUp() override
    {
        KeGLTest::SetUp();
        if (HasFatalFailure())
            return;
        smgr->addCameraSceneNode(nullptr, {0, 0, -100}, {0, 0, 0});
        cube = smgr->addCubeSceneNode(50.f, nullptr, -1, {0, 0, 0}, {30, 45, 10});
        // The scene has no light, so with lighting on the fixed-function cube would come out dark
        // and be hard to tell from the black background.
        cube->setMaterialFlag(irr::video::EMF_LIGHTING, false);
        irr::video::IImage* white =
            driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(4, 4));
        white->fill(SColor(255, 255, 255, 255));
        texture = driver->addTexture("white", white);
        white->drop();
    }

    KeFrame draw(irr::s32 materialType)
    {
        cube->setMaterialType(static_cast<irr::video::E_MATERIAL_TYPE>(materialType));
        cube->setMaterialTexture(0, texture);
        return frame(SColor(255, 0, 0, 0), [this] { smgr->drawAll(); });
    }

    // Owned by the scene manager, as the texture is by the driver, so neither is dropped here.
    irr::scene::ISceneNode* cube = nullptr;
    irr::video::ITexture* texture = nullptr;
    // Shared with the material renderer, which Irrlicht keeps until the device goes.
    KeIrrPtr<KeTestConstants> constantsRef = KeIrrPtr<KeTestConstants>::adopt(new KeTestConstants);
    // Bound to the object held above, so it must stay declared after constantsRef: members are
    // initialised in order of declaration.
    KeTestConstants& constants = *constantsRef;
};

TEST_F(ShaderMaterial, SilhouetteMatchesTheFixedFunctionDraw)
{
    const KeFrame fixed = draw(irr::video::EMT_SOLID);
    constants.pixelFloats["Tint"] = {1, 1, 1, 1};
    const int type =
        material("Textured.hlsl", {{"USE_TEXTURE", nullptr}, kHalfScale}, constantsRef.get());
    ASSERT_GE(type, 0);
    const KeFrame shaded = draw(type);

    // The shaded cube is darker than the fixed one, so colours cannot be compared. Masks against
    // the clear colour reduce both frames to cube or background.
    const auto a = fixed.mask(SColor(255, 0, 0, 0));
    const auto b = shaded.mask(SColor(255, 0, 0, 0));
    size_t area = 0, differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        area += a[i];
        differing += a[i] != b[i];
    }
    // A rotated cube covers a good part of the frame; Direct3D's half-pixel
    // rule may move single pixels along the edges, nothing more.
    EXPECT_GT(area, 2000u);
    // Allows less than 4 percent of the cube's area: for 5000 covered pixels, fewer than 200 may
    // differ.
    EXPECT_LT(differing, area / 25) << "area " << area;
    EXPECT_GT(constants.calls, 0);
    EXPECT_EQ(includes.opened, std::vector<std::string>({"Common.hlsl", "Common.hlsl"}));
    // Each include that was opened must have been closed again.
    EXPECT_EQ(includes.stillOpen(), 0u);
}

TEST_F(ShaderMaterial, UniformSetByNameChangesThePixels)
{
    const int type =
        material("Textured.hlsl", {kHalfScale, {"USE_TEXTURE", "1"}}, constantsRef.get());
    ASSERT_GE(type, 0);
    const irr::u32 c = kSize / 2;

    constants.pixelFloats["Tint"] = {0, 1, 0, 1};
    const SColor green = draw(type).at(c, c);
    EXPECT_EQ(green.getRed(), 0u);
    // A tint of 1 times the scale of 0.5 gives about 128; below, a blue of 0.5 gives 0.25, or
    // about 64.
    EXPECT_NEAR(green.getGreen(), 128, 1);
    EXPECT_EQ(green.getBlue(), 0u);

    constants.pixelFloats["Tint"] = {1, 0, 0.5f, 1};
    const SColor magenta = draw(type).at(c, c);
    EXPECT_NEAR(magenta.getRed(), 128, 1);
    EXPECT_EQ(magenta.getGreen(), 0u);
    EXPECT_NEAR(magenta.getBlue(), 64, 1);
}

TEST_F(ShaderMaterial, UnknownConstantListsWhatTheShaderHas)
{
    // Capture starts before the draw, because the complaint about the missing name may come only
    // when constants are set.
    KeLogCapture log;
    constants.pixelFloats["Tint"] = {1, 1, 1, 1};
    constants.pixelFloats["Missing"] = {1};
    const int type = material("Textured.hlsl", {kHalfScale}, constantsRef.get());
    ASSERT_GE(type, 0);
    draw(type);
    EXPECT_TRUE(log.contains("HLSL Variable to set not found: 'Missing'. Available variables are:"))
        << log.text();
    EXPECT_TRUE(log.contains("'Tint' Registers:[begin: 4, count: 1]")) << log.text();
}

TEST_F(ShaderMaterial, ConstantTableComesFromReflection)
{
    const int type =
        material("Textured.hlsl", {kHalfScale, {"USE_TEXTURE", ""}}, constantsRef.get());
    ASSERT_GE(type, 0);
    int reg = -1, count = -1;
    ASSERT_TRUE(ext->getVertexShaderConstantDesc(type, "WorldViewProj", reg, count));
    EXPECT_EQ(reg, 0);
    EXPECT_EQ(count, 4);
    ASSERT_TRUE(ext->getPixelShaderConstantDesc(type, "Tint", reg, count));
    EXPECT_EQ(reg, 4);
    EXPECT_EQ(count, 1);
    ASSERT_TRUE(ext->getPixelShaderConstantDesc(type, "DiffuseMap", reg, count));
    // Samplers are numbered apart from the float constants, so the map can sit at 0 while the tint
    // is at 4.
    EXPECT_EQ(reg, 0);
    int handle = -1;
    EXPECT_TRUE(ext->getPixelShaderConstantHandle(type, "Tint", handle));
    EXPECT_GE(handle, 0);
    EXPECT_FALSE(ext->getPixelShaderConstantHandle(type, "Nope", handle));
    // A failed lookup resets the handle, which held a valid value from the call before, so a stale
    // one cannot be used by mistake.
    EXPECT_EQ(handle, -1);
    // A type number far beyond the one just made must be refused, not looked up.
    EXPECT_FALSE(ext->getVertexShaderConstantDesc(type + 1000, "Tint", reg, count));
}

} // namespace
