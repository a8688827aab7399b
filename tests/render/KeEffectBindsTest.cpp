// The engine's binds against a scene on the null driver: each semantic sends
// the value worked out from the nodes, lights, clocks and input the test
// sets.
#include "tests/render/KeBindsTestSupport.h"

namespace
{

using Binds = KeBindsTest;

TEST_F(Binds, TheEngineManagerRegistersEveryBindInOrderBeforeThePlainOne)
{
    const KeIrrPtr<CKeManager> engine = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
    ASSERT_NE(engine->getEffectManager(), nullptr);
    // The semantic map is created before the list is read, since its bind is expected at the
    // front.
    engine->getEffectManager()->createSemanticMap();
    const auto& binds = engine->getEffectManager()->binds();
    // This has to stop the test on a mismatch, because the lines below index all 17 places.
    ASSERT_EQ(binds.size(), 17u);
    // Position decides which bind gets a semantic that more than one would accept. Collecting a
    // flag per place lets one failure show all the misplaced binds instead of the first alone.
    const std::vector<bool> order = {
        dynamic_cast<CKeEffectBindSemanticMap*>(binds[0].get()) != nullptr,
        dynamic_cast<CKeEffectBindTransform*>(binds[1].get()) != nullptr,
        dynamic_cast<CKeEffectBindTime*>(binds[2].get()) != nullptr,
        dynamic_cast<CKeEffectBindScreen*>(binds[3].get()) != nullptr,
        dynamic_cast<CKeEffectBindLightwave*>(binds[4].get()) != nullptr,
        dynamic_cast<CKeEffectBindLightwaveHV*>(binds[5].get()) != nullptr,
        dynamic_cast<CKeEffectBindLightParams*>(binds[6].get()) != nullptr,
        dynamic_cast<CKeEffectBindLight*>(binds[7].get()) != nullptr,
        dynamic_cast<CKeEffectBindCamera*>(binds[8].get()) != nullptr,
        dynamic_cast<CKeEffectBindNodeExt*>(binds[9].get()) != nullptr,
        dynamic_cast<CKeEffectBindLastFrameInfo*>(binds[10].get()) != nullptr,
        dynamic_cast<CKeEffectBindObject*>(binds[11].get()) != nullptr,
        dynamic_cast<CKeEffectBindMaterial*>(binds[12].get()) != nullptr,
        dynamic_cast<CKeEffectBindProbes*>(binds[13].get()) != nullptr,
        dynamic_cast<CKeEffectBindNode*>(binds[14].get()) != nullptr,
        dynamic_cast<CKeEffectBindEvent*>(binds[15].get()) != nullptr,
        dynamic_cast<CKeEffectBind*>(binds[16].get()) != nullptr,
    };
    EXPECT_EQ(order, std::vector<bool>(17, true));
}

TEST_F(Binds, TimeIsTheTimerAndTheSceneTimeInSeconds)
{
    // Both clocks count milliseconds, so 1500 becomes 1.5 and 2250 becomes 2.25. They are set
    // apart so that reading the wrong clock shows.
    device->getTimer()->setTime(1500);
    sceneExt->setSceneTime(2250);
    const auto bind = make<CKeEffectBindTime>(sources);
    for (const auto& [semantic, seconds] :
         std::map<std::string, float>{{"Time", 1.5f}, {"Time0_X", 1.5f}, {"TimeScene", 2.25f}})
    {
        ASSERT_TRUE(send(*bind, constant(semantic, EKeFxType::Float)));
        expectFloats(sent("p:c"), {seconds}, semantic);
    }
}

TEST_F(Binds, ScreenSizesFollowTheirDivisors)
{
    // Target and screen differ in size and in aspect ratio, so a value taken from the wrong one,
    // or with its axes swapped, can't match.
    const irr::core::dimension2du target(256, 128);
    const irr::core::dimension2du screen(1280, 720);
    // The "HalfScreen" and "QuarterScreen" names mean the pixels of a smaller screen, which are
    // larger: at half size a pixel is 1 / (1280 / 2) = 2 / 1280 wide. Half of that is 1 / 1280,
    // the same as a pixel of the full screen.
    const std::map<std::string, std::pair<float, float>> expected = {
        {"TargetSize", {256, 128}},
        {"PixelSize", {1 / 256.f, 1 / 128.f}},
        {"HalfPixelSize", {0.5f / 256, 0.5f / 128}},
        {"ScreenSize", {1280, 720}},
        {"ScreenPixelSize", {1 / 1280.f, 1 / 720.f}},
        {"ScreenHalfPixelSize", {0.5f / 1280, 0.5f / 720}},
        {"HalfScreenPixelSize", {2 / 1280.f, 2 / 720.f}},
        {"HalfScreenHalfPixelSize", {1 / 1280.f, 1 / 720.f}},
        {"QuarterScreenPixelSize", {4 / 1280.f, 4 / 720.f}},
        {"QuarterScreenHalfPixelSize", {2 / 1280.f, 2 / 720.f}},
    };
    for (const auto& [semantic, value] : expected)
    {
        // No expected value is negative, so a component left unwritten is noticed.
        float out[2] = {-1, -1};
        ASSERT_TRUE(CKeEffectBindScreen::value(semantic, target, screen, out)) << semantic;
        EXPECT_FLOAT_EQ(out[0], value.first) << semantic;
        EXPECT_FLOAT_EQ(out[1], value.second) << semantic;
    }
    // Through the driver: the null device's screen is 640 × 360.
    CKeEffectBindScreen bind;
    ASSERT_TRUE(send(bind, constant("ScreenPixelSize", EKeFxType::Float2, 3, 1)));
    expectFloats(sent("p@3"), {1 / 640.f, 1 / 360.f}, "by register");
}

// The scene holds a point light, a mesh object and a spot, in that order. The object in the middle
// separates numbering among lights from numbering among children: the spot is light 1 but child 2.
// The tests below rely on this order.
class LightsScene : public Binds
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, as the helpers below need its scene.
        Binds::SetUp();
        addLight({1, 2, 3}, irr::video::ELT_POINT, {1, 0, 0, 1});
        addObject({0, 0, 0}); // not a light: not counted
        irr::scene::ILightSceneNode* spot = addLight({4, 5, 6}, irr::video::ELT_SPOT, {0, 1, 0, 1});
        spot->setRotation({0, 90, 0}); // +z turned to +x
        // The rotation reaches the absolute transformation, and with it the direction in the
        // world, only through this update.
        spot->updateAbsolutePosition();
        irr::video::SLight& data = spot->getLightData();
        // These values come back in the parameter test: the radius of 4 as 1 / 16, and the cones
        // as cos 60° = 0.5 and cos 120° = -0.5, so the angles are used as they stand and not
        // halved.
        data.Radius = 4;
        data.InnerCone = 60;
        data.OuterCone = 120;
    }
};

