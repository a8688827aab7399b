// Shader programs through the OpenGL driver extension: what the cache and a
// hot reload hand the driver is what ends up on screen.
#include "core/KeLog.h"
#include "shader/CKeGPUProgrammingServices.h"
#include "tests/render/gl/KeGLTestSupport.h"

#include <filesystem>
#include <random>

namespace
{

using irr::video::SColor;

// colour() comes from the include and SCALE from the request's macros, so the pass needs both to
// compile. vs_main passes positions through untransformed.
const char* kPass = "#include \"Colour.hlsl\"\n"
                    "float4 vs_main(float4 pos : POSITION) : POSITION { return pos; }\n"
                    "float4 ps_main() : COLOR0 { return colour() * SCALE; }\n";

// std::to_string prints six decimals, so colourSource(1, 0, 0) returns float4(1.000000, 0.000000,
// 0.000000, 1), which is opaque red.
std::string colourSource(float r, float g, float b)
{
    return "float4 colour() { return float4(" + std::to_string(r) + ", " + std::to_string(g) +
           ", " + std::to_string(b) + ", 1); }\n";
}

// The request takes a bare pointer with no count, so the empty last entry marks the end of the
// list.
const SKeShaderDefine kFull[] = {{"SCALE", "1.0"}, {}};

class ShaderHotReload : public KeGLTest
{
protected:
    void SetUp() override
    {
        KeGLTest::SetUp();
        // A fatal assertion in the base SetUp leaves just that function; without this check the
        // steps below would go on to use the device and manager.
        if (HasFatalFailure())
            return;
        std::random_device random;
        root_ = std::filesystem::temp_directory_path() /
                ("kest-effects-gl-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(root_ / "shadersCache");
        shader_ = write("shadersPP/Pass.hlsl", kPass);
        colour_ = write("shadersPP/Colour.hlsl", colourSource(1, 0, 0));
        keSetLogLevel(KE_LOG_DEBUG);
        keSetPrintSink([this](std::string_view text) { log_ += text; });
        restart();
    }

    void TearDown() override
    {
        // The sink captures this fixture, so it has to be detached before the fixture is
        // destroyed.
        keSetPrintSink({});
        keSetLogLevel(KE_LOG_INFO);
        // Released before the base TearDown, because the services were built on the fixture's
        // device and driver extension.
        services_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        KeGLTest::TearDown();
    }

    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // caller compiles it.
    std::string write(const std::string& relative, const std::string& text)
    {
        const auto file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return file.generic_string();
    }

    // Plays the part of a new program run: the services object is replaced, while the cache
    // folder, the sources and the driver stay.
    void restart()
    {
        services_ = KeIrrPtr<CKeGPUProgrammingServices>::adopt(new CKeGPUProgrammingServices(
            device.get(), KeIrrPtr<IKeShaderBackend>::share(manager->getVideoDriverExt())));
        services_->setCacheDirectory((root_ / "shadersCache").generic_string().c_str(),
                                     CacheRead | CacheCheckDates | CacheWrite);
    }

    // ASSERT macros need a void function, so a failure is recorded with EXPECT here and the tests
    // assert on the returned type themselves.
    int passMaterial()
    {
        SKeShaderRequest request;
        request.vertexFile = request.pixelFile = shader_;
        request.vertexEntry = "vs_main";
        request.pixelEntry = "ps_main";
        request.macros = kFull;
        irr::core::stringc error;
        const int type = services_->getShaderMaterial(request, &error);
        EXPECT_GE(type, 0) << error.c_str();
        return type;
    }

    // The quad spans -0.5 to 0.5 on both axes, so the middle pixel shows the material and not the
    // black given to frame().
    SColor centre(int type)
    {
        irr::video::SMaterial material;
        material.MaterialType = static_cast<irr::video::E_MATERIAL_TYPE>(type);
        return frame(SColor(255, 0, 0, 0), [&] { drawQuad(material, -0.5f, -0.5f, 0.5f, 0.5f); })
            .at(kSize / 2, kSize / 2);
    }

    // Clears the log after counting, so each call covers the time since the previous one. A
    // material with a vertex and a pixel shader counts as two.
    int compilesLogged()
    {
        int count = 0;
        for (size_t at = log_.find("KeGPU: compile shader "); at != std::string::npos;
             at = log_.find("KeGPU: compile shader ", at + 1))
            ++count;
        log_.clear();
        return count;
    }

    std::filesystem::path root_;
    std::string shader_;
    std::string colour_;
    std::string log_;
    KeIrrPtr<CKeGPUProgrammingServices> services_;
};

TEST_F(ShaderHotReload, AnEditedIncludeChangesWhatTheMaterialDraws)
{
    const int type = passMaterial();
    ASSERT_GE(type, 0);
    EXPECT_EQ(compilesLogged(), 2);
    EXPECT_EQ(centre(type), SColor(255, 255, 0, 0));

    write("shadersPP/Colour.hlsl", colourSource(0, 1, 0));
    std::vector<int> updated;
    irr::core::stringc error;
    // Just the include is named as changed; the material must be found through its recorded
    // includes, and it keeps its type number.
    ASSERT_TRUE(services_->updateShaders({colour_}, updated, nullptr, &error)) << error.c_str();
    EXPECT_EQ(updated, std::vector<int>{type});
    EXPECT_EQ(centre(type), SColor(255, 0, 255, 0));

    // A broken edit keeps the last good program on screen.
    write("shadersPP/Colour.hlsl", "float4 colour() { return oops; }\n");
    updated.clear();
    EXPECT_FALSE(services_->updateShaders({colour_}, updated, nullptr, &error));
    EXPECT_TRUE(updated.empty());
    EXPECT_NE(std::string(error.c_str()).find("Failed to compile " + shader_), std::string::npos);
    EXPECT_EQ(centre(type), SColor(255, 0, 255, 0));
}

TEST_F(ShaderHotReload, ANewRunDrawsFromTheCacheWithoutCompiling)
{
    const int first = passMaterial();
    ASSERT_GE(first, 0);
    write("shadersPP/Colour.hlsl", colourSource(0, 0, 1));
    std::vector<int> updated;
    ASSERT_TRUE(services_->updateShaders({colour_}, updated, nullptr, nullptr));
    // Discards the compiles of the first request and of the reload, so the next count covers the
    // second run alone.
    compilesLogged();

    restart();
    const int type = passMaterial();
    ASSERT_GE(type, 0);
    EXPECT_EQ(compilesLogged(), 0);
    // Blue is the reloaded colour. Red here would mean the cache still held the program from
    // before the edit.
    EXPECT_EQ(centre(type), SColor(255, 0, 0, 255));
}

} // namespace
