// The shader services over the real HLSL compiler (glslang, no display).
#include "KeShaderTestSupport.h"
#include "platform/KeProcess.h"
#include "shader/CKeCompileOnlyShaderBackend.h"
#include "shader/CKeGPUProgrammingServices.h"
#include "shader/KeShaderCacheName.h"
#include "tests/pack/KeTestZip.h"
#include "tests/render/KeTestDevice.h"

#include <gmock/gmock.h>

using testing::HasSubstr;

namespace
{

constexpr int kAllCacheFlags = CacheRead | CacheCheckDates | CacheWrite;

// Declares what both kSimple and kFogged use: WorldViewProj, Tint and VS_OUTPUT. Without this
// include neither of them compiles.
const char* kCommon = "float4x4 WorldViewProj;\nfloat4 Tint;\n"
                      "struct VS_OUTPUT { float4 Position : POSITION; float4 Color : COLOR0; };\n";

// SCALE is left undefined in the source, so each request for this shader has to bring it as a
// macro. kFogged doesn't use it and is requested with null macros.
const char* kSimple = "#include \"Common.hlsl\"\n"
                      "VS_OUTPUT vs_main(float4 pos : POSITION, float4 color : COLOR0)\n"
                      "{\n    VS_OUTPUT o;\n    o.Position = mul(pos, WorldViewProj);\n"
                      "    o.Color = color * SCALE;\n    return o;\n}\n"
                      "float4 ps_main(VS_OUTPUT i) : COLOR0 { return i.Color * Tint; }\n";

// Both stages read Fog.hlsl (the file is compiled whole for each); Simple does not.
const char* kFogged = "#include \"Common.hlsl\"\n"
                      "VS_OUTPUT vs_main(float4 pos : POSITION, float4 color : COLOR0)\n"
                      "{\n    VS_OUTPUT o;\n    o.Position = mul(pos, WorldViewProj);\n"
                      "    o.Color = color;\n    return o;\n}\n"
                      "#include \"Fog.hlsl\"\n"
                      "float4 ps_main(VS_OUTPUT i) : COLOR0 { return fog(i.Color) * Tint; }\n";

// Cuts up to and including the first newline, which takes the #include off kSimple. Text without a
// newline comes back whole, since npos + 1 wraps to 0.
std::string withoutFirstLine(const std::string& text)
{
    return text.substr(text.find('\n') + 1);
}

class RealShaderCompileTest : public KeShaderFolderTest
{
protected:
    void SetUp() override
    {
        KeShaderFolderTest::SetUp();
        // Has to follow the base SetUp, which sets the level to KE_LOG_INFO.
        keSetLogLevel(KE_LOG_DEBUG);
        device_ = keTestDevice(irr::video::EDT_NULL);
        ASSERT_TRUE(device_);
        write("shadersPP/Common.hlsl", kCommon);
        write("shadersPP/lib/Fog.hlsl",
              "float4 FogColor;\n"
              "float4 fog(float4 c) { return lerp(c, FogColor, 0.5); }\n");
        simple_ = write("shadersPP/Simple.hlsl", kSimple);
        fogged_ = write("shadersPP/Fogged.hlsl", kFogged);
        // Fog.hlsl lies in lib and not beside Fogged.hlsl, so it is found through this folder.
        // Common.hlsl lies beside both sources and needs no entry.
        includeDirs_ = {path("shadersPP/lib")};
        restart();
    }

    // Starts a new run over the same cache folder. The driver is replaced along with the services,
    // so it holds no programs from the run before, and the log is emptied so that compile counts
    // start at zero.
    void restart(int flags = kAllCacheFlags)
    {
        driver_ = KeIrrPtr<CKeCompileOnlyShaderBackend>::adopt(new CKeCompileOnlyShaderBackend);
        services_ = KeIrrPtr<CKeGPUProgrammingServices>::adopt(new CKeGPUProgrammingServices(
            device_.get(), KeIrrPtr<IKeShaderBackend>::share(driver_.get())));
        services_->setCacheDirectory(cacheDir().c_str(), flags);
        takeLog();
    }

