// The definition cache and registries of the effect manager.
#include "KeFxTestSupport.h"
#include "effects/CKeEffectDefWriterCollada.h"
#include "effects/CKeEffectManager.h"
#include "effects/KeFxDump.h"
#include "tests/KeLogCapture.h"

namespace
{

using EffectManager = KeFxFileTest;

// The fog parameter sits behind a KEST_PP prefix while the include stands outside it. A load with
// USE_FOG therefore finds two parameters, fog and the included shared, and a load without it finds
// shared alone.
const char* const kEffect = "// [KEST_BEGIN]\n"
                            "//KEST_PP:D:FOG:// float fog : 1\n"
                            "// #include \"common.fxh\"\n"
                            "// [KEST_END]\n";

// Two loads share a definition when the file and the macro set agree, however either is spelled.
// The pointer comparisons are reliable because first and plain stay held, so a new definition
// cannot reuse their addresses.
TEST_F(EffectManager, CachesByFileAndMacros)
{
    write("inc/common.fxh", "// [KEST_BEGIN]\n// float shared : 2\n// [KEST_END]\n");
    const std::string path = write("surface.fx", kEffect);
    CKeEffectManager manager;
    manager.addIncludeDirectory((dir / "inc").generic_string());

    // A null definition here and the empty one in lightAndFog must count as the same, and so must
    // the two orders. Each array ends with an entry whose name is null.
    const SKeShaderDefine fogAndLight[] = {
        {"USE_FOG", nullptr}, {"USE_LIGHT", "1"}, {nullptr, nullptr}};
    const SKeShaderDefine lightAndFog[] = {{"USE_LIGHT", "1"}, {"USE_FOG", ""}, {nullptr, nullptr}};
    // USE_LIGHT differs in its value alone and the effect text never mentions it, yet the request
    // gets its own definition: the cache goes by the macros asked for, not by those the header
    // uses.
    const SKeShaderDefine lightTwo[] = {{"USE_LIGHT", "2"}, {"USE_FOG", ""}, {nullptr, nullptr}};
    const KeIrrPtr<CKeEffectDef> first = manager.loadEffectDef(path, fogAndLight);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parameters.size(), 2u);
    EXPECT_EQ(manager.loadEffectDef(path, lightAndFog).get(), first.get());
    EXPECT_NE(manager.loadEffectDef(path, lightTwo).get(), first.get());
    const KeIrrPtr<CKeEffectDef> plain = manager.loadEffectDef(path, nullptr);
    ASSERT_TRUE(plain);
    EXPECT_NE(plain.get(), first.get());
    EXPECT_EQ(plain->parameters.size(), 1u);
    // The same file by another name is the same file.
    EXPECT_EQ(
        manager.loadEffectDef((dir / "inc" / ".." / "surface.fx").generic_string(), nullptr).get(),
        plain.get());
}

// The definition is written as Collada and read back through the same manager. Since such a
// definition does not depend on macros, a request with USE_FOG must hit the entry made without
// macros instead of loading a second copy.
TEST_F(EffectManager, OneColladaDefinitionServesEveryMacroSet)
{
    CKeEffectManager manager;
    const KeIrrPtr<CKeEffectDef> fx =
        manager.loadEffectDef(write("surface.fx", "// [KEST_BEGIN]\n// float a : 1\n"), nullptr);
    ASSERT_TRUE(fx);
    const std::string dae = (dir / "surface.dae").generic_string();
    ASSERT_TRUE(manager.writeEffectDef(*fx, dae));
    const SKeShaderDefine fog[] = {{"USE_FOG", nullptr}, {nullptr, nullptr}};
    const KeIrrPtr<CKeEffectDef> collada = manager.loadEffectDef(dae, nullptr);
    ASSERT_TRUE(collada);
    EXPECT_FALSE(collada->usesMacros());
    EXPECT_EQ(manager.loadEffectDef(dae, fog).get(), collada.get());
    // Equal dumps show that the trip through the Collada writer and loader kept all that the dump
    // prints.
    EXPECT_EQ(keDumpEffectDef(*collada), keDumpEffectDef(*fx));
}

// Each failed load must return null and leave its own reason in getLastError, so the steps share
// one manager and run in this order.
TEST_F(EffectManager, FailuresAreLoggedAndKept)
{
    KeLogCapture log;
    CKeEffectManager manager;
    const std::string broken = write("broken.fx", "// [KEST_BEGIN]\n// #endif\n");
    EXPECT_FALSE(manager.loadEffectDef(broken, nullptr));
    EXPECT_EQ(manager.getLastError(), "invalid #endif without #if");
    EXPECT_TRUE(log.contains("CKeEffectManager: ERROR IKeEffectDef : invalid #endif without #if"));

    // This extension is refused without a parser message. The empty error also shows that the text
    // from the broken file before it was cleared.
    EXPECT_FALSE(manager.loadEffectDef(write("picture.png", "x"), nullptr));
    EXPECT_EQ(manager.getLastError(), "");
    EXPECT_TRUE(log.contains("CKeEffectManager: Cannot load effect " +
                             (dir / "picture.png").generic_string()));

    EXPECT_FALSE(manager.loadEffectDef((dir / "absent.dae").generic_string(), nullptr));
    EXPECT_EQ(manager.getLastError(), "File Not Found");

    // A file without a KEST_BEGIN block still loads, which gives the writer check below a valid
    // definition.
    const KeIrrPtr<CKeEffectDef> fine =
        manager.loadEffectDef(write("fine.fx", "float4 ps_main() : COLOR;"), nullptr);
    ASSERT_TRUE(fine);
    EXPECT_FALSE(manager.writeEffectDef(*fine, (dir / "out.xml").generic_string()));
    EXPECT_TRUE(log.contains("CKeEffectManager: no writer for"));
}

// A writer registered later is asked first.
class KeRecordingWriter : public IKeEffectDefWriter
{
public:
    // Claims the extension that the manager can already write by itself, so that both writers
    // qualify and their order decides.
    bool isWritableFileExtension(const std::string& path) const override
    {
        return keHasFileExtension(path, "dae");
    }
    // Reports success without creating a file. The missing file is then the proof that the
    // manager's own writer did not run as well.
    bool writeEffectDef(const std::string&, const CKeEffectDef&, std::string&) override
    {
        ++writes;
        return true;
    }
    int writes = 0;
};

TEST_F(EffectManager, LaterWritersFirst)
{
    CKeEffectManager manager;
    const KeIrrPtr<CKeEffectDef> fine = manager.loadEffectDef(write("fine.fx", "x"), nullptr);
    ASSERT_TRUE(fine);
    // The test keeps its own pointer so that it can read the counter after the manager has been
    // handed the writer.
    KeIrrPtr<KeRecordingWriter> recorder =
        KeIrrPtr<KeRecordingWriter>::adopt(new KeRecordingWriter());
    manager.addWriter(KeIrrPtr<IKeEffectDefWriter>::share(recorder.get()));
    const std::string path = (dir / "out.dae").generic_string();
    EXPECT_TRUE(manager.writeEffectDef(*fine, path));
    EXPECT_EQ(recorder->writes, 1);
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
