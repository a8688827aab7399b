// Runs the kest-fx executable as a user would and checks its output and
// exit codes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

// The exact text expected from techniques.fx, also used to check the round trip through .dae. The
// default technique carries no defines. The others get USE_TECH_NDFLT and their own name in
// capitals, such as USE_TECH_DEPTH for "depth". The one source texture appears as a separate
// parameter per technique, so each pass can name its own.
const char* const kTechniquesDump =
    "title \"Techniques\"\n"
    "subject \"Depth and shadow passes beside the default one\"\n"
    "comments \"\"\n"
    "param worldViewProj type 6 semantic \"WorldViewProjectionTranspose\" default \"\"\n"
    "param tint type 5 semantic \"\" default \"1  0.5  0.25  1  \"\n"
    "  annotation UIWidget \"Color\"\n"
    "param Tex__0 type 9 semantic \"\" default \"\"\n"
    "  sampler source \"diffuse.png\" wrap REPEAT REPEAT REPEAT filter - - -\n"
    "param Tex_depth_0 type 9 semantic \"\" default \"\"\n"
    "  sampler source \"diffuse.png\" wrap REPEAT REPEAT REPEAT filter - - -\n"
    "param Tex_shadow_0 type 9 semantic \"\" default \"\"\n"
    "  sampler source \"diffuse.png\" wrap REPEAT REPEAT REPEAT filter - - -\n"
    "technique \"\"\n"
    "  annotation techniques \"depth shadow\"\n"
    "  pass\n"
    "    state texture2D \"\" param Tex__0 index 0\n"
    "    shader vertex entry vsLit target 3\n"
    "      bind worldViewProj worldViewProj\n"
    "    shader pixel entry psLit target 6\n"
    "      bind tint tint\n"
    "technique \"depth\"\n"
    "  annotation techniques \"depth shadow\"\n"
    "  pass\n"
    "    state texture2D \"\" param Tex_depth_0 index 0\n"
    "    shader vertex entry vsLit target 3\n"
    "      define \"#define USE_TECH_NDFLT\"\n"
    "      define \"#define USE_TECH_DEPTH\"\n"
    "      bind worldViewProj worldViewProj\n"
    "    shader pixel entry psLit target 6\n"
    "      define \"#define USE_TECH_NDFLT\"\n"
    "      define \"#define USE_TECH_DEPTH\"\n"
    "technique \"shadow\"\n"
    "  annotation techniques \"depth shadow\"\n"
    "  pass\n"
    "    state depth_func \"LEQUAL\"\n"
    "    state texture2D \"\" param Tex_shadow_0 index 0\n"
    "    shader vertex entry vsLit target 3\n"
    "      define \"#define USE_TECH_NDFLT\"\n"
    "      define \"#define USE_TECH_SHADOW\"\n"
    "      bind worldViewProj worldViewProj\n"
    "    shader pixel entry psLit target 6\n"
    "      define \"#define USE_TECH_NDFLT\"\n"
    "      define \"#define USE_TECH_SHADOW\"\n";

// Owns copies of both texts, so a result stays valid after later runs overwrite the files it was
// read from.
struct SToolRun
{
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the tool through the shell and collects what it printed. Files made by the tests go below
// the build tree, while the sample effects are read from the source tree and left unchanged.
class KestFxTool : public ::testing::Test
{
protected:
    fs::path dir = fs::path(KEST_BINARY_DIR) / "tests" / "effects" / "tool";
    fs::path data = fs::path(KEST_SOURCE_DIR) / "tests" / "effects" / "data";

    void SetUp() override { fs::create_directories(dir); }