    // One file serves both stages. The request points at includeDirs_ instead of copying it here,
    // and a null macros pointer stands for no macros. The result is the material type, or -1 with
    // errorText filled when a compile fails.
    int material(const std::string& file, const SKeShaderDefine* macros,
                 irr::core::stringc* errorText = nullptr)
    {
        SKeShaderRequest request;
        request.vertexFile = request.pixelFile = file;
        request.vertexEntry = "vs_main";
        request.pixelEntry = "ps_main";
        request.macros = macros;
        request.includeDirs = &includeDirs_;
        return services_->getShaderMaterial(request, errorText);
    }

    // Compiles since the last call, as "file (Vertex|Pixel)" in order.
    int compilesLogged()
    {
        // This empties the log, so a later takeLog() in a failure message no longer shows the
        // compiles counted here.
        const std::string log = takeLog();
        int count = 0;
        for (size_t at = log.find("KeGPU: compile shader "); at != std::string::npos;
             at = log.find("KeGPU: compile shader ", at + 1))
            ++count;
        return count;
    }

    // Returns the first entry with this file and stage. Macros are not compared, so once a file
    // has been compiled with two macro sets the result may not be the set you mean. A miss fails
    // the test, and the static empty entry gives the caller something valid to refer to.
    const SShaderCompiledEntry& entry(const std::string& file, bool isVertex) const
    {
        for (const auto& e : services_->compiledEntries())
            if (e.fileName == file && e.isVertex == isVertex)
                return e;
        ADD_FAILURE() << "no entry for " << file;
        static const SShaderCompiledEntry none;
        return none;
    }

