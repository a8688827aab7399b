/*
 * Runs the shader service against a fake backend on Irrlicht's null device and checks which
 * requests compile, which are served from memory or the cache folder, and what reaches the log or
 * the error text. The fixture writes a small vertex and pixel source; restart() then swaps in a
 * new backend and service while the folders stay, so a later compileCount shows what the cache
 * saved. Tests request shaders through material(), look up results with onlyEntry() and read
 * driver_->materials for the code the backend received. The tests at the end cover cache flags and
 * the include scan without a service.
 */
#include "KeFakeShaderBackend.h"
#include "KeShaderTestSupport.h"
#include "shader/CKeGPUProgrammingServices.h"
#include "shader/KeShaderIncludes.h"
#include "tests/render/KeTestDevice.h"

#include <gmock/gmock.h>

using testing::HasSubstr;
using testing::Not;

namespace
{

constexpr int kAllCacheFlags = CacheRead | CacheCheckDates | CacheWrite;
constexpr auto kVs30 = irr::video::EVST_VS_3_0;
constexpr auto kPs30 = irr::video::EPST_PS_3_0;

const char* kVertexSource = "float4 vs_main() : POSITION { return 0; }\n";
const char* kPixelSource = "float4 ps_main() : COLOR { return 1; }\n";

class ShaderServicesTest : public KeShaderFolderTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first and restart() last, because the new service takes device_ and
        // the cache folder.
        KeShaderFolderTest::SetUp();
        device_ = keTestDevice(irr::video::EDT_NULL);
        // A fatal assertion returns from SetUp at once, so no service is built on a null device.
        ASSERT_TRUE(device_);
        vs_ = write("shadersPP/Pass.vs.hlsl", kVertexSource);
        ps_ = write("shadersPP/Pass.ps.hlsl", kPixelSource);
        restart();
    }

    // A fresh service and compiler over the same folders: what a second run
    // of the program finds.
    void restart(int flags = kAllCacheFlags)
    {
        // The new backend counts from zero, so after restart() compileCount covers the compiles of
        // that run alone.
        driver_ = KeIrrPtr<KeFakeShaderBackend>::adopt(new KeFakeShaderBackend);
        // Service and fixture hold the same backend object, so flags a test sets on driver_ act
        // inside the service and its counters can be read here.
        services_ = KeIrrPtr<CKeGPUProgrammingServices>::adopt(new CKeGPUProgrammingServices(
            device_.get(), KeIrrPtr<IKeShaderBackend>::share(driver_.get())));
        services_->setCacheDirectory(cacheDir().c_str(), flags);
    }

    // The pass pair with its entry points, vs_3_0 and ps_3_0, no macros.
    SKeShaderRequest request() const
    {
        SKeShaderRequest out;
        out.vertexFile = vs_;
        out.vertexEntry = "vs_main";
        out.pixelFile = ps_;
        out.pixelEntry = "ps_main";
        return out;
    }

    // Returns the material type, or -1 when the request fails. An empty vs or ps keeps the pass
    // file, so a test can swap one stage and leave the other alone. macros and includeDirs are
    // passed on as plain pointers and must live through the call; a null errorText sends failures
    // to the log.
    int material(const SKeShaderDefine* macros = nullptr, irr::core::stringc* errorText = nullptr,
                 irr::video::E_VERTEX_SHADER_TYPE vsTarget = kVs30,
                 irr::video::E_PIXEL_SHADER_TYPE psTarget = kPs30, const std::string& vs = {},
                 const std::string& ps = {}, const std::vector<std::string>* includeDirs = nullptr)
    {
        SKeShaderRequest shaders = request();
        shaders.vertexTarget = vsTarget;
        shaders.pixelTarget = psTarget;
        if (!vs.empty())
            shaders.vertexFile = vs;
        if (!ps.empty())
            shaders.pixelFile = ps;
        shaders.macros = macros;
        shaders.includeDirs = includeDirs;
        return services_->getShaderMaterial(shaders, errorText);
    }

    // Searches by stage and file, and a second match fails the test, which is how a shader stored
    // twice under different keys shows up. Copy anything needed after restart(), since that
    // replaces the service whose entries are searched here.
    const SShaderCompiledEntry& onlyEntry(bool isVertex, const std::string& file) const
    {
        const SShaderCompiledEntry* found = nullptr;
        for (const auto& entry : services_->compiledEntries())
            if (entry.isVertex == isVertex && entry.fileName == file)
            {
                EXPECT_EQ(found, nullptr) << "two entries for " << file;
                found = &entry;
            }
        EXPECT_NE(found, nullptr) << file;
        return *found;
    }

    KeIrrPtr<irr::IrrlichtDevice> device_;
    KeIrrPtr<KeFakeShaderBackend> driver_;
    KeIrrPtr<CKeGPUProgrammingServices> services_;
    std::string vs_;
    std::string ps_;
};

