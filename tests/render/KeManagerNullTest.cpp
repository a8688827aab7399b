/*
 * Runs the manager on Irrlicht's null driver, where it must still come up complete although
 * nothing can be drawn. Each test gets its own device and manager from the fixture. The tests
 * follow the services handed out by the manager, the refusals of its driver extension, and the
 * path of an event from the device into the manager's recorder. The last one checks that releasing
 * the manager detaches that recorder from the device.
 */
#include "render/CKeManager.h"
#include "render/CKeNullVideoDriverExt.h"
#include "tests/render/KeTestDevice.h"

#include <gtest/gtest.h>

namespace
{

class NullManager : public ::testing::Test
{
protected:
    // The setup is done here and not in a constructor because a failing ASSERT returns from the
    // function, which a constructor does not allow, and then keeps the test body from running.
    void SetUp() override
    {
        device = keTestDevice(irr::video::EDT_NULL);
        ASSERT_TRUE(device);
        manager = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
    }

    // Members are destroyed in reverse order, so the manager goes first, while the device whose
    // event receiver it clears still exists.
    KeIrrPtr<irr::IrrlichtDevice> device;
    KeIrrPtr<CKeManager> manager;
};

TEST_F(NullManager, StartsWithTheNullExtension)
{
    EXPECT_TRUE(manager->succeeded());
    ASSERT_NE(manager->getVideoDriverExt(), nullptr);
    EXPECT_NE(dynamic_cast<CKeNullVideoDriverExt*>(manager->getVideoDriverExt()), nullptr);
    ASSERT_NE(manager->getEventReceiver(), nullptr);
}

// The services the engine reaches through the manager: each is made once,
// handed out without a new reference, and wired to this manager and device.
TEST_F(NullManager, HandsOutItsOwnServices)
{
    CKeSceneManager* sceneExt = manager->getSceneManager();
    ASSERT_NE(sceneExt, nullptr);
    EXPECT_EQ(sceneExt->getManager(), manager.get());
    ASSERT_NE(manager->getSceneDrawList(), nullptr);
    ASSERT_NE(manager->getSurfaceManager(), nullptr);
    CKeRendererManager* renderers = manager->getRendererManager();
    ASSERT_NE(renderers, nullptr);
    IKeManager& asInterface = *manager;
    EXPECT_EQ(asInterface.getSceneManager(), sceneExt);
    EXPECT_EQ(asInterface.getRendererManager(), renderers);
    EXPECT_EQ(asInterface.getSceneDrawList(), manager->getSceneDrawList());
    // The counts are read after the getters have been called several times, so one that added a
    // reference would show up as more than 1. Callers must therefore not drop what these getters
    // return.
    EXPECT_EQ(sceneExt->getReferenceCount(), 1);
    EXPECT_EQ(renderers->getReferenceCount(), 1);
    EXPECT_EQ(manager->getSceneDrawList()->getReferenceCount(), 1);
    // Real objects: the renderer manager makes contexts and renderers on the
    // null device, the surface manager surfaces by tag.
    const KeIrrPtr<IKeRendererCtx> context = renderers->createContextSimple();
    ASSERT_TRUE(context);
    EXPECT_TRUE(renderers->createRendererSimple(context.get()));
    ASSERT_NE(renderers->getLastFrameInfo(), nullptr);
    // A created surface, unlike the services above, belongs to the caller, so it is adopted here
    // and released at the end of the statement.
    EXPECT_TRUE(
        KeIrrPtr<IKeSurface>::adopt(manager->getSurfaceManager()->createSurface("lightwave")));
    // The draw list collects the device's scene.
    device->getSceneManager()->addCubeSceneNode();
    // The cube has to be in the scene before collect() runs, because getSolidNodes() only hands
    // out what was gathered. It is the only node added and its default material is solid, hence a
    // count of 1.
    manager->getSceneDrawList()->collect();
    IKeSceneDrawList::NodeArray solid;
    manager->getSceneDrawList()->getSolidNodes(solid);
    EXPECT_EQ(solid.size(), 1u);
}

// Each refusal has its own form: false, -1 where a material number is expected, a null pointer
// from the locks, or a mip count of 0. Null textures and meaningless shader tokens are accepted as
// arguments without a crash.
TEST_F(NullManager, EveryExtensionCallFailsQuietly)
{
    IKeVideoDriverExt* ext = manager->getVideoDriverExt();
    EXPECT_FALSE(ext->isAvailable(EKeDriverFeature::ShaderFromBytecode));
    EXPECT_FALSE(ext->beginScene());
    EXPECT_FALSE(ext->endScene());
    const uint8_t tokens[4] = {1, 2, 3, 4};
    EXPECT_EQ(ext->addShaderMaterialFromTokens(tokens, tokens, 0, nullptr, 0), -1);
    EXPECT_FALSE(ext->replaceShaderMaterialTokens(0, tokens, tokens, nullptr));
    // One rect serves both locks and its bits are checked after them, so neither failing lock may
    // leave a pointer behind.
    SKeLockedRect rect;
    EXPECT_EQ(ext->lockTexture2D(nullptr, EKeLockMode::ReadWrite, 0, rect), nullptr);
    EXPECT_EQ(ext->lockTextureCube(nullptr, EKeLockMode::ReadWrite, 0, 0, rect), nullptr);
    EXPECT_EQ(rect.bits, nullptr);
    EXPECT_EQ(ext->getMipLevelCount(nullptr), 0);
    std::vector<uint8_t> code;
    SKeHlslSource source;
    // This is a well-formed pixel shader, so the failure comes from the extension and not from the
    // text.
    source.text = "float4 main() : COLOR { return 1; }";
    source.stage = EKeShaderStage::Pixel;
    EXPECT_FALSE(ext->compileShader(source, code, nullptr));
    EXPECT_TRUE(code.empty());
    int reg = 5, count = 5, handle = 5;
    EXPECT_FALSE(ext->getPixelShaderConstantDesc(0, "x", reg, count));
    EXPECT_FALSE(ext->getVertexShaderConstantHandle(0, "x", handle));
}

// In Irrlicht the user receiver sees a posted event first and stops it by returning true. The
// false results show that the recorder only takes notes and lets the event go on to the GUI and
// the scene.
TEST_F(NullManager, TheDeviceSendsItsEventsToTheManagersRecorder)
{
    CKeEventReceiver* receiver = manager->getEventReceiver();
    ASSERT_EQ(device->getEventReceiver(), receiver);
    receiver->setEnabled(true);
    irr::SEvent key{};
    key.EventType = irr::EET_KEY_INPUT_EVENT;
    key.KeyInput.Key = irr::KEY_KEY_A;
    key.KeyInput.PressedDown = true;
    key.KeyInput.Shift = true;
    EXPECT_FALSE(device->postEventFromUser(key));
    EXPECT_EQ(receiver->keyState(irr::KEY_KEY_A), 1);
    // The shift state comes from the flag carried by the A key's event, not from a press of a
    // shift key, and is read through keyState() under an index of its own.
    EXPECT_EQ(receiver->keyState(CKeEventReceiver::kShiftState), 1);

    irr::SEvent mouse{};
    mouse.EventType = irr::EET_MOUSE_INPUT_EVENT;
    mouse.MouseInput.X = 12;
    mouse.MouseInput.Y = 34;
    mouse.MouseInput.Wheel = -1.f;
    mouse.MouseInput.Event = irr::EMIE_MOUSE_WHEEL;
    EXPECT_FALSE(device->postEventFromUser(mouse));
    EXPECT_EQ(receiver->mouseX(), 12);
    EXPECT_EQ(receiver->mouseY(), 34);
    EXPECT_FLOAT_EQ(receiver->wheel(), -1.f);

    irr::SEvent stick{};
    stick.EventType = irr::EET_JOYSTICK_INPUT_EVENT;
    // Only joystick 0 is recorded. The event from joystick 1 leaves the buttons at 0, and the same
    // button states sent again as joystick 0 are stored as 7.
    stick.JoystickEvent.Joystick = 1;
    stick.JoystickEvent.ButtonStates = 7;
    EXPECT_FALSE(device->postEventFromUser(stick));
    EXPECT_EQ(receiver->joystickButtons(), 0u);
    stick.JoystickEvent.Joystick = 0;
    stick.JoystickEvent.Axis[1] = -300;
    EXPECT_FALSE(device->postEventFromUser(stick));
    EXPECT_EQ(receiver->joystickButtons(), 7u);
    EXPECT_EQ(receiver->joystickAxis(1), -300);
}

TEST_F(NullManager, TheDeviceLetsGoOfTheRecorderWithTheManager)
{
    // The fixture holds the last reference, so this destroys the manager. Irrlicht keeps the
    // receiver as a plain pointer, and without the detaching the device would send its next event
    // to a deleted object.
    manager.reset();
    EXPECT_EQ(device->getEventReceiver(), nullptr);
}

} // namespace