    KeIrrPtr<irr::IrrlichtDevice> device_;
    KeIrrPtr<CKeCompileOnlyShaderBackend> driver_;
    KeIrrPtr<CKeGPUProgrammingServices> services_;
    std::vector<std::string> includeDirs_;
    std::string simple_;
    std::string fogged_;
};

const SKeShaderDefine kScale[] = {{"SCALE", "0.5"}, {}};

TEST_F(RealShaderCompileTest, CompilesIntoTheCacheAndASecondRunCompilesNothing)
{
    const int type = material(simple_, kScale);
    ASSERT_GE(type, 0) << takeLog();
    EXPECT_EQ(compilesLogged(), 2);
    // The vertex shader's bytes are followed through three places that must agree: the compiled
    // entry, the cache file and the program handed to the driver.
    const std::string vsPath = services_->cache().cacheFilePath(entry(simple_, true));
    EXPECT_TRUE(keLooksLikeSpirv(entry(simple_, true).bytecode));
    const std::string cached = read(vsPath);
    EXPECT_EQ(std::vector<uint8_t>(cached.begin(), cached.end()), entry(simple_, true).bytecode);
    // The .inf file beside the bytecode records the macros as name, space, value and a closing
    // tilde.
    EXPECT_EQ(read(vsPath + ".inf"), "SCALE 0.5~");
    EXPECT_EQ(driver_->programsOf(type).first, entry(simple_, true).bytecode);

    restart();
    const int again = material(simple_, kScale);
    ASSERT_GE(again, 0);
    EXPECT_EQ(compilesLogged(), 0);
    EXPECT_EQ(driver_->programsOf(again), driver_->programsOf(type));
    // No compile ran in this run, so the include list must have been restored from the cache. It
    // is in path order and names the source itself as well.
    EXPECT_EQ(entry(simple_, false).includes,
              (std::vector<std::string>{path("shadersPP/Common.hlsl"), simple_}));

    // Other macros, another pair of cache files.
    const SKeShaderDefine other[] = {{"SCALE", "2.0"}, {}};
    ASSERT_GE(material(simple_, other), 0);
    EXPECT_EQ(compilesLogged(), 2);
    // Two macro sets times two stages gives four shaders, and each has a bytecode file and an .inf
    // file: 2 * 2 * 2 = 8.
    EXPECT_EQ(cacheFiles().size(), 8u);
}

TEST_F(RealShaderCompileTest, TouchingAnIncludeRecompilesExactlyItsDependents)
{
    ASSERT_GE(material(simple_, kScale), 0);
    ASSERT_GE(material(fogged_, nullptr), 0);
    // Two materials with two stages each: 2 * 2 = 4 compiles.
    EXPECT_EQ(compilesLogged(), 4);
    EXPECT_EQ(entry(fogged_, false).includes,
              (std::vector<std::string>{path("shadersPP/Common.hlsl"), fogged_,
                                        path("shadersPP/lib/Fog.hlsl")}));

    // A newer Fog.hlsl: the next run recompiles the two fogged shaders only.
    const std::string fog = path("shadersPP/lib/Fog.hlsl");
    // The new time is taken from the cache file and not from the clock, so the include is newer by
    // two seconds however fast the test runs or however coarse the file times are.
    setTime(fog, timeOf(services_->cache().cacheFilePath(entry(fogged_, false))) +
                     std::chrono::seconds(2));
    restart();
    ASSERT_GE(material(simple_, kScale), 0);
    ASSERT_GE(material(fogged_, nullptr), 0);
    // Both Simple shaders come from the cache, as Fog.hlsl is not among their includes; the two
    // compiles are the vertex and pixel shaders of Fogged.
    EXPECT_EQ(compilesLogged(), 2);

    // While running: an edit of Common.hlsl reloads all four shaders, and
    // each material type once.
    write("shadersPP/Common.hlsl", std::string(kCommon) + "float4 Extra;\n");
    std::vector<int> updated;
    irr::core::stringc error;
    // The reload gets the same include folders as the original requests, because Fogged needs them
    // again to find Fog.hlsl.
    ASSERT_TRUE(
        services_->updateShaders({path("shadersPP/Common.hlsl")}, updated, &includeDirs_, &error))
        << error.c_str();
    // Four shaders are compiled but they belong to two materials, so each type must be listed once
    // and not once per stage.
    EXPECT_EQ(updated.size(), 2u);
    EXPECT_EQ(compilesLogged(), 4);

    // An edit of Fog.hlsl reloads the fogged pair only.
    updated.clear();
    ASSERT_TRUE(services_->updateShaders({fog}, updated, &includeDirs_, &error));
    EXPECT_EQ(compilesLogged(), 2);
    // Asking again with the same file and macros is expected to return the existing type, which
    // makes this a check that the reload kept the number.
    EXPECT_EQ(updated, std::vector<int>{material(fogged_, nullptr)});
}

TEST_F(RealShaderCompileTest, NestedIncludesAreFoundBesideTheFileThatIncludesThem)
{
    // Only the Common.hlsl beside lib/Inner.hlsl compiles; the one beside the
    // source and the one in the include folder are broken on purpose.
    write("shadersPP/nested/lib/Inner.hlsl", "#include \"Common.hlsl\"\n");
    write("shadersPP/nested/lib/Common.hlsl", kCommon);
    write("shadersPP/nested/Common.hlsl", "this is not hlsl\n");
    write("shadersPP/lib/Common.hlsl", "neither is this\n");
    // The first line of kSimple is replaced, so VS_OUTPUT and WorldViewProj can arrive only
    // through lib/Inner.hlsl. Picking either broken Common.hlsl would fail the compile.
    const std::string source = write("shadersPP/nested/Main.hlsl",
                                     "#include \"lib/Inner.hlsl\"\n" + withoutFirstLine(kSimple));
    const int type = material(source, kScale);
    ASSERT_GE(type, 0) << takeLog();
    // In path order, where uppercase sorts before lowercase: "Main.hlsl" comes ahead of "lib/".
    const std::vector<std::string> expected{source, path("shadersPP/nested/lib/Common.hlsl"),
                                            path("shadersPP/nested/lib/Inner.hlsl")};
    EXPECT_EQ(entry(source, true).includes, expected);
    // The cached run has to arrive at the same three files; resolving Common.hlsl to another
    // folder would change this list or cause a compile.
    restart();
    ASSERT_GE(material(source, kScale), 0);
    EXPECT_EQ(compilesLogged(), 0);
    EXPECT_EQ(entry(source, true).includes, expected);
}

TEST_F(RealShaderCompileTest, ThirtyNineMacrosCompileAndFortyDoNot)
{
    // The defines below keep c_str() pointers into these strings, so the vector is filled first
    // and never grows afterwards; a reallocation could leave those pointers dangling.
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("UNUSED_" + std::to_string(i));
    std::vector<SKeShaderDefine> defines{{"SCALE", "1.0"}};
    // SCALE plus 38 unused names makes 39 macros, the largest number expected to pass. The empty
    // entry that ends the list is not counted.
    for (int i = 0; i < 38; ++i)
        defines.push_back({names[i].c_str(), "1"});
    defines.push_back({});
    ASSERT_GE(material(simple_, defines.data()), 0) << takeLog();
    // Overwrites the end marker with the 40th macro and appends a new marker, so the second
    // request differs from the first by one define.
    defines.back() = {names[38].c_str(), "1"};
    defines.push_back({});
    irr::core::stringc error;
    EXPECT_EQ(material(simple_, defines.data(), &error), -1);
    EXPECT_EQ(std::string(error.c_str()), "Too many defines for shader " + simple_);
}

TEST_F(RealShaderCompileTest, CompileErrorsCarryTheCompilersMessage)
{
    // bad() is called by neither entry point, yet the undeclared name still breaks the file. The
    // vertex stage is the one reported, as in the message checked below.
    const std::string broken =
        write("shadersPP/Broken.hlsl", std::string(kSimple) + "float4 bad() { return nope; }\n");
    irr::core::stringc error;
    EXPECT_EQ(material(broken, kScale, &error), -1);
    const std::string text = error.c_str();
    EXPECT_TRUE(text.starts_with("Failed to Compile Vertex shader " + broken + "\n")) << text;
    EXPECT_THAT(text, HasSubstr("nope"));
    // A failed compile must leave nothing behind, neither bytecode nor an .inf file, or a later
    // run could find it.
    EXPECT_EQ(cacheFiles(), std::vector<std::string>{});
}

TEST_F(RealShaderCompileTest, APackedDemoReadsItsCacheFromTheArchiveAndCompilesNothing)
{
    ASSERT_GE(material(simple_, kScale), 0);
    EXPECT_EQ(compilesLogged(), 2);
    // The archive holds the data folder as packed: shaders and their cache.
    KeZipEntries entries{{"shadersPP/Simple.hlsl", kSimple}, {"shadersPP/Common.hlsl", kCommon}};
    // Entry names are relative to the data folder, matching the relative paths used for the
    // request and the cache directory once the archive is mounted.
    for (const std::string& name : cacheFiles())
        entries.push_back({"shadersCache/" + name, read(cacheDir() + "/" + name)});
    const std::string archive = path("demo.dat");
    ASSERT_TRUE(keTestWriteZip(archive, entries));
    // With the loose folders gone, the sources and the cache can be read from the archive alone.
    // demo.dat sits directly in root_, so it survives.
    std::filesystem::remove_all(root_ / "shadersPP");
    std::filesystem::remove_all(root_ / "shadersCache");

    keFilesystemAttach(device_->getFileSystem());
    ASSERT_EQ(keSetFilesystem(KE_FS_ZIP_FILE, archive.c_str(), 0), 0);
    ASSERT_TRUE(keDataFromArchive());
    // restart() doesn't fit here, because it sets the absolute cache path on disk and all the
    // cache flags. This run needs the path inside the archive and the flags that
    // keShaderCacheFlags() picks for packed data.
    driver_ = KeIrrPtr<CKeCompileOnlyShaderBackend>::adopt(new CKeCompileOnlyShaderBackend);
    services_ = KeIrrPtr<CKeGPUProgrammingServices>::adopt(new CKeGPUProgrammingServices(
        device_.get(), KeIrrPtr<IKeShaderBackend>::share(driver_.get())));
    services_->setCacheDirectory("shadersCache", keShaderCacheFlags(keDataFromArchive()));
    takeLog();
    SKeShaderRequest request;
    request.vertexFile = request.pixelFile = "shadersPP/Simple.hlsl";
    request.vertexEntry = "vs_main";
    request.pixelEntry = "ps_main";
    request.macros = kScale;
    const int type = services_->getShaderMaterial(request);
    // The log is taken and the file layer reset before the assertions, since a failing ASSERT
    // returns from the test at once and would skip both.
    const std::string log = takeLog();
    keFilesystemReset();
    ASSERT_GE(type, 0) << log;
    EXPECT_EQ(log.find("KeGPU: compile shader"), std::string::npos) << log;
    EXPECT_EQ(driver_->programsOf(type).second, entry("shadersPP/Simple.hlsl", false).bytecode);
    // The run must not have written a cache folder back to disk either.
    EXPECT_FALSE(std::filesystem::exists(root_ / "shadersCache"));
}

// Runs the built kest-shaderc as a separate process, so these tests see what a user of the tool
// sees: its exit code, its output and the files it leaves in the scratch folder.
class ShadercToolTest : public KeShaderFolderTest
{
protected:
    KeProcessResult shaderc(std::vector<std::string> args)
    {
        args.insert(args.begin(),
                    std::string(KEST_BINARY_DIR) + "/tools/kest-shaderc/kest-shaderc");
        return keRunProgram(args);
    }