TEST_F(LightsScene, LightsAreNumberedAmongTheRootsLightChildren)
{
    scene->setAmbientLight({0.1f, 0.2f, 0.3f, 1});
    const auto bind = make<CKeEffectBindLight>(sources);
    // "LightPos1" and "Light[1].Position" are two spellings for the same value. Positions carry a
    // fourth component of 1, directions have three floats.
    const std::map<std::string, std::vector<float>> expected = {
        {"LightAmbient", {0.1f, 0.2f, 0.3f, 1}},
        {"LightPos0", {1, 2, 3, 1}},
        {"LightPos1", {4, 5, 6, 1}},
        {"LightDir1", {1, 0, 0}},
        {"LightDiffuse1", {0, 1, 0, 1}},
        {"Light[1].Position", {4, 5, 6, 1}},
        {"Light[1].Direction", {1, 0, 0}},
    };
    for (const auto& [semantic, values] : expected)
    {
        ASSERT_TRUE(send(*bind, constant(semantic)));
        expectFloats(sent("p:c"), values, semantic);
    }
    // The parameters go out as members of an element of LightParams, so they are looked up under
    // those names and not under "p:c".
    ASSERT_TRUE(send(*bind, constant("Light[1].Params")));
    expectFloats(sent("p:LightParams[1].LightPosition"), {4, 5, 6}, "params position");
    expectFloats(sent("p:LightParams[1].InvLightRadiusSqr"), {1 / 16.f}, "inverse radius");
    expectFloats(sent("p:LightParams[1].SpotlightAngles"), {0.5f, -0.5f}, "cone cosines");

    // The spot's shadow view sees its own position at the centre.
    ASSERT_TRUE(send(*bind, constant("Light[1].LightView", EKeFxType::Float4x4)));
    matrix4 shadow;
    const std::vector<float> m = sent("p:c");
    // The matrix has room for exactly 16 floats, so the copy below must not run with another
    // count.
    ASSERT_EQ(m.size(), 16u);
    std::copy(m.begin(), m.end(), shadow.pointer());
    // The spot stands at (4, 5, 6) and looks along +x, so this point lies two units ahead on its
    // axis. After the division by w it must land at x = 0 and y = 0.
    irr::f32 ahead[4] = {6, 5, 6, 1};
    shadow.multiplyWith1x4Matrix(ahead);
    EXPECT_NEAR(ahead[0] / ahead[3], 0, 1e-4f);
    EXPECT_NEAR(ahead[1] / ahead[3], 0, 1e-4f);

    // A missing light logs and sets nothing; a name without number is left
    // to the plain bind.
    KeLogCapture log;
    services->values.clear();
    // The bind still accepts the semantic, as its form is right; only the value is left out.
    // Returning false is kept for the malformed names in the loop below.
    ASSERT_TRUE(send(*bind, constant("LightPos2")));
    EXPECT_TRUE(services->values.empty());
    EXPECT_NE(log.text().find("CKeEffectBindLight : Light index 2 not found "), std::string::npos);
    for (const char* semantic : {"LightPos", "LightPosition", "Light[x].Position", "LightPos-1"})
        EXPECT_FALSE(send(*bind, constant(semantic))) << semantic;
}