    fs::path write(const char* name, std::string_view bytes) const
    {
        // The stream is a temporary and closes at the end of this statement, so the content is on
        // disk before the tool is started on the returned path. Binary mode keeps line ends as
        // given.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    }

    // Returns an empty string for a file that cannot be opened, so a check for empty output does
    // not by itself prove that the file existed.
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Arguments starting with "-u" run the tool through env with them.
    SToolRun run(const std::string& arguments) const
    {
        const fs::path out = dir / "stdout.txt";
        const fs::path err = dir / "stderr.txt";
        // In the env form the caller must name the tool after the env options: "-u DISPLAY <tool>
        // build x" becomes "env -u DISPLAY <tool> build x". In the plain form the tool's path is
        // put in front here.
        const std::string tool =
            arguments.starts_with("-u ") ? "env " : std::string(KEST_FX_TOOL) + " ";
        const std::string command = tool + arguments + " >" + out.string() + " 2>" + err.string();
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code itself. WEXITSTATUS takes the code
        // out of it: on Linux a status of 256 means exit code 1.
        return {WEXITSTATUS(status), read(out), read(err)};
    }
};

TEST_F(KestFxTool, DumpShowsEveryTechniqueWithItsDefines)
{
    const SToolRun r = run("dump " + (data / "techniques.fx").string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kTechniquesDump);
    EXPECT_EQ(r.err, "");
}

TEST_F(KestFxTool, MacrosSelectConditionalLines)
{
    // Holds one line in the short per-macro form and one inside a normal #if that needs both
    // macros, so a single file tests both ways of leaving lines out.
    const fs::path file = write("macros.fx", "// [KEST_BEGIN]\n"
                                             "//KEST_PP:D:FOG:// float fogDensity : 0.1\n"
                                             "// #if FOG & HEIGHT\n"
                                             "// cflag HEIGHT\n"
                                             "// #endif\n"
                                             "// [KEST_END]\n");
    // Without macros both conditional lines vanish. What remains shows the defaults for a file
    // that names no shaders: entries vs_main and ps_main with targets 3 and 6.
    EXPECT_EQ(run("dump " + file.string()).out, "title \"\"\nsubject \"\"\ncomments \"\"\n"
                                                "technique \"\"\n  pass\n"
                                                "    shader vertex entry vs_main target 3\n"
                                                "    shader pixel entry ps_main target 6\n");
    // Uses both spellings of the option, with and without a blank after -D, and both spellings of
    // a macro: USE_FOG satisfies FOG, and HEIGHT=1 satisfies HEIGHT. The flag comes out with its
    // prefix, as USE_HEIGHT.
    const SToolRun r = run("dump " + file.string() + " -D USE_FOG -DHEIGHT=1");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "title \"\"\nsubject \"\"\ncomments \"\"\n"
                     "cflag USE_HEIGHT\n"
                     "param fogDensity type 2 semantic \"\" default \"0.1  \"\n"
                     "technique \"\"\n  pass\n"
                     "    shader vertex entry vs_main target 3\n"
                     "      bind fogDensity fogDensity\n"
                     "    shader pixel entry ps_main target 6\n");
}

TEST_F(KestFxTool, LoadFailuresPrintTheLoadersText)
{
    const fs::path file = write("broken.fx", "// [KEST_BEGIN]\n// #else\n// [KEST_END]\n");
    SToolRun r = run("dump " + file.string());
    // Exit code 1 means the input could not be loaded, with the reason on stderr and nothing on
    // stdout. Code 2 is kept for a wrong command line.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "invalid #else without #if\n");

    r = run("dump " + (dir / "absent.fx").string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Cannot open file\n");

    // No command, no file, an option without its value and an unknown command. The arguments are
    // judged before any file is loaded, otherwise the last two calls could end with 1.
    EXPECT_EQ(run("").exitCode, 2);
    EXPECT_EQ(run("dump").exitCode, 2);
    EXPECT_EQ(run("dump a.fx -D").exitCode, 2);
    EXPECT_EQ(run("frobnicate a.fx").exitCode, 2);
}

TEST_F(KestFxTool, ToDaeWritesWhatDumpReadsBack)
{
    const fs::path dae = dir / "techniques.dae";
    // A file left by an earlier run would satisfy the existence check below even if this run wrote
    // nothing.
    fs::remove(dae);
    SToolRun r = run("todae " + (data / "techniques.fx").string() + " " + dae.string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    ASSERT_TRUE(fs::exists(dae));
    // rfind with start position 0 can match only at the beginning, so this is a "starts with"
    // test.
    EXPECT_EQ(read(dae).rfind("<?xml version=\"1.0\"", 0), 0u);

    // Only the parameter without default numbers comes back different: with
    // the zero text of its kind.
    std::string expected = kTechniquesDump;
    // The semantic is part of the searched text because the texture parameters have an empty
    // default too, and those must stay as they are.
    const std::string noDefault = "semantic \"WorldViewProjectionTranspose\" default \"\"";
    // Sixteen zeros, one for each element of the 4 by 4 matrix.
    expected.replace(expected.find(noDefault), noDefault.size(),
                     "semantic \"WorldViewProjectionTranspose\" default \"0  0  0  0  0  0  0  0  "
                     "0  0  0  0  0  0  0  0  \"");
    r = run("dump " + dae.string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);

    // With a default on every value parameter the round trip is exact.
    const fs::path full = dir / "roundtrip.dae";
    // Compares two dumps instead of a fixed text, so roundtrip.fx can grow without a change here,
    // as long as every value parameter in it has a default.
    ASSERT_EQ(run("todae " + (data / "roundtrip.fx").string() + " " + full.string()).exitCode, 0);
    const SToolRun original = run("dump " + (data / "roundtrip.fx").string());
    EXPECT_EQ(original.exitCode, 0);
    EXPECT_EQ(run("dump " + full.string()).out, original.out);

    // The written file must be a .dae; missing inputs fail with the loader's text.
    r = run("todae " + (data / "techniques.fx").string() + " " + (dir / "x.txt").string());
    // A wrong extension on the target counts as bad usage, hence 2 and not the 1 of a failed load.
    EXPECT_EQ(r.exitCode, 2);
    r = run("todae " + (dir / "absent.fx").string() + " " + dae.string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Cannot open file\n");
    r = run("dump " + (dir / "absent.dae").string());
    EXPECT_EQ(r.exitCode, 1);
    // The wording differs from the missing .fx above: the extension picks the loader, and each
    // loader reports in its own words.
    EXPECT_EQ(r.err, "File Not Found\n");
    // This file exists at that moment, since the shell opens it for the redirection before the
    // tool starts. It must be refused all the same.
    r = run("dump " + (dir / "stdout.txt").string());
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(KestFxTool, IncludeDirectoriesFromTheCommandLine)
{
    // The include goes into a folder of its own so that it is not found next to the file that asks
    // for it. Otherwise the first run below would succeed and -I would prove nothing.
    fs::create_directories(dir / "inc");
    std::ofstream(dir / "inc" / "common.fxh")
        << "// [KEST_BEGIN]\n// float shared : 2\n// [KEST_END]\n";
    const fs::path file =
        write("includer.fx", "// [KEST_BEGIN]\n// #include \"common.fxh\"\n// [KEST_END]\n");
    EXPECT_EQ(run("dump " + file.string()).err,
              "failed to load effect definition include 'common.fxh'\n");
    const SToolRun r = run("dump " + file.string() + " -I " + (dir / "inc").string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Searches for the one line instead of comparing the whole dump: the parameter can only come
    // from the included file.
    EXPECT_NE(r.out.find("param shared type 2 semantic \"\" default \"2  \"\n"), std::string::npos)
        << r.out;
}

} // namespace

namespace
{

// FACTOR is used but never defined in the text, and only inside the branch for the "bright"
// technique. The default technique thus compiles on its own, while "bright" depends on -D FACTOR
// from the command line.
const char* const kBuildable = "// [KEST_BEGIN]\n"
                               "// config techniques : bright\n"
                               "// float4 tint : 1,1,1,1 : pixel\n"
                               "// [KEST_END]\n"
                               "float4 tint;\n"
                               "float4 vs_main(float4 p : POSITION) : POSITION { return p; }\n"
                               "float4 ps_main() : COLOR\n"
                               "{\n"
                               "#ifdef USE_TECH_BRIGHT\n"
                               "    return tint * FACTOR;\n"
                               "#else\n"
                               "    return tint;\n"
                               "#endif\n"
                               "}\n";

// Headless: compile-only, so constants have no registers.
TEST_F(KestFxTool, BuildCompilesThroughTheCacheAndListsConstants)
{
    const fs::path file = write("buildable.fx", kBuildable);
    const fs::path cache = dir / "buildCache";
    // The count of cached files below is exact, so leftovers from earlier runs have to go first.
    fs::remove_all(cache);
    const std::string command = "build " + file.string() + " -D FACTOR=2 -C " + cache.string();
    SToolRun r = run("-u DISPLAY " + std::string(KEST_FX_TOOL) + " " + command);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Each technique gets a material number of its own, counting up from 1000. The tint constant
    // is listed for the pixel stage, as the parameter's ": pixel" asks.
    EXPECT_EQ(r.out, "technique \"\"\n"
                     "  pass 0 material 1000\n"
                     "    constant pixel tint register -1 count 0 semantic \"\"\n"
                     "technique \"bright\"\n"
                     "  pass 0 material 1001\n"
                     "    constant pixel tint register -1 count 0 semantic \"\"\n");
    size_t cached = 0;
    // Adds 1 for each file with one of the two shader extensions and 0 for the others, so further
    // files in the cache folder do not disturb the count.
    for (const auto& entry : fs::directory_iterator(cache))
        cached += entry.path().extension() == ".pso" || entry.path().extension() == ".vso";
    EXPECT_EQ(cached, 4u); // two macro sets, two stages

    // Without the macro the bright technique does not compile.
    r = run("-u DISPLAY " + std::string(KEST_FX_TOOL) + " build " + file.string() + " -C " +
            cache.string());
    // The cache still holds the four shaders built with FACTOR=2. The failure shows that they are
    // not used for a different set of macros.
    EXPECT_EQ(r.exitCode, 1);
    // Both stages come from the one file: the vertex stage fails first.
    EXPECT_NE(r.err.find("Failed to Compile Vertex shader"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("'FACTOR' : unknown variable"), std::string::npos) << r.err;
}

} // namespace