    // A compile that must end by itself: past the deadline, or past the
    // memory a shader compile can use, it is stopped and fails the test
    // instead of hanging the suite (timeout exits with 124).
    KeProcessResult boundedShaderc(std::vector<std::string> args)
    {
        // timeout starts the tool and sends it KILL after 20 seconds, a signal that a process
        // cannot catch or ignore.
        args.insert(args.begin(),
                    {"timeout", "-s", "KILL", "20",
                     std::string(KEST_BINARY_DIR) + "/tools/kest-shaderc/kest-shaderc"});
#ifndef __SANITIZE_ADDRESS__ // the sanitizer's shadow memory takes the whole address space
        // Inserted in front of timeout, so the order is prlimit, timeout, kest-shaderc. The limit
        // of 3000000000 bytes of address space is inherited down that chain and holds for the
        // compiler itself.
        args.insert(args.begin(), {"prlimit", "--as=3000000000"});
#endif
        return keRunProgram(args);
    }
};

TEST_F(ShadercToolTest, WarmsTheCacheOnceAndThenOnlyFindsIt)
{
    write("shadersPP/Common.hlsl", kCommon);
    const std::string file = write("shadersPP/Simple.hlsl", kSimple);
    const std::vector<std::string> args{"--cache",         cacheDir(), "-D",   "SCALE=0.25", "-I",
                                        path("shadersPP"), file,       "--vs", "vs_main",    "--ps",
                                        "ps_main"};
    const KeProcessResult first = shaderc(args);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    // The tool prints one cache path per line, vertex then pixel. The name is folder, source,
    // entry point and macro symbols joined by "!", and the symbols are computed from the same
    // "SCALE 0.25~" form that the .inf file uses.
    const std::string expected =
        cacheDir() + "/shadersPP!Simple!vs_main!" + keMacroSymbols("SCALE 0.25~", 0) + ".vso\n" +
        cacheDir() + "/shadersPP!Simple!ps_main!" + keMacroSymbols("SCALE 0.25~", 0) + ".pso\n";
    EXPECT_EQ(first.output, expected);

    std::vector<std::filesystem::file_time_type> times;
    // cacheFiles() is sorted, so the times of the two runs line up index by index, and a file
    // added by the second run would make the lists differ in length.
    for (const std::string& cached : cacheFiles())
        times.push_back(timeOf(cacheDir() + "/" + cached));
    const KeProcessResult second = shaderc(args);
    ASSERT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.output, expected);
    std::vector<std::filesystem::file_time_type> after;
    for (const std::string& cached : cacheFiles())
        after.push_back(timeOf(cacheDir() + "/" + cached));
    EXPECT_EQ(after, times) << "the second process wrote the cache again";
}

