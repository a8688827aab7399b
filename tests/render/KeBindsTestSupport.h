// A scene for the engine's binds and a recording stand-in for the material
// renderer: each semantic is resolved as the builder does and sent for one
// draw, by register or by name.
#pragma once

#include "effects/CKeEffectBind.h"
#include "effects/CKeEffectBindSemanticMap.h"
#include "effects/CKeSurfaceLightwave.h"
#include "effects/IKeSurfaceLightwaveHV.h"
#include "effects/SKePassUse.h"
#include "render/CKeEffectBindCamera.h"
#include "render/CKeEffectBindEvent.h"
#include "render/CKeEffectBindLastFrameInfo.h"
#include "render/CKeEffectBindLight.h"
#include "render/CKeEffectBindLightParams.h"
#include "render/CKeEffectBindLightwave.h"
#include "render/CKeEffectBindLightwaveHV.h"
#include "render/CKeEffectBindMaterial.h"
#include "render/CKeEffectBindNode.h"
#include "render/CKeEffectBindNodeExt.h"
#include "render/CKeEffectBindObject.h"
#include "render/CKeEffectBindProbes.h"
#include "render/CKeEffectBindScreen.h"
#include "render/CKeEffectBindTime.h"
#include "render/CKeEffectBindTransform.h"
#include "render/CKeEventReceiver.h"
#include "render/CKeLastFrameInfo.h"
#include "render/CKeManager.h"
#include "render/CKeSceneManager.h"
#include "render/IKeProbes.h"
#include "render/IKeSceneNodeExt.h"
#include "tests/KeLogCapture.h"
#include "tests/render/KeTestDevice.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

using irr::core::matrix4;
using irr::core::vector3df;

// Keys: "p:name" / "v:name" by name, "p@register" / "v@register" by
// register (four floats per register).
class RecordingServices final : public irr::video::IMaterialRendererServices
{
public:
    // The driver is only kept and handed back by getVideoDriver, so it has to outlive these
    // services.
    explicit RecordingServices(irr::video::IVideoDriver* driver) : driver_(driver) {}

    // Nothing is kept of render states: only constants end up in `values`, so a test cannot see a
    // state that was set through here.
    void setBasicRenderStates(const irr::video::SMaterial&, const irr::video::SMaterial&,
                              bool) override
    {
    }
    bool setVertexShaderConstant(const irr::c8* name, const irr::f32* f, int count) override
    {
        return record(std::string("v:") + name, f, count);
    }
    // Booleans leave an empty vector under their key. That shows that the call was made, but not
    // which values came with it.
    bool setVertexShaderConstant(const irr::c8* name, const bool*, int) override
    {
        return record(std::string("v:") + name, nullptr, 0);
    }
    // Integers are stored as floats, so tests can compare them with the same helper as the float
    // constants.
    bool setVertexShaderConstant(const irr::c8* name, const irr::s32* ints, int count) override
    {
        return recordInts(std::string("v:") + name, ints, count);
    }
    // `amount` counts registers, not floats. Two registers from 5 store eight floats under "v@5"
    // and nothing under "v@6", so a test has to ask for the first register of the upload.
    void setVertexShaderConstant(const irr::f32* data, irr::s32 start, irr::s32 amount) override
    {
        record("v@" + std::to_string(start), data, amount * 4);
    }
    bool setPixelShaderConstant(const irr::c8* name, const irr::f32* f, int count) override
    {
        return record(std::string("p:") + name, f, count);
    }
    bool setPixelShaderConstant(const irr::c8* name, const bool*, int) override
    {
        return record(std::string("p:") + name, nullptr, 0);
    }
    bool setPixelShaderConstant(const irr::c8* name, const irr::s32* ints, int count) override
    {
        return recordInts(std::string("p:") + name, ints, count);
    }
    void setPixelShaderConstant(const irr::f32* data, irr::s32 start, irr::s32 amount) override
    {
        record("p@" + std::to_string(start), data, amount * 4);
    }
    irr::video::IVideoDriver* getVideoDriver() override { return driver_; }

    // The last write to a key wins. Values pile up over several sends in one test, and a new test
    // starts empty because SetUp makes new services.
    std::map<std::string, std::vector<float>> values;

private:
    // The data is copied, since the caller's buffer may be gone by the time a test looks.
    // Returning true tells the bind that the constant was found, whatever its name.
    bool record(const std::string& key, const irr::f32* data, int count)
    {
        values[key] = data ? std::vector<float>(data, data + count) : std::vector<float>();
        return true;
    }
    bool recordInts(const std::string& key, const irr::s32* data, int count)
    {
        std::vector<float> out;
        for (int i = 0; i < count; ++i)
            out.push_back(float(data[i]));
        values[key] = out;
        return true;
    }
    irr::video::IVideoDriver* driver_;
};

// Describes one shader constant. The symbol is "c" for all of them, so constants of the same stage
// are told apart by semantic, type and registers, and two sent under that name would overwrite
// each other in the recording. The component count is derived from the type, so the two cannot
// disagree.
inline SKeFxConstBind constant(const std::string& semantic, EKeFxType type = EKeFxType::Float4,
                               int registerIndex = -1, int registerCount = 0,
                               EKeFxShaderStage stage = EKeFxShaderStage::Pixel)
{
    SKeFxConstBind c;
    c.stage = stage;
    c.type = type;
    c.symbol = "c";
    c.semantic = semantic;
    c.components = keFxComponents(type);
    c.registerIndex = registerIndex;
    c.registerCount = registerCount;
    return c;
}

inline std::vector<float> floatsOf(const matrix4& m)
{
    // Two float pointers cannot convert to float, so the braces pick the iterator-range
    // constructor and copy all sixteen elements in storage order.
    return {m.pointer(), m.pointer() + 16};
}