// The two compiles are one vertex and one pixel shader. Both names carry the digest of an empty
// macro text, 32 symbols for 20 bytes. The .inf files exist but are empty: an empty file records
// that there were no macros, while a missing one is a failed match.
TEST_F(ShaderServicesTest, WithoutMacrosWritesTheEmptyTextAndTheEmptyDigest)
{
    const int type = material();
    ASSERT_GE(type, 0);
    EXPECT_EQ(driver_->compileCount, 2);
    const std::string vsName = "shadersPP!Pass.vs!vs_main!3ZVJB5AZ5AKM63EVB1PCZVS9VHG93B7P.vso";
    const std::string psName = "shadersPP!Pass.ps!ps_main!3ZVJB5AZ5AKM63EVB1PCZVS9VHG93B7P.pso";
    // The expected order is the sorted one: Pass.ps before Pass.vs, and a code file before its
    // .inf. Other tests rely on it when they pick from cacheFiles() by position.
    EXPECT_EQ(cacheFiles(),
              (std::vector<std::string>{psName, psName + ".inf", vsName, vsName + ".inf"}));
    EXPECT_EQ(read(cacheDir() + "/" + vsName + ".inf"), "");
    // A material's pair holds the vertex code first; the cache file must contain exactly those
    // bytes, with no header added.
    EXPECT_EQ(read(cacheDir() + "/" + vsName), std::string(driver_->materials[type].first.begin(),
                                                           driver_->materials[type].first.end()));
}

TEST_F(ShaderServicesTest, MacroOrderDoesNotMatterForEntriesFilesOrMaterials)
{
    // The lists differ in order, in a null against an empty definition, and in a null against an
    // empty name as terminator, and must still lead to one key.
    const SKeShaderDefine first[] = {{"SHADOWS", "1"}, {"FOG", nullptr}, {nullptr, nullptr}};
    const SKeShaderDefine second[] = {{"FOG", ""}, {"SHADOWS", "1"}, {"", nullptr}};
    const int type = material(first);
    ASSERT_GE(type, 0);
    EXPECT_EQ(material(second), type);
    EXPECT_EQ(driver_->compileCount, 2);
    EXPECT_EQ(services_->compiledEntries().size(), 2u);
    // Index 1 is the pixel shader's .inf. Its text is the sorted macros, written as name, space,
    // definition and tilde, so FOG without a value becomes "FOG ~".
    EXPECT_EQ(read(cacheDir() + "/" + cacheFiles()[1]), "FOG ~SHADOWS 1~");

    // Another material over the same shaders (other base material) compiles nothing.
    SKeShaderRequest otherBase = request();
    // The base material belongs to the material key but not to the shader key, so a second type
    // appears over the same two compiled entries.
    otherBase.baseMaterial = irr::video::EMT_SOLID_2_LAYER;
    otherBase.macros = second;
    const int other = services_->getShaderMaterial(otherBase);
    EXPECT_NE(other, type);
    EXPECT_EQ(driver_->compileCount, 2);
    EXPECT_EQ(services_->materialEntries().size(), 2u);
}