TEST_F(ShadercToolTest, ACompileErrorPrintsTheMessageAndFails)
{
    const std::string file =
        write("shadersPP/Broken.hlsl", "float4 vs_main() : POSITION { nope }\n");
    const KeProcessResult result =
        shaderc({"--cache", cacheDir(), file, "--vs", "vs_main", "--ps", "ps_main"});
    // Exit code 1 reports a shader that failed to compile. The two calls below expect 2 for bad
    // arguments: --vs without its value, and no --cache.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.output, HasSubstr("Failed to Compile Vertex shader " + file + "\n"));

    EXPECT_EQ(shaderc({"--cache", cacheDir(), file, "--vs"}).exitCode, 2);
    EXPECT_EQ(shaderc({file, "--vs", "a", "--ps", "b"}).exitCode, 2);
}

// Tint is used but not declared, so each case has to supply the declaration itself. A case that
// succeeds thereby shows that the file holding it was really read.
const char* kEntries = "float4 vs_main(float4 p : POSITION) : POSITION { return p * Tint; }\n"
                       "float4 ps_main() : COLOR0 { return Tint; }\n";

// The body must end with a newline, because #endif is appended directly and has to start its own
// line. Reading the result a second time yields nothing, as the guard is defined by then.
std::string guarded(const std::string& guard, const std::string& body)
{
    return "#ifndef " + guard + "\n#define " + guard + "\n" + body + "#endif\n";
}