TEST_F(LightsScene, PixelShadersGetUpToFiveLightsDirectionalFirst)
{
    // The directional light is added last, yet must come out in slot 0, which shows that type goes
    // before child order.
    addLight({0, 0, 0}, irr::video::ELT_DIRECTIONAL, {0, 0, 1, 1});
    const auto bind = make<CKeEffectBindLightParams>(sources);
    // The bind turns down the vertex stage when the constant is resolved, before any draw.
    EXPECT_FALSE(bind->getBindFunction(
        constant("LightsNum", EKeFxType::Float, -1, 0, EKeFxShaderStage::Vertex), nullptr));
    SKePassUse use;
    use.node = addObject({0, 0, 0});
    ASSERT_TRUE(send(*bind, constant("LightParams"), use));
    ASSERT_TRUE(send(*bind, constant("LightsNum", EKeFxType::Float), use));
    expectFloats(sent("p:LightsNum"), {3}, "count");
    expectFloats(sent("p:LightParams[0].LightType"), {float(irr::video::ELT_DIRECTIONAL)}, "first");
    expectFloats(sent("p:LightParams[1].LightPosition"), {1, 2, 3}, "then child order");
    expectFloats(sent("p:LightParams[2].LightRadius"), {4}, "radius");
    // Three lights fill slots 0 to 2. The rest are sent as zeros, so a shader running over all
    // five slots adds nothing for them.
    expectFloats(sent("p:LightParams[4].LightColor"), {0, 0, 0}, "unused slot");

    // With more lights than slots, the nearest others are kept.
    std::vector<SKeLightValues> lights(7);
    // The lights stand at x = 10, 9, 8, 7, 6, 5 and 4, and the one at 5 is directional. Of five
    // slots it takes the first, the nearest others at 4, 6, 7 and 8 follow, and those at 9 and 10
    // are dropped.
    for (size_t i = 0; i < lights.size(); ++i)
        lights[i].position = {float(10 - i), 0, 0};
    lights[5].type = irr::video::ELT_DIRECTIONAL;
    const auto chosen = keSelectLights(lights, {0, 0, 0}, 5);
    ASSERT_EQ(chosen.size(), 5u);
    EXPECT_EQ(chosen[0].type, irr::video::ELT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(chosen[1].position.X, 4);
    EXPECT_FLOAT_EQ(chosen[4].position.X, 8);
}

TEST_F(Binds, ObjectsAreTheRootsMeshChildren)
{
    addObject({1, 0, 0});
    // The light sits between the objects, so an index that counted it would shift the second and
    // third object.
    addLight({9, 9, 9}, irr::video::ELT_POINT, {1, 1, 1, 1});
    irr::scene::ISceneNode* second = addObject({2, 0, 0});
    second->setRotation({0, 45, 0});
    second->setScale({3, 3, 3});
    second->updateAbsolutePosition();
    addObject({3, 0, 0});
    const auto bind = make<CKeEffectBindObject>(sources);

    // A single number in the brackets is a count: [3] means objects 0 to 2, each with a fourth
    // component of 1.
    ASSERT_TRUE(send(*bind, constant("ObjectsPos[3]")));
    expectFloats(sent("p:c"), {1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1}, "ObjectsPos[3]");
    // Two numbers are an inclusive range of indices, so [1-2] gives the second and the third
    // object. By name the three-float values follow each other without padding.
    ASSERT_TRUE(send(*bind, constant("ObjectsScale[1-2]", EKeFxType::Float3)));
    expectFloats(sent("p:c"), {3, 3, 3, 1, 1, 1}, "scales by name, packed");
    ASSERT_TRUE(send(*bind, constant("ObjectRot1")));
    expectFloats(sent("p:c"), {0, 45, 0, 0}, "rotation");
    ASSERT_TRUE(send(*bind, constant("ObjectTrans1", EKeFxType::Float4x4)));
    expectFloats(sent("p:c"), floatsOf(second->getAbsoluteTransformation()), "transform");

    // Only as many registers as the constant has: two objects' matrices
    // into room for one.
    ASSERT_TRUE(send(*bind, constant("ObjectsTrans[0-1]", EKeFxType::Float4x4, 8, 4)));
    EXPECT_EQ(sent("p@8").size(), 16u);

    KeLogCapture log;
    services->values.clear();
    // Four objects are asked for and three exist. Nothing at all is sent, not even the three that
    // were found, though the semantic still counts as handled.
    ASSERT_TRUE(send(*bind, constant("ObjectsPos[4]")));
    EXPECT_TRUE(services->values.empty());
    EXPECT_NE(log.text().find("CKeEffectBindObject : Object index 3 not found "),
              std::string::npos);
    // The range is parsed into this array when the bind function is looked up. 0 to 299 makes 300
    // objects, and data[1] receives the count after it has been cut to the limit.
    int data[2] = {0, 0};
    EXPECT_NE(bind->getBindFunction(constant("ObjectsPos[0-299]"), data), nullptr);
    EXPECT_EQ(data[1], CKeEffectBindObject::kMaxObjects);
    EXPECT_NE(log.text().find("CKeEffectBindObject: Too much objects = 300 > 200 "),
              std::string::npos);
    // A count of zero, a range running backwards, empty brackets and a name without a number are
    // all refused.
    for (const char* semantic : {"ObjectsPos[0]", "ObjectsPos[3-1]", "ObjectsPos[]", "ObjectPos"})
        EXPECT_FALSE(send(*bind, constant(semantic))) << semantic;
}

TEST_F(Binds, TextureLayersAreCheckedAgainstThePassLayers)
{
    CKeEffectBindMaterial bind;
    // Layer 7 is the last valid index, so 8 is refused. A valid layer without a texture reports a
    // size of zero instead of failing.
    EXPECT_TRUE(send(bind, constant("Texture[7].Size", EKeFxType::Float2)));
    expectFloats(sent("p:c"), {0, 0}, "empty layer");
    for (const char* semantic : {"Texture[8].Size", "Texture[800].NumMips", "Texture[].Size"})
        EXPECT_FALSE(send(bind, constant(semantic, EKeFxType::Float2))) << semantic;
    // The longer side decides: the count is 1 plus the number of times it can be halved, rounding
    // down, before it reaches 1. So 256 gives 9, and 1000 gives 10 by way of 500, 250, 125, 62,
    // 31, 15, 7, 3 and 1. An empty size has no levels.
    const std::map<std::pair<irr::u32, irr::u32>, int> mips = {
        {{0, 0}, 0}, {{1, 1}, 1}, {{256, 256}, 9}, {{512, 3}, 10}, {{3, 1000}, 10}};
    for (const auto& [size, count] : mips)
        EXPECT_EQ(keFullMipCount({size.first, size.second}), count)
            << size.first << " x " << size.second;
}

TEST_F(Binds, ProbeBlendsAreDefinedForAnyNumberOfProbes)
{
    // In the third case the point (2, 1, 0) is projected onto the line from 0 to 10. That gives 2
    // / 10 = 0.2, so the weights are 0.8 and 0.2 and the offset in y doesn't matter. At -2 the
    // point is outside the pair and the nearest probe takes the full weight. Two probes in one
    // place span no length to divide by, so the first gets it all.
    const struct
    {
        std::vector<vector3df> probes;
        vector3df at;
        SKeProbeBlend expected;
    } cases[] = {
        {{}, {0, 0, 0}, {0, {0, 0}, {0, 0}}},
        {{{5, 0, 0}}, {0, 0, 0}, {0, {0, 0}, {1, 0}}},
        {{{0, 0, 0}, {10, 0, 0}}, {2, 1, 0}, {0, {0, 1}, {0.8f, 0.2f}}},
        {{{0, 0, 0}, {10, 0, 0}}, {-2, 0, 0}, {0, {0, 0}, {1, 0}}},
        // Outside the nearest pair: the third probe is tried.
        {{{0, 0, 0}, {-3, 0, 0}, {10, 0, 0}}, {1, 0, 0}, {0, {0, 2}, {0.9f, 0.1f}}},
        {{{1, 0, 0}, {1, 0, 0}}, {3, 0, 0}, {0, {0, 1}, {1, 0}}},
    };
    for (const auto& c : cases)
    {
        const SKeProbeBlend b = keBlendProbes(c.probes, c.at);
        const std::string what = std::to_string(c.probes.size()) + " probes";
        EXPECT_EQ(b.nearest, c.expected.nearest) << what;
        EXPECT_EQ(b.pair[0], c.expected.pair[0]) << what;
        EXPECT_EQ(b.pair[1], c.expected.pair[1]) << what;
        EXPECT_NEAR(b.weight[0], c.expected.weight[0], 1e-5f) << what;
        EXPECT_NEAR(b.weight[1], c.expected.weight[1], 1e-5f) << what;
    }

    // Twelve probes stand at x = 0, 10, 20 up to 110, more than the list sends.
    const KeIrrPtr<TestProbes> probes = KeIrrPtr<TestProbes>::adopt(new TestProbes());
    for (int i = 0; i < 12; ++i)
        probes->positions.push_back({float(i) * 10, 0, 0});
    sceneExt->setActiveProbes(probes.get());
    const auto bind = make<CKeEffectBindProbes>(sources);
    SKePassUse use;
    // At x = 12 the nearest probes are 1 at distance 2 and 2 at distance 8. The point is 0.2 of
    // the way between them, so the bind sends both indices followed by 0.8 and 0.2.
    use.node = addObject({12, 0, 0});
    ASSERT_TRUE(send(*bind, constant("Probes2Nearest"), use));
    expectFloats(sent("p:c"), {1, 2, 0.8f, 0.2f}, "Probes2Nearest");
    // The count reported is that of the list, which ends at ten entries although twelve probes
    // exist.
    ASSERT_TRUE(send(*bind, constant("ProbesListCount", EKeFxType::Float), use));
    expectFloats(sent("p:c"), {10}, "list count");
    ASSERT_TRUE(send(*bind, constant("ProbesList", EKeFxType::Float4, 0, 3), use));
    expectFloats(sent("p@0"), {0, 0, 0, 10, 10, 0, 0, 11, 20, 0, 0, 12}, "three registers");
    // The exact size matters: a fourth entry would go past the three registers the constant owns.
    EXPECT_EQ(sent("p@0").size(), 12u);
}

TEST_F(Binds, NodeValuesComeFromTheDrawnNode)
{
    addCamera({0, 0, -10}, {0, 0, 0});
    // This object takes index 0, so the node under test must report 1. The camera added before it
    // isn't counted.
    addObject({9, 9, 9});
    irr::scene::ISceneNode* node = addObject({3, 0, 0});
    node->setRotation({0, 30, 0});
    node->updateAbsolutePosition();
    const auto bind = make<CKeEffectBindNode>(sources);
    SKePassUse use;
    use.node = node;
    // The half diagonal of the cube is sqrt(3), about 1.732, and with the near value of 0.5 the
    // radius is about 2.232.
    const std::map<std::string, std::vector<float>> expected = {
        {"Position", {3, 0, 0}},
        {"Rotation", {0, 30, 0}},
        {"Scale", {1, 1, 1}},
        // Half the diagonal of a 2-unit cube centred on the origin, plus
        // the near value.
        {"BoundingRadius", {std::sqrt(3.0f) + 0.5f}},
        {"IsCameraInside", {0}},
        {"NodeIndex", {1}},
    };
    for (const auto& [semantic, values] : expected)
    {
        ASSERT_TRUE(send(*bind, constant(semantic), use));
        expectFloats(sent("p:c"), values, semantic);
    }
    node->setPosition({0, 0, -10.4f}); // the camera is just outside, within near
    node->updateAbsolutePosition();
    // The distance from the camera to the node's centre has dropped from sqrt(109), about 10.4, to
    // 0.4, so the answer turns from 0 to 1.
    ASSERT_TRUE(send(*bind, constant("IsCameraInside"), use));
    expectFloats(sent("p:c"), {1}, "inside");

    KeLogCapture log;
    // A default SKePassUse names no node, and returning false reports that the draw's values can't
    // be supplied.
    EXPECT_FALSE(bind->onSetMaterial({}, SKePassUse(), 0));
    EXPECT_NE(log.text().find("CKeEffectBindNode::onSetMaterial : Missing matExt->Node"),
              std::string::npos);
}

TEST_F(Binds, SurfaceChannelsComeFromTheDrawnMaterialsSurface)
{
    irr::scene::ISceneNode* node = addObject({0, 0, 0});
    const KeIrrPtr<CKeSurfaceLightwave> surface =
        KeIrrPtr<CKeSurfaceLightwave>::adopt(new CKeSurfaceLightwave());
    // A vector, a float and an integer channel are set, one of each kind the bind has to convert.
    surface->setVector(KE_CH_BASE_COLOR, {0.25f, 0.5f, 0.75f});
    surface->setFloat(KE_CH_GLOSSINESS, 0.75f);
    surface->setInt(KE_CH_SIDEDNESS, 2);
    sceneExt->getNodeExt(node)->setSurface(0, surface.get());
    const auto bind = make<CKeEffectBindLightwave>(sources);
    SKePassUse use;
    use.node = node;

    ASSERT_TRUE(send(*bind, constant("LW_BaseColor", EKeFxType::Float3), use));
    expectFloats(sent("p:c"), {0.25f, 0.5f, 0.75f}, "BaseColor");
    ASSERT_TRUE(send(*bind, constant("LW_Glossiness", EKeFxType::Float), use));
    expectFloats(sent("p:c"), {0.75f}, "Glossiness");
    // Roughness was never set on the surface; it is worked out as 1 - 0.75 from the glossiness.
    ASSERT_TRUE(send(*bind, constant("LW_Roughness", EKeFxType::Float), use));
    expectFloats(sent("p:c"), {0.25f}, "Roughness");
    ASSERT_TRUE(send(*bind, constant("LW_Sidedness", EKeFxType::Int, 2, 1), use));
    expectFloats(sent("p@2"), {2}, "Sidedness by register");
    // A known channel is still refused when the constant's type can't take it, and so is a channel
    // name that doesn't exist.
    EXPECT_FALSE(send(*bind, constant("LW_BaseColor", EKeFxType::Float4x4), use));
    EXPECT_FALSE(send(*bind, constant("LW_Shininess", EKeFxType::Float), use));

    KeLogCapture log;
    // Only slot 0 was given a surface, so index 1 finds none and the call has to fail.
    use.materialIndex = 1;
    EXPECT_FALSE(bind->onSetMaterial({}, use, 0));
    EXPECT_NE(log.text().find("CKeEffectBindLightwave::onSetMaterial : Missing Surface at index 1"),
              std::string::npos);
}

// A stand-alone particle surface for the test below. The shading is public so that the test can
// fill it in before sending; the other overrides leave their output arguments untouched and return
// fixed answers.
class TestParticleSurface final : public IKeSurfaceLightwaveHV
{
public:
    bool needsTangents() const override { return false; }
    bool getEffectCompileParameters(int&, SKeShaderDefine*, int&,
                                    const SKeSurfaceNodeFacts*) const override
    {
        return false;
    }
    bool setEffectTextures(CKeEffect&) const override { return true; }
    bool setEffectTextureOnMaterial(const CKeEffect&, int, int,
                                    irr::video::SMaterial&) const override
    {
        return true;
    }
    void getBaseTexture(irr::video::SMaterialLayer&) const override {}
    const SKeParticleShading& getParticleShading() const override { return shading; }
    SKeParticleShading shading;
};

TEST_F(Binds, ParticleValuesComeFromTheHyperVoxelsSurface)
{
    irr::scene::ISceneNode* node = addObject({0, 0, 0});
    const auto surface = KeIrrPtr<TestParticleSurface>::adopt(new TestParticleSurface());
    surface->shading.size = 0.5f;
    // Two keys pair a parameter with a value: 0 with 1 and 100 with 3.
    surface->shading.sizeKeyCount = 2;
    surface->shading.sizeKeyParams = {0, 100};
    surface->shading.sizeKeyValues = {1, 3};
    sceneExt->getNodeExt(node)->setSurface(0, surface.get());
    CKeEffectBindLightwaveHV bind;
    SKePassUse use;
    use.node = node;
    ASSERT_TRUE(send(bind, constant("LWHV_Size", EKeFxType::Float), use));
    expectFloats(sent("p:c"), {0.5f}, "size");
    ASSERT_TRUE(send(bind, constant("LWHV_SizeNumKeys", EKeFxType::Float), use));
    expectFloats(sent("p:c"), {2}, "key count");
    // A scalar array takes a register per key.
    ASSERT_TRUE(send(bind, constant("LWHV_SizeKeyValues", EKeFxType::Float, 5, 2), use));
    // Each key sits in the first component of its own register and the other three are zero, which
    // is why two keys make eight floats.
    expectFloats(sent("p@5"), {1, 0, 0, 0, 3, 0, 0, 0}, "keys by register");
    ASSERT_TRUE(send(bind, constant("LWHV_SizeKeyParams", EKeFxType::Float), use));
    // By name the keys are packed. The third float is past the two keys in use and reads zero.
    expectFloats(sent("p:c"), {0, 100, 0}, "keys by name");

    // A LightWave surface is not a particle surface.
    const auto plain = KeIrrPtr<CKeSurfaceLightwave>::adopt(new CKeSurfaceLightwave());
    // This replaces the particle surface in slot 0, so the same node and index now lead to a
    // surface of another type.
    sceneExt->getNodeExt(node)->setSurface(0, plain.get());
    KeLogCapture log;
    EXPECT_FALSE(bind.onSetMaterial({}, use, 0));
    EXPECT_NE(log.text().find("Unexpected Surface type != EKEST_LIGHTWAVEHV at index 0"),
              std::string::npos);
}

TEST_F(Binds, MouseIsAFractionOfTheScreen)
{
    CKeEventReceiver events;
    // The receiver drops events while it is disabled, so this has to come before OnEvent.
    events.setEnabled(true);
    irr::SEvent event{};
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
    event.MouseInput.X = 160;
    event.MouseInput.Y = 90;
    event.MouseInput.ButtonStates = irr::EMBSM_LEFT;
    events.OnEvent(event);
    // The sources now refer to a local receiver, so the bind may be used only while this test
    // runs.
    sources->events = &events;
    const auto bind = make<CKeEffectBindEvent>(sources);
    ASSERT_TRUE(send(*bind, constant("Mouse")));
    // 160 of 640 and 90 of 360 are both 0.25. The last two values are the left and the right
    // button.
    expectFloats(sent("p:c"), {0.25f, 0.25f, 1, 0}, "Mouse");
}

} // namespace