// Because the target is no part of a shader's key, the first request decides what is compiled: a
// vs_2_0 request that follows a vs_3_0 one gets the existing code.
TEST_F(ShaderServicesTest, TargetsOnlyDifferingShareOneCompiledShader)
{
    ASSERT_GE(material(nullptr, nullptr, kVs30, kPs30), 0);
    irr::core::stringc error;
    // Material keys leave targets out too: the same material type comes back.
    EXPECT_EQ(material(nullptr, &error, irr::video::EVST_VS_2_0, irr::video::EPST_PS_2_0),
              material(nullptr, nullptr, kVs30, kPs30));
    EXPECT_EQ(driver_->compileCount, 2);
    int vertexId = -1;
    int pixelId = -1;
    SKeShaderRequest older = request();
    older.vertexTarget = irr::video::EVST_VS_2_0;
    older.pixelTarget = irr::video::EPST_PS_2_0;
    // This call also hands out the ids of the shaders used, which must be those of the existing
    // entries.
    const int type = services_->addHighLevelShaderMaterial(older, nullptr, &vertexId, &pixelId);
    EXPECT_GE(type, 0);
    EXPECT_EQ(driver_->compileCount, 2);
    EXPECT_EQ(services_->compiledEntries().size(), 2u);
    EXPECT_EQ(vertexId, onlyEntry(true, vs_).id);
    EXPECT_EQ(pixelId, onlyEntry(false, ps_).id);
}

TEST_F(ShaderServicesTest, ThirtyNineMacrosCompileAndFortyDoNot)
{
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("M" + std::to_string(i));
    // The names are complete before c_str() is taken, because a growing vector may move its
    // strings and leave the pointers kept here dangling.
    std::vector<SKeShaderDefine> defines;
    for (int i = 0; i < 39; ++i)
        defines.push_back({names[i].c_str(), "1"});
    // A value-initialised define has a null name and ends the list, so the service counts 39.
    defines.push_back({});
    EXPECT_GE(material(defines.data()), 0);

    // The old terminator's slot becomes the fortieth macro, and a new terminator goes behind it.
    defines.back() = {names[39].c_str(), "1"};
    defines.push_back({});
    irr::core::stringc error;
    EXPECT_EQ(material(defines.data(), &error), -1);
    EXPECT_EQ(std::string(error.c_str()), "Too many defines for shader " + vs_);
    EXPECT_EQ(material(defines.data()), -1);
    EXPECT_THAT(takeLog(), HasSubstr("KeGPU: Too many defines for shader " + vs_));
}

TEST_F(ShaderServicesTest, ASecondRunOnTheSameCacheCompilesNothing)
{
    const SKeShaderDefine macros[] = {{"A", "1"}, {}};
    ASSERT_GE(material(macros), 0);
    // A copy, because restart() drops the service that holds the entry.
    const std::vector<uint8_t> vertexCode = onlyEntry(true, vs_).bytecode;
    restart();
    const int type = material(macros);
    ASSERT_GE(type, 0);
    EXPECT_EQ(driver_->compileCount, 0);
    EXPECT_EQ(driver_->materials[type].first, vertexCode);
    // No compile took place that could report includes, yet an entry loaded from the cache must
    // still list its source file.
    EXPECT_EQ(onlyEntry(true, vs_).includes, std::vector<std::string>{vs_});

    // Read-only, as from a packed demo: still served, nothing written.
    restart(CacheRead);
    // The first name in sorted order is the pixel shader's code file, so the one compile below is
    // the pixel shader, while the vertex shader still comes from the cache. Without CacheWrite the
    // removed file is not put back.
    std::filesystem::remove(cacheDir() + "/" + cacheFiles().front());
    const auto before = cacheFiles();
    ASSERT_GE(material(macros), 0);
    EXPECT_EQ(driver_->compileCount, 1);
    EXPECT_EQ(cacheFiles(), before);
}

// The name holds a digest of the macros, the .inf their full text, so a mismatch can be detected.
// Here the stored "A 2~" disagrees with the requested "A 1~": the vertex shader is compiled anew
// and its .inf rewritten, while the pixel pair is still used, which makes one compile.
TEST_F(ShaderServicesTest, AConflictingInfIsReportedRecompiledAndOverwritten)
{
    const SKeShaderDefine macros[] = {{"A", "1"}, {}};
    ASSERT_GE(material(macros), 0);
    const std::string vsPath = services_->cache().cacheFilePath(onlyEntry(true, vs_));
    {
        std::ofstream(vsPath + ".inf", std::ios::binary | std::ios::trunc) << "A 2~";
    }
    restart();
    ASSERT_GE(material(macros), 0);
    EXPECT_EQ(driver_->compileCount, 1);
    EXPECT_THAT(takeLog(), HasSubstr("WARN : KeGPU: WARNING ! Conflict in Shader Cache on '" +
                                     vsPath + "' : Cached Macros : 'A 2~' ; New Macros 'A 1~'"));
    EXPECT_EQ(read(vsPath + ".inf"), "A 1~");
}