// 40 macros, each twice the one before: 2^40 tokens once A40 is used.
std::string doublingMacros()
{
    std::string text = "#define A0 1 +\n";
    for (int i = 1; i <= 40; ++i)
        text += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" +
                std::to_string(i - 1) + "\n";
    return text;
}

// macro(macro(... macro(1 +) ...)), `depth` calls deep.
std::string nestedCalls(const std::string& macro, int depth)
{
    // A depth of 2 with TWICE gives TWICE(TWICE(1 +)). When the macro repeats its argument, each
    // level doubles the text inside it, and the trailing "+" again needs an operand after the
    // call.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += macro + "(";
    return text + "1 +" + std::string(depth, ')');
}

// One shader tree for the tool and the outcome expected of it. The first file listed is the one
// compiled, so the order matters.
struct GuardCase
{
    // Also used as the test's name suffix, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    // main.hlsl and the files beside it.
    std::vector<std::pair<std::string, std::string>> files;
    // Each is passed after its own -D, as in "TWICE(x)=x x".
    std::vector<std::string> defines;
    // Empty: the compile succeeds.
    std::string error;
};

// GoogleTest finds this by argument-dependent lookup and prints the short name in place of the
// whole shader text.
void PrintTo(const GuardCase& test, std::ostream* out)
{
    *out << test.name;
}

class ShadercGuardTest : public ShadercToolTest, public testing::WithParamInterface<GuardCase>
{
};