// Compares only as many floats as are expected: three expected values match a sent vector of four,
// and the fourth goes unchecked. A constant that was not sent arrives as an empty vector and fails
// the size check, which also keeps the loop inside `actual`. An empty `expected` passes with
// anything.
inline void expectFloats(const std::vector<float>& actual, const std::vector<float>& expected,
                         const std::string& what)
{
    ASSERT_GE(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-3f) << what << " [" << i << "]";
}

// Probes placed by the test through `positions`, which also sets their count. An index past the
// end throws from at().
class TestProbes final : public IKeProbes
{
public:
    std::vector<vector3df> positions;
    irr::u32 getProbeCount() const override { return irr::u32(positions.size()); }
    vector3df getProbePosition(irr::u32 index) const override { return positions.at(index); }
    // Each index gets its own radius, 10 for the first and 12 for the third, so a mixed-up probe
    // shows in the result.
    irr::f32 getProbeRadius(irr::u32 index) const override { return 10.0f + float(index); }
};

// The null driver keeps no transforms: tests of matrices use OpenGL.
class KeBindsTest : public ::testing::Test
{
protected:
    explicit KeBindsTest(irr::video::E_DRIVER_TYPE type = irr::video::EDT_NULL) : type_(type) {}

    // The order matters: driver and scene are borrowed from the device, and the sources hold plain
    // pointers to the device and the scene extension, which the fixture keeps alive.
    void SetUp() override
    {
        device = keTestDevice(type_, 640, 360);
        ASSERT_TRUE(device) << "no device (is a display available?)";
        driver = device->getVideoDriver();
        scene = device->getSceneManager();
        sceneExt = KeIrrPtr<CKeSceneManager>::adopt(new CKeSceneManager(device.get(), nullptr));
        sources = std::make_shared<SKeBindSources>();
        sources->device = device.get();
        sources->sceneExt = sceneExt.get();
        services = std::make_unique<RecordingServices>(driver);
    }

    // A mesh object at `position` carrying a node extension.
    irr::scene::ISceneNode* addObject(const vector3df& position)
    {
        // The creator's mesh reference is dropped once the node holds its own. The node belongs to
        // the scene, so the returned pointer must not be dropped.
        irr::scene::IMesh* mesh = scene->getGeometryCreator()->createCubeMesh({2, 2, 2});
        irr::scene::ISceneNode* node = scene->addMeshSceneNode(mesh, nullptr, -1, position);
        mesh->drop();
        // No frame is animated here, and that pass is what normally refreshes absolute transforms,
        // so it is done by hand.
        node->updateAbsolutePosition();
        sceneExt->getNodeExt(node);
        return node;
    }

    // Only type, position and colour are chosen; the radius stays at Irrlicht's default. The scene
    // owns the light.
    irr::scene::ILightSceneNode* addLight(const vector3df& position, irr::video::E_LIGHT_TYPE type,
                                          irr::video::SColorf colour)
    {
        irr::scene::ILightSceneNode* light = scene->addLightSceneNode(nullptr, position, colour);
        light->setLightType(type);
        light->updateAbsolutePosition();
        return light;
    }

    // A 90 degree field of view with aspect 1 gives a projection scale of 1 / tan(45°) = 1 in x
    // and y, so at depth 10 the view reaches 10 units to each side. The lens is set before
    // render(), which passes on what it finds at that moment.
    irr::scene::ICameraSceneNode* addCamera(const vector3df& position, const vector3df& target)
    {
        irr::scene::ICameraSceneNode* camera = scene->addCameraSceneNode(nullptr, position, target);
        camera->setFOV(irr::core::PI / 2);
        camera->setAspectRatio(1.0f);
        camera->setNearValue(0.5f);
        camera->setFarValue(100.0f);
        camera->updateAbsolutePosition();
        camera->render(); // hands its view and projection to the driver
        return camera;
    }

    // Resolves `c` as the builder does and, when served, sends it for a draw
    // of `use`; false when the bind does not serve it.
    bool send(IKeEffectBind& bind, SKeFxConstBind c, const SKePassUse& use = {})
    {
        // `c` is a copy, so whatever the bind puts into bindData stays within this call and the
        // caller can send the same constant again.
        const KeFxBindFunction function = bind.getBindFunction(c, c.bindData);
        if (!function)
            return false;
        const irr::video::SMaterial material;
        // A bind that declines the material sends nothing, yet the result is still true: it tells
        // that the semantic is served, not that a value was recorded. Use sent() for that.
        if (bind.onSetMaterial(material, use, 0))
            function(bind, services.get(), c, c.bindData);
        return true;
    }

    // Empty for a key that was not written and also for one written without data. Look into
    // `values` itself to tell the two apart.
    std::vector<float> sent(const std::string& key)
    {
        const auto found = services->values.find(key);
        return found == services->values.end() ? std::vector<float>() : found->second;
    }

    // Members are destroyed in reverse order, so the services, the sources and the scene extension
    // go before the fixture's hold on the device.
    KeIrrPtr<irr::IrrlichtDevice> device;
    irr::video::IVideoDriver* driver = nullptr;
    irr::scene::ISceneManager* scene = nullptr;
    KeIrrPtr<CKeSceneManager> sceneExt;
    std::shared_ptr<SKeBindSources> sources;
    std::unique_ptr<RecordingServices> services;

private:
    irr::video::E_DRIVER_TYPE type_;
};

// Makes a bind of type T on the given sources. The fresh object goes straight into the smart
// pointer, so the caller has nothing to drop.
template <class T> KeIrrPtr<T> make(std::shared_ptr<SKeBindSources> sources)
{
    return KeIrrPtr<T>::adopt(new T(std::move(sources)));
}