TEST_F(ShaderServicesTest, AnInfThatIsALongerOrShorterTextIsAConflict)
{
    ASSERT_GE(material(), 0);
    const std::string vsPath = services_->cache().cacheFilePath(onlyEntry(true, vs_));
    // A single NUL byte would equal the empty text if both were compared as C strings, so this
    // case demands a comparison over the full length.
    for (const std::string& stored : {std::string("\0", 1), std::string("x")})
    {
        std::ofstream(vsPath + ".inf", std::ios::binary | std::ios::trunc) << stored;
        EXPECT_FALSE(services_->cache().isCachedShaderMatch(vsPath, {}));
    }
    // A missing .inf is no match either, but it is also logged as a read failure.
    std::filesystem::remove(vsPath + ".inf");
    EXPECT_FALSE(services_->cache().isCachedShaderMatch(vsPath, {}));
    EXPECT_THAT(takeLog(), HasSubstr("ERROR : KeGPU: isCachedShaderMatch:read file '" + vsPath +
                                     ".inf' FAILED"));
}

TEST_F(ShaderServicesTest, DamagedCacheFilesAreCompiledAgain)
{
    ASSERT_GE(material(), 0);
    const std::string vsPath = services_->cache().cacheFilePath(onlyEntry(true, vs_));
    const std::string good = read(vsPath);
    // The cases are a cut tail, the first 8 bytes, an empty file and a text of 20 bytes. The last
    // is a whole number of 32-bit words, so a check of the length alone would accept it.
    const std::vector<std::string> damagedFiles{good.substr(0, good.size() - 2), good.substr(0, 8),
                                                std::string(), "not spir-v at all!!!"};
    for (const std::string& damaged : damagedFiles)
    {
        std::ofstream(vsPath, std::ios::binary | std::ios::trunc) << damaged;
        // Dated an hour after the source, the file passes the date check, so its content must be
        // what causes the compile.
        setTime(vsPath, timeOf(vs_) + std::chrono::hours(1));
        restart();
        ASSERT_GE(material(), 0);
        // The pixel shader's pair is untouched, hence one compile, which must also restore the
        // full vertex code on disk.
        EXPECT_EQ(driver_->compileCount, 1) << damaged.size();
        EXPECT_EQ(read(vsPath), good);
    }
}

// The .inf vouches for the code file beside it. When the new code cannot be written, the .inf left
// by the earlier run has to go too, or it would vouch for whatever stands at that path.
TEST_F(ShaderServicesTest, AFailedCodeWriteLeavesNoInfBesideIt)
{
    ASSERT_GE(material(), 0);
    const std::string vsPath = services_->cache().cacheFilePath(onlyEntry(true, vs_));
    // A directory where the code file should go: the write cannot complete.
    std::filesystem::remove(vsPath);
    std::filesystem::create_directory(vsPath);
    // The child keeps the directory from being empty, so simply removing the path does not clear
    // the way for the write.
    std::filesystem::create_directory(vsPath + "/keep");
    restart();
    ASSERT_GE(material(), 0);
    EXPECT_FALSE(std::filesystem::exists(vsPath + ".inf"));
    EXPECT_THAT(takeLog(),
                HasSubstr("KeGPU: Cached Compiled Shader file cannot be write " + vsPath));
    for (const std::string& name : cacheFiles())
        EXPECT_THAT(name, Not(HasSubstr(".tmp")));
    // The next run finds no usable pair and compiles again instead of
    // loading whatever lies there.
    restart();
    ASSERT_GE(material(), 0);
    EXPECT_EQ(driver_->compileCount, 1);
}

