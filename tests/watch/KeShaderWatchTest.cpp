// Shader hot reload: a change to a file that a shader includes, seen by the
// folder watch on its shader folder, recompiles the shader through the
// compiled-shader services and swaps the material type's programs.
#include "watch/KeShaderWatch.h"

#include "KeWatchTestSupport.h"
#include "pack/KeFileSystem.h"
#include "shader/CKeGPUProgrammingServices.h"
#include "tests/render/KeTestDevice.h"
#include "tests/shader/KeFakeShaderBackend.h"

namespace
{

const char* kPass = "#include \"Colour.hlsl\"\n"
                    "float4 vs_main() : POSITION { return 0; }\n"
                    "float4 ps_main() : COLOR { return colour(); }\n";

// Builds a small data folder with one pass and its include, compiles the pass on a fake backend
// and lends the services and folder list to the watches. Each test then starts with a valid
// material whose program it can compare before and after a rebuild.
class ShaderWatch : public KeWatchTest
{
protected:
    void SetUp() override
    {
        // Has to run first: it sets dir_, which write() and path() build on, and starts the log
        // capture.
        KeWatchTest::SetUp();
        pass_ = write("shadersPP/Pass.hlsl", kPass);
        colour_ = write("shadersPP/Colour.hlsl", "float4 colour() { return 1; }\n");
        std::filesystem::create_directories(dir_ / "shadersCache");
        device_ = keTestDevice(irr::video::EDT_NULL);
        ASSERT_TRUE(device_);
        backend_ = KeIrrPtr<KeFakeShaderBackend>::adopt(new KeFakeShaderBackend);
        // The backend is shared with the services, so the tests can still read its compile count
        // and materials through backend_.
        services_ = KeIrrPtr<CKeGPUProgrammingServices>::adopt(new CKeGPUProgrammingServices(
            device_.get(), KeIrrPtr<IKeShaderBackend>::share(backend_.get())));
        services_->setCacheDirectory(path("shadersCache").c_str(),
                                     CacheRead | CacheCheckDates | CacheWrite);
        // shadersSURF2 is never created on disk, so shadersPP is the one folder of this list that
        // can be watched.
        folders_ = {path("shadersSURF2"), path("shadersPP")};
        watches_.shaders = services_.get();
        watches_.shaderFolders = &folders_;
        keSetBaseDir(dir_.generic_string().c_str());

        SKeShaderRequest request;
        request.vertexFile = request.pixelFile = pass_;
        request.vertexEntry = "vs_main";
        request.pixelEntry = "ps_main";
        // The request and the watches point at the same folders_, so the include is looked up in
        // the folder that is watched.
        request.includeDirs = &folders_;
        material_ = services_->getShaderMaterial(request);
        ASSERT_GE(material_, 0) << log_;
    }
    void TearDown() override
    {
        // The watches were given services_.get() and the address of folders_, so they are released
        // before the services go.
        watches_.release();
        services_.reset();
        device_.reset();
        keSetBaseDir("");
        KeWatchTest::TearDown();
    }

    // The pixel program the material type runs now.
    std::vector<uint8_t> pixelProgram() { return backend_->materials.at(material_).second; }

    // Polls as the viewer does, once per frame, until a rebuild happened.
    int pollUntilRebuilt()
    {
        int updated = 0;
        // The lambda keeps the result of each poll, so polls giving 0, 0, 1 return 1. If two
        // seconds pass without a rebuild, the result is 0.
        waitFor([&] { return (updated = keShaderWatchPoll()) > 0; });
        return updated;
    }

