// What the display tests share: an OpenGL device with the engine manager,
// frames read back through the driver extension, shader files from the test
// data folder and a constant callback that sets constants by HLSL name.
#pragma once

#include "core/KeLog.h"
#include "render/CKeManager.h"
#include "render/gl/CKeGLVideoDriverExt.h"
#include "tests/KeLogCapture.h"
#include "tests/render/KeTestDevice.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Binary mode keeps the bytes as stored, line ends included. A file that cannot be opened gives an
// empty string, so a wrong name shows up later, for example as a failed compile.
inline std::string keReadTestFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string keShaderPath(const std::string& name)
{
    return std::string(KEST_SOURCE_DIR) + "/tests/render/data/shaders/" + name;
}

// Opens includes from the test shader folder and remembers what it opened.
class KeTestIncludes final : public IKeIncludeCallback
{
public:
    bool open(const char* fileName, const void*, const void** outData, size_t* outSize) override
    {
        std::ifstream in(keShaderPath(fileName), std::ios::binary);
        if (!in)
            return false;
        // The map owns the string through a unique_ptr, so the text stays at one address while
        // entries come and go. A string stored by value could move its characters, because short
        // strings live inside the object, and outData would then dangle.
        auto text = std::make_unique<std::string>(keReadTestFile(keShaderPath(fileName)));
        *outData = text->data();
        *outSize = text->size();
        opened.push_back(fileName);
        // std::move is just a cast here; text still holds the string when text->data() forms the
        // key.
        open_[text->data()] = std::move(text);
        return true;
    }
    // Frees the text. A pointer that open() did not hand out, or one already closed, erases
    // nothing and gives false.
    bool close(const void* data) override { return open_.erase(data) == 1; }

    std::vector<std::string> opened;
    // Includes opened and not yet closed; 0 after a compile means that each open() was paired with
    // a close().
    size_t stillOpen() const { return open_.size(); }

private:
    std::map<const void*, std::unique_ptr<std::string>> open_;
};

// Sets WorldViewProj from the driver's transforms and any float constants by name.
class KeTestConstants final : public irr::video::IShaderConstantSetCallBack
{
public:
    void OnSetConstants(irr::video::IMaterialRendererServices* services, irr::s32) override
    {
        irr::video::IVideoDriver* driver = services->getVideoDriver();
        // Irrlicht's product applies the right-hand matrix first, so the chain starts at
        // projection and ends at world: a vertex goes through world, view, then projection.
        irr::core::matrix4 wvp = driver->getTransform(irr::video::ETS_PROJECTION);
        wvp *= driver->getTransform(irr::video::ETS_VIEW);
        wvp *= driver->getTransform(irr::video::ETS_WORLD);
        if (setWorldViewProj)
            services->setVertexShaderConstant("WorldViewProj", wvp.pointer(), 16);
        // The count is in floats, not in registers: a direction of three values passes 3.
        for (const auto& [name, values] : pixelFloats)
            services->setPixelShaderConstant(name.c_str(), values.data(),
                                             static_cast<int>(values.size()));
        for (const auto& [name, values] : vertexFloats)
            services->setVertexShaderConstant(name.c_str(), values.data(),
                                              static_cast<int>(values.size()));
        ++calls;
    }

    bool setWorldViewProj = true;
    std::map<std::string, std::vector<float>> pixelFloats;
    std::map<std::string, std::vector<float>> vertexFloats;
    // Grows by one with each callback run, so a test can tell whether constants were requested at
    // all.
    int calls = 0;
};

struct KeFrame
{
    std::vector<irr::video::SColor> pixels;
    irr::core::dimension2du size;

    // Row by row without padding or a bounds check: in a 128 x 128 frame, at(64, 64) reads index
    // 64 * 128 + 64 = 8256.
    irr::video::SColor at(irr::u32 x, irr::u32 y) const { return pixels[y * size.Width + x]; }
    // True where a pixel differs from the background in red, green or blue. Alpha is masked out,
    // so 0xFF0000FF against 0x000000FF counts as background.
    std::vector<bool> mask(irr::video::SColor background) const
    {
        std::vector<bool> out(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            out[i] = (pixels[i].color & 0x00ffffffu) != (background.color & 0x00ffffffu);
        return out;
    }
};

// The device is shared by the whole run, while the manager and its extension are made anew for
// each test. A derived SetUp must check HasFatalFailure() after calling this one, because a failed
// ASSERT leaves just the function it stands in.
class KeGLTest : public ::testing::Test
{
protected:
    static constexpr irr::u32 kSize = 128;

    void SetUp() override
    {
        device = sharedDevice();
        ASSERT_TRUE(device) << "no OpenGL device (is a display available?)";
        driver = device->getVideoDriver();
        smgr = device->getSceneManager();
        manager = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
        // The cast gives null when the manager made another kind of extension; the assertion then
        // stops the test before its body uses ext.
        ext = dynamic_cast<CKeGLVideoDriverExt*>(manager->getVideoDriverExt());
        ASSERT_NE(ext, nullptr);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, and without a device smgr
        // and driver are still null.
        if (!device)
            return;
        // The device lives on into the next test, so nodes and named textures must not be left on
        // it.
        smgr->clear();
        driver->removeAllTextures();
        driver->setRenderTarget(nullptr, false, false);
    }