// Lit.vs.hlsl reaches leaf.hlsl through deep/mid.hlsl, so the check has to follow nested includes
// and look for leaf.hlsl from the folder of mid.hlsl.
TEST_F(ShaderServicesTest, DateCheckFollowsEveryIncludedFile)
{
    write("shadersPP/common.hlsl", "float4 tint;\n");
    write("shadersPP/deep/leaf.hlsl", "float leaf;\n");
    write("shadersPP/deep/mid.hlsl", "#include \"leaf.hlsl\"\n");
    const std::string vs =
        write("shadersPP/Lit.vs.hlsl", "#include \"common.hlsl\"\n#include \"deep/mid.hlsl\"\n" +
                                           std::string(kVertexSource));
    ASSERT_GE(material(nullptr, nullptr, kVs30, kPs30, vs), 0);
    const std::string vsPath = services_->cache().cacheFilePath(onlyEntry(true, vs));
    const auto cacheTime = timeOf(vsPath);
    // Sources and cache file get the very same time to test the boundary: a source must be later
    // than the cache file to make it stale.
    for (const char* dependency : {"shadersPP/common.hlsl", "shadersPP/deep/leaf.hlsl",
                                   "shadersPP/deep/mid.hlsl", "shadersPP/Lit.vs.hlsl"})
        setTime(path(dependency), cacheTime);

    restart();
    ASSERT_GE(material(nullptr, nullptr, kVs30, kPs30, vs), 0);
    EXPECT_EQ(driver_->compileCount, 0) << "an equal time is up to date";

    setTime(path("shadersPP/deep/leaf.hlsl"), cacheTime + std::chrono::seconds(1));
    restart();
    ASSERT_GE(material(nullptr, nullptr, kVs30, kPs30, vs), 0);
    EXPECT_EQ(driver_->compileCount, 1) << "only the vertex shader reads leaf.hlsl";

    // Without the date check a stale cache file is used as it is.
    setTime(path("shadersPP/common.hlsl"), timeOf(vsPath) + std::chrono::seconds(1));
    restart(CacheRead | CacheWrite);
    ASSERT_GE(material(nullptr, nullptr, kVs30, kPs30, vs), 0);
    EXPECT_EQ(driver_->compileCount, 0);
}

// A compile and a cache hit both have to produce the include list. If the lists differed,
// updateShaders() would pick different dependents after a restart.
TEST_F(ShaderServicesTest, CompileAndDateCheckFindTheSameIncludeFiles)
{
    // lib/a.hlsl includes "common.hlsl": the one beside it, not the decoys
    // beside the source or in the include folder.
    write("shadersPP/lib/a.hlsl", "#include \"common.hlsl\"\n");
    write("shadersPP/lib/common.hlsl", "float right;\n");
    write("shadersPP/common.hlsl", "float decoy;\n");
    write("inc/common.hlsl", "float decoy2;\n");
    write("inc/shared.hlsl", "float shared;\n");
    const std::string vs =
        write("shadersPP/Main.vs.hlsl",
              "#include \"lib/a.hlsl\"\n#include \"shared.hlsl\"\n" + std::string(kVertexSource));
    const std::vector<std::string> includeDirs{path("inc")};
    ASSERT_GE(material(nullptr, nullptr, kVs30, kPs30, vs, {}, &includeDirs), 0);
    // The list includes the source itself and is sorted bytewise, so the capital M of Main.vs.hlsl
    // comes before lib.
    const std::vector<std::string> expected{path("inc/shared.hlsl"), path("shadersPP/Main.vs.hlsl"),
                                            path("shadersPP/lib/a.hlsl"),
                                            path("shadersPP/lib/common.hlsl")};
    EXPECT_EQ(onlyEntry(true, vs).includes, expected);

    restart();
    ASSERT_GE(material(nullptr, nullptr, kVs30, kPs30, vs, {}, &includeDirs), 0);
    EXPECT_EQ(driver_->compileCount, 0);
    EXPECT_EQ(onlyEntry(true, vs).includes, expected);

    std::vector<int> updated;
    // The decoys share a name with a real include but not its path, so no entry depends on them,
    // and having nothing to do counts as success.
    EXPECT_TRUE(services_->updateShaders({path("shadersPP/common.hlsl"), path("inc/common.hlsl")},
                                         updated, &includeDirs, nullptr));
    EXPECT_TRUE(updated.empty());
    EXPECT_EQ(driver_->compileCount, 0);
}