    KeIrrPtr<irr::IrrlichtDevice> device_;
    std::string pass_;
    std::string colour_;
    std::vector<std::string> folders_;
    KeIrrPtr<KeFakeShaderBackend> backend_;
    KeIrrPtr<CKeGPUProgrammingServices> services_;
    int material_ = -1;
};

TEST_F(ShaderWatch, ChangedIncludeRecompilesTheShaderThatReadsIt)
{
    // Only the folders the data have are watched.
    ASSERT_EQ(keShaderWatchStart(nullptr), 1) << log_;
    EXPECT_TRUE(keFolderWatchExists(2)); // shadersPP
    EXPECT_EQ(keShaderWatchPoll(), 0);
    // Both values are taken after the first, idle poll, so the differences below come from the
    // save alone.
    const auto before = pixelProgram();
    const int compiles = backend_->compileCount;

    write("shadersPP/Colour.hlsl", "float4 colour() { return float4(1, 0, 0, 1); }\n");
    EXPECT_EQ(pollUntilRebuilt(), 1) << log_;
    EXPECT_NE(pixelProgram(), before);
    EXPECT_EQ(backend_->compileCount, compiles + 2); // its vertex and pixel shaders
    EXPECT_NE(log_.find("INFO : detected file change " + colour_), std::string::npos) << log_;
    EXPECT_NE(log_.find("INFO : updating shaders...\n"), std::string::npos);
    EXPECT_NE(log_.find("KeGPU: recompile " + pass_ + " (Pixel)..."), std::string::npos);
    EXPECT_NE(log_.find("INFO : updating shaders done"), std::string::npos);
    // Reset: nothing more to do on the next frames.
    EXPECT_EQ(keShaderWatchPoll(), 0);
}

TEST_F(ShaderWatch, TwoSavesWithinAFrameRebuildOnce)
{
    ASSERT_EQ(keShaderWatchStart(nullptr), 1);
    write("shadersPP/Colour.hlsl", "float4 colour() { return 0.5; }\n");
    write("shadersPP/Colour.hlsl", "float4 colour() { return 0.25; }\n");
    EXPECT_EQ(pollUntilRebuilt(), 1);
    // A second rebuild could also come some frames late, so a single idle poll would not be enough
    // to rule it out.
    for (int frame = 0; frame < 20; ++frame)
        EXPECT_EQ(keShaderWatchPoll(), 0);
    EXPECT_EQ(count("updating shaders...\n"), 1) << log_;
}

TEST_F(ShaderWatch, SceneFolderIsWatchSix)
{
    // The folder must exist before the start. The expected count of 2 is then shadersPP plus this
    // one.
    std::filesystem::create_directories(dir_ / "scene");
    ASSERT_EQ(keShaderWatchStart(path("scene").c_str()), 2);
    EXPECT_TRUE(keFolderWatchExists(KE_SHADER_WATCH_SCENE));
}

TEST_F(ShaderWatch, RebuildTakesBackslashesAndNamesEveryFile)
{
    // The rebuild is called directly with a path such as a\b\Colour.hlsl and no watch is started.
    // The log is still expected to name the file with forward slashes, as colour_ has them.
    std::string windowsStyle = colour_;
    std::replace(windowsStyle.begin(), windowsStyle.end(), '/', '\\');
    const char* paths[] = {windowsStyle.c_str()};
    write("shadersPP/Colour.hlsl", "float4 colour() { return 0.75; }\n");
    EXPECT_EQ(keShadersRebuild(1, paths), 1) << log_;
    EXPECT_NE(log_.find("detected file change " + colour_), std::string::npos);
    // An empty list rebuilds nothing, and its path pointer may then be null.
    EXPECT_EQ(keShadersRebuild(0, nullptr), 0);
}

TEST_F(ShaderWatch, NothingIsWatchedOrRebuiltFromAnArchive)
{
    const auto zip = keTestZipBytes(dir_, {{"shadersPP/Colour.hlsl", "float4 colour();"}});
    ASSERT_EQ(keMountArchiveBytes(zip), 0);
    ASSERT_TRUE(keDataFromArchive());
    EXPECT_EQ(keShaderWatchStart(nullptr), 0);
    // Colour.hlsl still exists on disk from SetUp, so the 0 below is due to the mounted archive
    // and not to an absent file.
    const std::vector<std::string> files = {colour_};
    EXPECT_EQ(keShadersRebuild(files), 0);
    EXPECT_EQ(log_.find("detected file change"), std::string::npos);
}

} // namespace