    // One window for the whole run: X servers do not like windows that come
    // and go many times a second, and the GL context costs more than a test.
    static KeIrrPtr<irr::IrrlichtDevice> sharedDevice()
    {
        // Created on the first call. A failed attempt is kept as well: later tests get the same
        // null pointer and fail in SetUp without trying again.
        static const KeIrrPtr<irr::IrrlichtDevice> device =
            keTestDevice(irr::video::EDT_OPENGL, kSize, kSize);
        return device;
    }

    // Returns a value, so it cannot use ASSERT: a failed compile is recorded with the compiler's
    // messages and the caller carries on with whatever code holds.
    std::vector<uint8_t> compile(const std::string& file, const char* entry, bool pixel,
                                 const std::vector<SKeShaderDefine>& defines = {})
    {
        const std::string text = keReadTestFile(keShaderPath(file));
        std::vector<SKeShaderDefine> list = defines;
        // source.defines is a bare pointer without a count, so an empty entry closes the list. The
        // list is a local copy that has to live until compileShader returns.
        list.push_back({});
        SKeHlslSource source;
        source.text = text;
        source.entryPoint = entry;
        source.stage = pixel ? EKeShaderStage::Pixel : EKeShaderStage::Vertex;
        source.defines = list.data();
        source.includes = &includes;
        std::vector<uint8_t> code;
        irr::core::stringc errors;
        EXPECT_TRUE(ext->compileShader(source, code, &errors)) << errors.c_str();
        return code;
    }

    // Compiles both stages from one file and returns the material number, which callers cast to
    // E_MATERIAL_TYPE.
    int material(const std::string& file, const char* vertexEntry, const char* pixelEntry,
                 irr::video::IShaderConstantSetCallBack* callback,
                 irr::video::E_MATERIAL_TYPE base = irr::video::EMT_SOLID)
    {
        const auto vs = compile(file, vertexEntry, false);
        const auto ps = compile(file, pixelEntry, true);
        return ext->addShaderMaterialFromTokens(vs, ps, base, callback, 0);
    }

    // A quad given in clip space (x right, y up), drawn with identity transforms.
    void drawQuad(const irr::video::SMaterial& material, float x0, float y0, float x1, float y1,
                  float z = 0.5f, float u0 = 0.f, float v0 = 0.f, float u1 = 1.f, float v1 = 1.f)
    {
        const irr::core::matrix4 identity;
        driver->setTransform(irr::video::ETS_WORLD, identity);
        driver->setTransform(irr::video::ETS_VIEW, identity);
        driver->setTransform(irr::video::ETS_PROJECTION, identity);
        const irr::video::SColor white(255, 255, 255, 255);
        // Clockwise from the top left. v0 goes with the upper edge y1, so the texture's first row
        // lands at the top.
        const irr::video::S3DVertex vertices[4] = {{x0, y1, z, 0, 0, -1, white, u0, v0},
                                                   {x1, y1, z, 0, 0, -1, white, u1, v0},
                                                   {x1, y0, z, 0, 0, -1, white, u1, v1},
                                                   {x0, y0, z, 0, 0, -1, white, u0, v1}};
        const irr::u16 indices[6] = {0, 1, 2, 0, 2, 3};
        // A copy, since the caller's material is const. With culling off, a quad with swapped
        // corners is drawn too.
        irr::video::SMaterial m = material;
        m.BackfaceCulling = false;
        m.Lighting = false;
        driver->setMaterial(m);
        driver->drawIndexedTriangleList(vertices, 4, indices, 2);
    }

    // The same defines go to both stages, and the entry points are fixed as vs_main and ps_main.
    int material(const std::string& file, const std::vector<SKeShaderDefine>& defines,
                 irr::video::IShaderConstantSetCallBack* callback,
                 irr::video::E_MATERIAL_TYPE base = irr::video::EMT_SOLID)
    {
        const auto vs = compile(file, "vs_main", false, defines);
        const auto ps = compile(file, "ps_main", true, defines);
        return ext->addShaderMaterialFromTokens(vs, ps, base, callback, 0);
    }

    KeFrame frame(irr::video::SColor clear, const std::function<void()>& draw)
    {
        KeFrame out;
        driver->beginScene(true, true, clear);
        draw();
        // Read before endScene, which presents the frame; the back buffer's content is not
        // dependable after that.
        EXPECT_TRUE(ext->readPixels(out.pixels, out.size));
        driver->endScene();
        return out;
    }

    // Declared before manager and therefore destroyed after it, as the manager was built on this
    // device. driver, smgr and ext are borrowed pointers.
    KeIrrPtr<irr::IrrlichtDevice> device;
    irr::video::IVideoDriver* driver = nullptr;
    irr::scene::ISceneManager* smgr = nullptr;
    KeIrrPtr<CKeManager> manager;
    CKeGLVideoDriverExt* ext = nullptr;
    KeTestIncludes includes;
};