TEST_F(ShaderServicesTest, UpdateShadersRecompilesExactlyTheDependents)
{
    write("shadersPP/common.hlsl", "float4 tint;\n");
    const std::string litVs =
        write("shadersPP/Lit.vs.hlsl", "#include \"common.hlsl\"\n" + std::string(kVertexSource));
    const std::string litPs =
        write("shadersPP/Lit.ps.hlsl", "#include \"common.hlsl\"\n" + std::string(kPixelSource));
    // These three materials use four shaders. Of those, litVs and litPs include common.hlsl, so
    // the update below costs two compiles although litVs sits in two materials.
    const int both = material(nullptr, nullptr, kVs30, kPs30, litVs, litPs);
    const int vertexOnly = material(nullptr, nullptr, kVs30, kPs30, litVs, ps_);
    const int neither = material();
    ASSERT_GE(both, 0);
    ASSERT_GE(vertexOnly, 0);
    ASSERT_GE(neither, 0);
    const auto before = driver_->materials;
    const int compilesBefore = driver_->compileCount;
    const int litVsId = onlyEntry(true, litVs).id;

    write("shadersPP/common.hlsl", "float4 tint;\nfloat4 fog;\n");
    std::vector<int> updated;
    // The text starts filled to show that a successful update clears it.
    irr::core::stringc error("stale");
    ASSERT_TRUE(
        services_->updateShaders({path("shadersPP/common.hlsl")}, updated, nullptr, &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(driver_->compileCount, compilesBefore + 2);
    // Sorting makes the check independent of the order in which materials were updated; the
    // expected list is ascending, as both was created before vertexOnly.
    std::sort(updated.begin(), updated.end());
    EXPECT_EQ(updated, (std::vector<int>{both, vertexOnly}));
    EXPECT_NE(driver_->materials[both], before.at(both));
    EXPECT_EQ(driver_->materials[neither], before.at(neither));
    // The id has to survive a recompile, since addHighLevelShaderMaterial() hands it out to
    // callers.
    EXPECT_EQ(onlyEntry(true, litVs).id, litVsId);
    EXPECT_THAT(takeLog(), HasSubstr("INFO : KeGPU: recompile " + litVs + " (Vertex)..."));

    // The rewritten cache serves the next run without a compile.
    restart();
    EXPECT_GE(material(nullptr, nullptr, kVs30, kPs30, litVs, litPs), 0);
    EXPECT_EQ(driver_->compileCount, 0);
}

// New code replaces the old after it has compiled, so an error leaves the material and the stored
// bytecode unchanged and adds nothing to updated.
TEST_F(ShaderServicesTest, AFailedReloadKeepsTheOldCodeAndReportsFailure)
{
    const int type = material();
    ASSERT_GE(type, 0);
    const auto running = driver_->materials[type];
    write("shadersPP/Pass.vs.hlsl", "#error typo\n");
    std::vector<int> updated;
    irr::core::stringc error;
    EXPECT_FALSE(services_->updateShaders({vs_}, updated, nullptr, &error));
    EXPECT_EQ(std::string(error.c_str()),
              "Failed to compile " + vs_ + "\nmemory(3,1): error X1000:  typo\n");
    EXPECT_TRUE(updated.empty());
    EXPECT_EQ(driver_->materials[type], running);
    EXPECT_EQ(onlyEntry(true, vs_).bytecode, running.first);

    // Nothing depending on the file is no failure.
    EXPECT_TRUE(services_->updateShaders({path("unrelated.hlsl")}, updated, nullptr, nullptr));

    // Without an error text the failure is logged.
    takeLog();
    // The entry still depends on vs_ after the first failure, so the broken source is tried again
    // and fails again.
    EXPECT_FALSE(services_->updateShaders({vs_}, updated, nullptr, nullptr));
    EXPECT_THAT(takeLog(), HasSubstr("ERROR : KeGPU: Failed to Compile Vertex shader " + vs_));
}

TEST_F(ShaderServicesTest, UpdateShadersReportsMaterialsTheDriverCouldNotUpdate)
{
    const int type = material();
    ASSERT_GE(type, 0);
    driver_->failMaterialUpdates = true;
    std::vector<int> updated;
    irr::core::stringc error;
    // A rejected material update still returns true; the caller learns of it from the error text
    // and from the type missing in updated.
    EXPECT_TRUE(services_->updateShaders({ps_}, updated, nullptr, &error));
    EXPECT_TRUE(updated.empty());
    EXPECT_EQ(std::string(error.c_str()), "Failed to update material " + ps_ + "\nno such program");

    // With materialUpdates off the call itself returns false, which sets this case apart from the
    // rejected program above.
    driver_->materialUpdates = false;
    EXPECT_FALSE(services_->updateShaders({ps_}, updated, nullptr, nullptr));
}

// With an error text the message goes there, and for the missing file the log is checked to stay
// empty; with a null pointer it is logged. The wording differs slightly between the two, so both
// strings are spelled out.
TEST_F(ShaderServicesTest, FailuresGoToTheErrorTextOrTheLog)
{
    irr::core::stringc error;
    const std::string missing = path("shadersPP/Missing.hlsl");
    EXPECT_EQ(material(nullptr, &error, kVs30, kPs30, missing), -1);
    EXPECT_EQ(std::string(error.c_str()), "Shader files not found : " + missing + " " + ps_);
    EXPECT_EQ(takeLog(), "");
    EXPECT_EQ(material(nullptr, nullptr, kVs30, kPs30, missing), -1);
    EXPECT_THAT(takeLog(),
                HasSubstr("ERROR : KeGPU: Shader files not found " + missing + " " + ps_));

    const std::string broken = write("shadersPP/Broken.ps.hlsl", "float x;\n#error oops\n");
    EXPECT_EQ(material(nullptr, &error, kVs30, kPs30, {}, broken), -1);
    // The error text drops the folder in front of the compiler's file name, while the log below
    // keeps it as C:\fake\.
    EXPECT_EQ(std::string(error.c_str()),
              "Failed to Compile Pixel shader " + broken + "\nmemory(3,1): error X1000:  oops");
    EXPECT_EQ(material(nullptr, nullptr, kVs30, kPs30, {}, broken), -1);
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("ERROR : KeGPU: Failed to Compile Pixel shader " + broken +
                               "\nC:\\fake\\memory(3,1)"));
    EXPECT_THAT(log, HasSubstr("ERROR : KeGPU: Failed to get shader " + vs_ + " " + broken));
    // A failed request must leave no material entry, or a later call could find it instead of
    // trying again.
    EXPECT_TRUE(services_->materialEntries().empty());

    const std::string needsInclude =
        write("shadersPP/NeedsInclude.ps.hlsl", "#include \"nowhere.hlsl\"\n");
    EXPECT_EQ(material(nullptr, nullptr, kVs30, kPs30, {}, needsInclude), -1);
    EXPECT_THAT(
        takeLog(),
        HasSubstr("ERROR : KeGPU: CKeShaderIncludeCallback:Open FileName='nowhere.hlsl' FAILED"));
}

TEST_F(ShaderServicesTest, WithoutBytecodeShadersIrrlichtBuildsFromFiles)
{
    // With bytecode shaders off the service hands the files to Irrlicht instead, so the backend
    // compiles nothing, and reloading is refused.
    driver_->bytecodeShaders = false;
    irr::core::stringc error;
    // The null driver has no GPU programming services of its own.
    EXPECT_EQ(material(nullptr, &error), -1);
    EXPECT_EQ(std::string(error.c_str()), "KeGPU: addHighLevelShaderMaterial failed");
    EXPECT_EQ(driver_->compileCount, 0);
    std::vector<int> updated;
    EXPECT_FALSE(services_->updateShaders({vs_}, updated, nullptr, nullptr));
}

TEST_F(ShaderServicesTest, WithoutADeviceThereIsNoGpu)
{
    // The missing device is reported as a missing GPU although a working backend is present.
    auto services = KeIrrPtr<CKeGPUProgrammingServices>::adopt(
        new CKeGPUProgrammingServices(nullptr, KeIrrPtr<IKeShaderBackend>::share(driver_.get())));
    irr::core::stringc error;
    EXPECT_EQ(services->getShaderMaterial(request(), &error), -1);
    EXPECT_EQ(error, "KeGPU: failed to get gpu");
}

// The outputs start at 5 so that values written by the service can be told from values left alone.
// The query succeeds with an empty answer: -1 for index or handle, 0 for count.
TEST_F(ShaderServicesTest, ConstantQueriesWithoutConstantTablesAnswerEmpty)
{
    int index = 5;
    int count = 5;
    EXPECT_TRUE(services_->getPixelShaderConstantDesc(100, "tint", index, count));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(count, 0);
    index = count = 5;
    EXPECT_TRUE(services_->getVertexShaderConstantDesc(100, "tint", index, count));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(count, 0);
    int handle = 5;
    EXPECT_TRUE(services_->getPixelShaderConstantHandle(100, "tint", handle));
    EXPECT_EQ(handle, -1);
    handle = 5;
    EXPECT_TRUE(services_->getVertexShaderConstantHandle(100, "tint", handle));
    EXPECT_EQ(handle, -1);
    services_->printShaderConstants(100);
    // The services answered without asking a backend that has no tables.
    EXPECT_EQ(takeLog(), "");
}

// Asked directly, the backend returns false and logs a report, unlike the service above. The five
// reports are the four queries and the print.
TEST_F(ShaderServicesTest, CompileOnlyBackendSaysItHasNoConstantTables)
{
    int index = 5;
    int count = 5;
    int handle = 5;
    EXPECT_FALSE(driver_->getPixelShaderConstantDesc(100, "tint", index, count));
    EXPECT_FALSE(driver_->getVertexShaderConstantDesc(100, "tint", index, count));
    EXPECT_FALSE(driver_->getPixelShaderConstantHandle(100, "tint", handle));
    EXPECT_FALSE(driver_->getVertexShaderConstantHandle(100, "tint", handle));
    driver_->printShaderConstants(100);
    const std::string log = takeLog();
    size_t reports = 0;
    // Searching on from at + 1 moves past the last hit, so the loop counts occurrences.
    for (size_t at = log.find("not available"); at != std::string::npos;
         at = log.find("not available", at + 1))
        ++reports;
    EXPECT_EQ(reports, 5u) << log;
    EXPECT_THAT(log, HasSubstr("ERROR : A shader constant table without a GPU is not available "
                               "in this build"));
}

TEST(ShaderCacheFlags, ArchivedDataOnlyReadsItsCache)
{
    // Archived data gives a single flag bit, other data three: 7 = 1 + 2 + 4.
    EXPECT_EQ(keShaderCacheFlags(true), 1);
    EXPECT_EQ(keShaderCacheFlags(false), 7);
}

class ShaderIncludeScanTest : public KeShaderFolderTest
{
};

TEST_F(ShaderIncludeScanTest, FollowsFiveLevelsAndKeepsMissingNames)
{
    std::string previous = "level0.hlsl";
    write("s/level0.hlsl", "#include \"level1.hlsl\"\n");
    // Writes level1 to level6; level6.hlsl names a level7.hlsl that does not exist.
    for (int level = 1; level < 7; ++level)
        write("s/level" + std::to_string(level) + ".hlsl",
              "#include \"level" + std::to_string(level + 1) + ".hlsl\"\n");
    std::vector<std::string> found;
    // The depth counts the levels followed below the first, so 4 yields level1 to level5.
    // level6.hlsl exists but is not listed, because level5.hlsl is no longer opened.
    keGetShaderIncludes(path("s/level0.hlsl"), nullptr, 4, found);
    std::vector<std::string> expected;
    for (int level = 1; level <= 5; ++level)
        expected.push_back(path("s/level" + std::to_string(level) + ".hlsl"));
    EXPECT_EQ(found, expected);

    const std::vector<std::string> includeDirs{path("first"), path("second")};
    write("second/lib.hlsl", "\n");
    write("s/user.hlsl",
          "#include \"lib.hlsl\"\n#include \"gone.hlsl\"\n// #include \"lib.hlsl\"\n");
    found.clear();
    keGetShaderIncludes(path("s/user.hlsl"), &includeDirs, 0, found);
    // lib.hlsl is not beside user.hlsl, so the include folders are tried and second has it.
    // gone.hlsl is nowhere and is listed under the folder of the including file. The commented-out
    // line adds no duplicate, and the result is sorted.
    EXPECT_EQ(found, (std::vector<std::string>{path("s/gone.hlsl"), path("second/lib.hlsl")}));
    EXPECT_THAT(takeLog(), Not(HasSubstr("FAILED")));

    // A missing start file is logged, unlike the missing include above.
    keGetShaderIncludes(path("s/nothing.hlsl"), nullptr, 0, found);
    EXPECT_THAT(takeLog(), HasSubstr("KeGPU: getShaderIncludes:read file '" +
                                     path("s/nothing.hlsl") + "' FAILED"));
}

} // namespace