TEST_P(ShadercGuardTest, EndsWithinBoundsAndReportsWhy)
{
    // Files are written in order and the first becomes the compiled source; the rest are reached
    // through its includes.
    std::string main;
    for (const auto& [name, text] : GetParam().files)
    {
        const std::string written = write("shadersPP/" + name, text);
        if (main.empty())
            main = written;
    }
    std::vector<std::string> args{"--cache", cacheDir(), main,     "--vs",
                                  "vs_main", "--ps",     "ps_main"};
    for (const std::string& define : GetParam().defines)
        args.insert(args.end(), {"-D", define});
    const KeProcessResult result = boundedShaderc(args);
    if (GetParam().error.empty())
    {
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return;
    }
    EXPECT_EQ(result.exitCode, 1) << result.output;
    // The vertex stage is named since it is the one that fails first. The case's own text is
    // matched as a substring, so it may be just a part of the message.
    EXPECT_THAT(result.output, HasSubstr("Failed to Compile Vertex shader " + main + "\n"));
    EXPECT_THAT(result.output, HasSubstr(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShadercGuardTest,
    testing::Values(
        GuardCase{"SelfInclude",
                  {{"a.hlsl", std::string("#include \"a.hlsl\"\nfloat4 Tint;\n") + kEntries}},
                  {},
                  "#include cycle: a.hlsl -> a.hlsl"},
        GuardCase{"TwoFileCycle",
                  {{"a.hlsl", std::string("#include \"b.hlsl\"\nfloat4 Tint;\n") + kEntries},
                   {"b.hlsl", "#include \"a.hlsl\"\n"}},
                  {},
                  "memory(1,1): error: '#include' : #include cycle: a.hlsl -> b.hlsl -> a.hlsl"},
        GuardCase{"GuardedCycle",
                  {{"a.hlsl",
                    guarded("A_H", "#include \"b.hlsl\"\nfloat4 Tint;\n" + std::string(kEntries))},
                   {"b.hlsl", guarded("B_H", "#include \"a.hlsl\"\nstruct S { float4 v; };\n")}},
                  {},
                  ""},
        GuardCase{
            "GuardedDiamond",
            {{"main.hlsl", std::string("#include \"b.hlsl\"\n#include \"c.hlsl\"\n") + kEntries},
             {"b.hlsl", "#include \"d.hlsl\"\n"},
             {"c.hlsl", "#include \"d.hlsl\"\n"},
             {"d.hlsl", guarded("D_H", "struct S { float4 v; };\nfloat4 Tint;\n")}},
            {},
            ""},
        GuardCase{
            "PragmaOnceDiamond",
            {{"main.hlsl", std::string("#include \"b.hlsl\"\n#include \"c.hlsl\"\n") + kEntries},
             {"b.hlsl", "#pragma once\n#include \"d.hlsl\"\n#include \"c.hlsl\"\n"},
             {"c.hlsl", "#pragma once\n#include \"d.hlsl\"\n#include \"b.hlsl\"\n"},
             {"d.hlsl", "#pragma once\nstruct S { float4 v; };\nfloat4 Tint;\n"}},
            {},
            ""},
        GuardCase{"DeepNesting",
                  []
                  {
                      // chain40.hlsl is empty, so the chain is finite and has no cycle. Its 40
                      // files exceed the limit of 32, which leaves depth as the one reason to
                      // refuse it.
                      std::vector<std::pair<std::string, std::string>> files{
                          {"main.hlsl",
                           "#include \"chain1.hlsl\"\nfloat4 Tint;\n" + std::string(kEntries)}};
                      for (int i = 1; i <= 40; ++i)
                          files.push_back(
                              {"chain" + std::to_string(i) + ".hlsl",
                               i < 40 ? "#include \"chain" + std::to_string(i + 1) + ".hlsl\"\n"
                                      : ""});
                      return files;
                  }(),
                  {},
                  "#include nested deeper than 32 files: chain1.hlsl -> chain2.hlsl"},
        GuardCase{"DoublingMacrosInTheSource",
                  {{"main.hlsl",
                    doublingMacros() + "float4 Tint;\nstatic float x = A40 1;\n" + kEntries}},
                  {},
                  "memory(43,1): error: 'A40' : macro expansion could reach"},
        GuardCase{"DoublingMacrosInAnInclude",
                  {{"main.hlsl", std::string("#include \"defs.hlsl\"\nfloat4 Tint;\n") +
                                     "static float x = A40 1;\n" + kEntries},
                   {"defs.hlsl", doublingMacros()}},
                  {},
                  "'A40' : macro expansion could reach"},
        GuardCase{"DoublingMacrosFromTheCommandLine",
                  {{"main.hlsl", "float4 Tint;\nstatic float x = " + nestedCalls("TWICE", 40) +
                                     " 1;\n" + kEntries}},
                  {"TWICE(x)=x x"},
                  "memory(2,1): error: 'TWICE' : macro expansion could reach"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
