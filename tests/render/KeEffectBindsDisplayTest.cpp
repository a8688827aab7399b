// The engine's binds that read the driver's transforms, on OpenGL (the null
// driver keeps none): transposition, transforms, the camera and the
// previous frame, and a quad an effect places through them.
#include "effects/CKeEffectManager.h"
#include "render/gl/IKeVideoDriverExt.h"
#include "tests/render/KeBindsTestSupport.h"

#include <filesystem>

namespace
{

// BindsGL only chooses the driver. The device, the scene, the sources handed to the binds and the
// recording of what they send are inherited from KeBindsTest.
class BindsGL : public KeBindsTest
{
protected:
    BindsGL() : KeBindsTest(irr::video::EDT_OPENGL) {}
};

// By register a matrix goes transposed, by name as stored; a semantic ending
// in "Transpose" turns both round.
TEST_F(BindsGL, MatricesFollowTheTranspositionRule)
{
    // With both a translation and a rotation the matrix differs from its transpose, so a missing
    // or doubled transposition changes the floats compared below.
    matrix4 view;
    view.setTranslation({1, 2, 3});
    view.setRotationDegrees({10, 20, 30});
    driver->setTransform(irr::video::ETS_VIEW, view);
    CKeEffectBindTransform bind;
    const struct
    {
        const char* semantic;
        int registerIndex;
        // The expected outcome is an exclusive or: a register transposes once, a "Transpose"
        // ending once more, and the two together cancel out.
        bool transposed;
    } cases[] = {
        {"View", 4, true},
        {"View", -1, false},
        {"ViewTranspose", 4, false},
        {"ViewTranspose", -1, true},
    };
    for (const auto& c : cases)
    {
        // Cases share their record keys, "p@4" by register and "p:c" by name, so without the
        // clearing a value left by an earlier case could pass for the one just sent.
        services->values.clear();
        ASSERT_TRUE(send(bind, constant(c.semantic, EKeFxType::Float4x4, c.registerIndex, 4)));
        const std::vector<float> got = sent(c.registerIndex >= 0 ? "p@4" : "p:c");
        expectFloats(got, floatsOf(c.transposed ? view.getTransposed() : view),
                     std::string(c.semantic) +
                         (c.registerIndex >= 0 ? " by register" : " by name"));
    }
}

TEST_F(BindsGL, TransformsAreTheDriversProductsAndInverses)
{
    matrix4 world;
    // The numbers make the order of multiplication visible. Irrlicht's product applies the right
    // factor first, so view * world moves the origin to (5, 0, 10), while world * view would
    // double the view's offset and give (5, 0, 20).
    world.setTranslation({5, 0, 0});
    world.setScale({2, 2, 2});
    matrix4 view;
    view.setTranslation({0, 0, 10});
    matrix4 projection;
    projection.buildProjectionMatrixPerspectiveFovLH(1.0f, 1.5f, 1.0f, 100.0f);
    driver->setTransform(irr::video::ETS_WORLD, world);
    driver->setTransform(irr::video::ETS_VIEW, view);
    driver->setTransform(irr::video::ETS_PROJECTION, projection);
    // EXPECT_TRUE is used here because an ASSERT returns without a value, which a lambda returning
    // a matrix can't do.
    auto inverse = [](const matrix4& m)
    {
        matrix4 out;
        EXPECT_TRUE(m.getInverse(out));
        return out;
    };
    const std::map<std::string, matrix4> expected = {
        {"World", world},
        {"WorldInverse", inverse(world)},
        {"View", view},
        {"ViewInverse", inverse(view)},
        {"Projection", projection},
        {"WorldView", view * world},
        {"WorldViewInverse", inverse(view * world)},
        {"ViewProjection", projection * view},
        {"WorldViewProjection", projection * view * world},
    };
    CKeEffectBindTransform bind;
    for (const auto& [semantic, matrix] : expected)
    {
        // No register is given, so the matrix goes by name and is compared as stored, without a
        // transposition.
        ASSERT_TRUE(send(bind, constant(semantic, EKeFxType::Float4x4)));
        expectFloats(sent("p:c"), floatsOf(matrix), semantic);
    }

    // A singular world has no inverse: the matrix itself is sent.
    matrix4 flat;
    // A zero scale along y makes the determinant 0, so getInverse fails.
    flat.setScale({1, 0, 1});
    driver->setTransform(irr::video::ETS_WORLD, flat);
    ASSERT_TRUE(send(bind, constant("WorldInverse", EKeFxType::Float4x4)));
    expectFloats(sent("p:c"), floatsOf(flat), "singular world");
    // A known name with a letter added must be refused; matching on the beginning alone would
    // accept it as "World".
    EXPECT_FALSE(send(bind, constant("Worlds", EKeFxType::Float4x4)));
}

TEST_F(BindsGL, CameraValuesComeFromTheActiveCamera)
{
    addCamera({0, 0, -10}, {0, 0, 0});
    const auto bind = make<CKeEffectBindCamera>(sources);
    // The view consists of a rotation and a translation, hence its determinant of 1. At 90° half
    // the width at distance 100 is 100 * tan 45° = 100. The corners come in the order top left,
    // top right, bottom left, bottom right.
    const std::map<std::string, std::vector<float>> expected = {
        {"ViewPosition", {0, 0, -10, 1}},
        {"ViewDeterminant", {1}},
        {"ZNearValue", {0.5f}},
        {"ZFarValue", {100}},
        {"Fov", {irr::core::PI / 2}},
        {"FocalLength", {0.0075f}},
        // Looking along +z from z = -10 with a 90° square frustum: the far
        // plane at z = 90 reaches ±100 sideways (view space: z = 100).
        {"FrustumFarCornersWorld", {-100, 100, 90, 100, 100, 90, -100, -100, 90, 100, -100, 90}},
        {"FrustumFarCorners", {-100, 100, 100, 100, 100, 100, -100, -100, 100, 100, -100, 100}},
    };
    for (const auto& [semantic, values] : expected)
    {
        ASSERT_TRUE(send(*bind, constant(semantic)));
        expectFloats(sent("p:c"), values, semantic);
    }
    // By register each corner takes its own register.
    ASSERT_TRUE(send(*bind, constant("FrustumFarCornersWorld", EKeFxType::Float3, 0, 4)));
    // A corner has three floats and a register four, so each is filled up with a zero. The first
    // two corners are enough to show the spacing.
    expectFloats(sent("p@0"), {-100, 100, 90, 0, 100, 100, 90, 0}, "corners by register");

    // The rays through the viewport corners start at the camera.
    ASSERT_TRUE(send(*bind, constant("LineStartsEnds")));
    // The semantic fills a struct, so the values are recorded under member names and not under
    // "p:c". Of the end point only the number of floats is checked.
    expectFloats(sent("p:LineStartsEnds.LineStarts3"), {0, 0, -10}, "ray start");
    EXPECT_EQ(sent("p:LineStartsEnds.LineEnds0").size(), 3u);
}

TEST_F(BindsGL, PreviousFrameMatricesAreTheOnesOfTheLastUpdate)
{
    addCamera({0, 0, -10}, {0, 0, 0});
    irr::scene::ISceneNode* node = addObject({1, 0, 0});
    // Both matrices are copied before the camera moves. The projection serves for both frames, as
    // the test changes the camera's place but not its lens.
    const matrix4 firstView = driver->getTransform(irr::video::ETS_VIEW);
    const matrix4 projection = driver->getTransform(irr::video::ETS_PROJECTION);
    const KeIrrPtr<CKeLastFrameInfo> last =
        KeIrrPtr<CKeLastFrameInfo>::adopt(new CKeLastFrameInfo(device.get(), sceneExt.get()));
    sources->lastFrameInfo = last.get();
    const auto ext = make<CKeEffectBindNodeExt>(sources);
    const auto frame = make<CKeEffectBindLastFrameInfo>(sources);
    SKePassUse use;
    use.node = node;

    // Before any update the node is its own previous frame.
    ASSERT_TRUE(send(*ext, constant("PrevWorld", EKeFxType::Float4x4), use));
    expectFloats(sent("p:c"), floatsOf(node->getAbsoluteTransformation()), "never recorded");

    // The update has to come before the node and the camera move. Recorded afterwards, the
    // previous frame would equal the current one and the checks below would prove nothing.
    last->frameUpdate(true);
    const matrix4 firstWorld = node->getAbsoluteTransformation();
    node->setPosition({4, 0, 0});
    // No scene is drawn here, so the test itself must carry the new relative position into the
    // absolute transformation.
    node->updateAbsolutePosition();
    scene->getActiveCamera()->setPosition({0, 0, -20});
    scene->getActiveCamera()->updateAbsolutePosition();
    // Rendering the camera node is what hands its new view to the driver, where the next line
    // reads it.
    scene->getActiveCamera()->render();
    const matrix4 secondView = driver->getTransform(irr::video::ETS_VIEW);
    matrix4 secondViewInverse;
    ASSERT_TRUE(secondView.getInverse(secondViewInverse));

    ASSERT_TRUE(send(*ext, constant("PrevWorld", EKeFxType::Float4x4), use));
    expectFloats(sent("p:c"), floatsOf(firstWorld), "PrevWorld");
    ASSERT_TRUE(
        send(*ext, constant("PrevWorldViewProjectionTranspose", EKeFxType::Float4x4, 0, 4), use));
    // The "Transpose" ending and the register cancel each other, so the expected matrix is the
    // product as stored.
    expectFloats(sent("p@0"), floatsOf(projection * firstView * firstWorld),
                 "PrevWorldViewProjection");
    ASSERT_TRUE(send(*frame, constant("PrevView", EKeFxType::Float4x4)));
    expectFloats(sent("p:c"), floatsOf(firstView), "PrevView");
    ASSERT_TRUE(send(*frame, constant("ViewInversePrevViewProjection", EKeFxType::Float4x4)));
    // Read from the right: a point in the current view space goes back to the world, then into the
    // previous view, then through the projection.
    expectFloats(sent("p:c"), floatsOf(projection * firstView * secondViewInverse),
                 "ViewInversePrevViewProjection");
    ASSERT_TRUE(send(*frame, constant("RenderCount", EKeFxType::Float)));
    expectFloats(sent("p:c"), {1}, "frames");
    // The camera has moved ten units since the update, and that alone must not be reported as a
    // cut.
    ASSERT_TRUE(send(*frame, constant("CameraTransition", EKeFxType::Float)));
    expectFloats(sent("p:c"), {0}, "no cut after an update");

    // A draw without node extension aborts the draw's constants.
    KeLogCapture log;
    SKePassUse bare;
    bare.node = scene->addEmptySceneNode();
    EXPECT_FALSE(ext->onSetMaterial({}, bare, 0));
    EXPECT_NE(log.text().find("CKeEffectBindNodeExt::onSetMaterial : Missing IKeSceneNodeExt"),
              std::string::npos);
}

// The whole road: an effect file built by the engine manager's effect
// manager, its world-view-projection resolved to the transform bind and set
// by register, places a quad where the camera sees it.
TEST_F(BindsGL, AnEffectsWorldViewProjectionPlacesAQuad)
{
    // The engine is declared before the effect, so the effect's reference is released first when
    // the test ends.
    const KeIrrPtr<CKeManager> engine = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
    ASSERT_NE(engine->getEffectManager(), nullptr);
    const std::string file = std::string(KEST_SOURCE_DIR) + "/tests/render/data/binds/Placed.fx";
    // The capture starts before the effect is built, so that a failure can print what was logged
    // on the way.
    KeLogCapture log;
    const KeIrrPtr<CKeEffect> effect = engine->getEffectManager()->createEffect(file, nullptr);
    ASSERT_TRUE(effect) << engine->getEffectManager()->getLastError() << "\n" << log.text();
    const SKeFxConstBind& wvp = effect->getPass(0, 0)->shaders[0].constBinds.at(0);
    EXPECT_NE(dynamic_cast<CKeEffectBindTransform*>(wvp.bind), nullptr);
    // A register index of 0 or more means the matrix goes by register and hence transposed; a
    // name-only constant would have a negative one.
    EXPECT_GE(wvp.registerIndex, 0);

    // A unit quad at x = 2, seen from z = -10 through a square 90° frustum:
    // x from 1.5 to 2.5 is 0.15 to 0.25 of the half width right of centre.
    irr::scene::SMeshBuffer quad;
    const irr::video::SColor white(255, 255, 255, 255);
    quad.Vertices.push_back({-0.5f, 0.5f, 0, 0, 0, -1, white, 0, 0});
    quad.Vertices.push_back({0.5f, 0.5f, 0, 0, 0, -1, white, 1, 0});
    quad.Vertices.push_back({0.5f, -0.5f, 0, 0, 0, -1, white, 1, 1});
    quad.Vertices.push_back({-0.5f, -0.5f, 0, 0, 0, -1, white, 0, 1});
    // Two triangles share the diagonal from vertex 0 to vertex 2.
    for (irr::u16 i : {0, 1, 2, 0, 2, 3})
        quad.Indices.push_back(i);
    quad.recalculateBoundingBox();
    irr::video::SMaterial material;
    // With culling off, the winding of the triangles can't make the quad disappear.
    material.BackfaceCulling = false;
    ASSERT_TRUE(effect->getPassMaterial(0, 0, material, true));
    SKePassUse use;
    use.effect = effect.get();
    // The scope is declared after the material and the use, so it ends before either of them is
    // destroyed.
    KePassUseScope scope(material, use);

    IKeVideoDriverExt* ext = engine->getVideoDriverExt();
    std::vector<irr::video::SColor> pixels;
    irr::core::dimension2du size;
    // readPixels may succeed and still leave the size empty, so up to three frames are drawn until
    // an image arrives. If none does, the size check after the loop fails.
    for (int frame = 0; frame < 3 && size.Width == 0; ++frame)
    {
        driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
        // The camera supplies view and projection and the world matrix follows, so all three are
        // in the driver when the draw needs them.
        addCamera({0, 0, -10}, {0, 0, 0});
        matrix4 world;
        world.setTranslation({2, 0, 0});
        driver->setTransform(irr::video::ETS_WORLD, world);
        driver->setMaterial(material);
        driver->drawMeshBuffer(&quad);
        // The pixels are read before endScene, as the back buffer's content is not guaranteed once
        // it has been presented.
        ASSERT_TRUE(ext->readPixels(pixels, size));
        driver->endScene();
    }
    ASSERT_EQ(size, irr::core::dimension2du(640, 360));
    // On 640 by 360 pixels the quad covers columns 320 + 0.15 * 320 = 368 to 320 + 0.25 * 320 =
    // 400. Its half height is 0.5 / 10 of 180, that is 9 rows, so it spans rows 171 to 189. (384,
    // 180) is its middle, and the other three samples lie well clear of its edges.
    auto red = [&](irr::u32 x, irr::u32 y) { return pixels[y * size.Width + x].getRed(); };
    EXPECT_GT(red(384, 180), 200u) << "inside the quad";
    EXPECT_LT(red(320, 180), 50u) << "centre, left of it";
    EXPECT_LT(red(420, 180), 50u) << "right of it";
    EXPECT_LT(red(384, 150), 50u) << "above it";
}

} // namespace
