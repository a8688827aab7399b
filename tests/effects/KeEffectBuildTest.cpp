// Effects built headless: real HLSL compiles through the shader services on
// a compile-only backend (no constant tables, so constants go up by name),
// the builder's refusals, the setters' kind checks and the per-draw path.
#include "KeFxTestSupport.h"
#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "shader/CKeCompileOnlyShaderBackend.h"
#include "shader/CKeGPUProgrammingServices.h"
#include "tests/KeLogCapture.h"
#include "tests/render/KeTestDevice.h"

#include <map>

namespace
{

// Builds effects from definitions made in memory and checks what the manager accepts, refuses and
// uploads. A test edits the definition held by the fixture's loader, through plainDefinition,
// addParameter and bindIn, and then calls build, which makes the manager fetch a copy of it. Edits
// must therefore come before the build they are meant for. A refused build gives a null effect and
// leaves its reason in getLastError. A built effect is drawn by calling onSetShaderConstants with
// a recorder that keeps the uploads in a map.
const char* const kShader = R"(
float4 tint;
float scale;
float4x4 xform;
int count;
bool enabled;
sampler2D diffuse;
sampler2D detail;
float4 vs_main(float4 p : POSITION) : POSITION { return mul(p, xform) * scale; }
float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    float4 c = tex2D(diffuse, uv) * tex2D(detail, uv) * tint;
    return enabled ? c * count : c;
}
)";

// A definition made in the test, handed out by a loader of its own extension.
class STestDef final : public CKeEffectDef
{
public:
    bool usesMacros() const override { return false; }
};

class STestLoader final : public IKeEffectDefLoader
{
public:
    bool isLoadableFileExtension(const std::string& path) const override
    {
        return keHasFileExtension(path, "testfx");
    }
    bool usesMacros() const override { return true; }
    // Nothing is read from disk, so the path need not name an existing file; macros and include
    // folders are ignored too. The caller gets a new object of its own, and the loader's
    // definition stays as it was for the next build.
    CKeEffectDef* createEffectDef(const std::string& path, const SKeShaderDefine*,
                                  const std::vector<std::string>*, std::string&) override
    {
        auto* copy = new STestDef(definition);
        // The copy carries the requested path, not one from the shared definition, so the same
        // definition can be built from different folders.
        copy->filePath = path;
        return copy;
    }
    // Tests change this directly. It is not reset after a build, so whatever one build was given
    // is still there for the next unless it is cleared.
    STestDef definition;
};

// Every constant upload, as "v:name" / "p:name" (by name) or "v@reg" / "p@reg".
class SRecordingServices final : public irr::video::IMaterialRendererServices
{
public:
    void setBasicRenderStates(const irr::video::SMaterial&, const irr::video::SMaterial&,
                              bool) override
    {
    }
    // The setters that take a name return true, so the effect sees every upload as accepted,
    // whatever the name.
    bool setVertexShaderConstant(const irr::c8* name, const irr::f32* f, int count) override
    {
        return record(std::string("v:") + name, f, count);
    }
    // Only the fact that a bool was uploaded is kept: the entry is an empty vector, without the
    // value.
    bool setVertexShaderConstant(const irr::c8* name, const bool*, int) override
    {
        return record(std::string("v:") + name, nullptr, 0);
    }
    // Integers are stored as floats so that one map can hold every kind; small values such as the
    // 3 used below convert exactly.
    bool setVertexShaderConstant(const irr::c8* name, const irr::s32* ints, int count) override
    {
        return recordInts(std::string("v:") + name, ints, count);
    }
    // The amount counts registers of four floats, so an amount of 2 stores 8 floats under the key
    // of the start register.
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
    irr::video::IVideoDriver* getVideoDriver() override { return nullptr; }

    // A later upload under the same key replaces the earlier one, so this shows last values, not
    // how often something was sent. Looking up an absent key with [] adds an empty entry: a
    // missing upload then fails the comparison, but the map no longer counts as empty.
    std::map<std::string, std::vector<float>> values;

private:
    bool record(const std::string& key, const irr::f32* data, int count)
    {
        values[key] = data ? std::vector<float>(data, data + count) : std::vector<float>();
        return true;
    }
    bool recordInts(const std::string& key, const irr::s32* data, int count)
    {
        std::vector<float> out;
        for (int i = 0; i < count; ++i)
            out.push_back(static_cast<float>(data[i]));
        values[key] = out;
        return true;
    }
};

class EffectBuild : public KeFxFileTest
{
protected:
    // The base SetUp runs first because write and dir belong to it. If the device is missing, the
    // fatal ASSERT ends this function and the test body is not run.
    void SetUp() override
    {
        KeFxFileTest::SetUp();
        device = keTestDevice(irr::video::EDT_NULL);
        ASSERT_TRUE(device);
        services = KeIrrPtr<CKeGPUProgrammingServices>::adopt(new CKeGPUProgrammingServices(
            device.get(), KeIrrPtr<IKeShaderBackend>::adopt(new CKeCompileOnlyShaderBackend())));
        manager = KeIrrPtr<CKeEffectManager>::adopt(
            new CKeEffectManager(services.get(), device->getVideoDriver(), nullptr));
        loader = KeIrrPtr<STestLoader>::adopt(new STestLoader());
        // share keeps the fixture's own reference next to the manager's, so tests can go on
        // editing the definition after the loader is registered.
        manager->addLoader(KeIrrPtr<IKeEffectDefLoader>::share(loader.get()));
        shaderPath = write("shader.hlsl", kShader);
    }

    // One technique, one pass, the two stages of shader.hlsl.
    STestDef& plainDefinition()
    {
        STestDef& d = loader->definition;
        // assign drops techniques from an earlier call and leaves one empty technique. Parameters
        // are not touched, so a second call on the same loader keeps the old ones.
        d.techniques.assign(1, {});
        d.techniques[0].passes.assign(1, {});
        CKeEffectDef::SShader vertex;
        vertex.stage = EKeFxStage::Vertex;
        vertex.entry = "vs_main";
        vertex.source = shaderPath;
        vertex.target = EKeFxTarget::Vs30;
        // The pixel shader starts as a copy of the vertex shader, so both name the same source
        // file and differ only in the three fields set next.
        CKeEffectDef::SShader pixel = vertex;
        pixel.stage = EKeFxStage::Fragment;
        pixel.entry = "ps_main";
        pixel.target = EKeFxTarget::Ps30;
        // The order matters to kRefusals, which changes the vertex shader as index 0 and the pixel
        // shader as index 1.
        d.techniques[0].passes[0].shaders = {vertex, pixel};
        return d;
    }

    KeIrrPtr<CKeEffect> build(const std::string& name = "effect.testfx")
    {
        return manager->createEffect((dir / name).generic_string(), nullptr);
    }

    // Members are destroyed in reverse order, so the loader and manager pointers are released
    // before the services, and the services before the device they were created with.
    KeIrrPtr<irr::IrrlichtDevice> device;
    KeIrrPtr<CKeGPUProgrammingServices> services;
    KeIrrPtr<CKeEffectManager> manager;
    KeIrrPtr<STestLoader> loader;
    std::string shaderPath;
};

// The defaults use the loaders' own text form, each value followed by two spaces, as in "1  0  0
// 1  ".
void addParameter(CKeEffectDef& d, const std::string& name, EKeFxType type,
                  const std::string& semantic = "", const std::string& defaults = "")
{
    CKeEffectDef::SParameter p;
    p.name = name;
    p.type = type;
    p.semantic = semantic;
    p.defaultValue = defaults;
    d.parameters.push_back(p);
}

// The shader symbol and the parameter get the same name. Only the first pass of the first
// technique is changed, and a stage it lacks is passed over without an error.
void bindIn(CKeEffectDef& d, EKeFxStage stage, const std::string& name)
{
    for (auto& shader : d.techniques[0].passes[0].shaders)
        if (shader.stage == stage)
            shader.binds.push_back({name, name});
}

// The change is a plain function pointer, so the lambdas in the table cannot capture anything; the
// test folder is handed in as an argument for that reason.
struct SRefusal
{
    const char* what;
    void (*change)(STestDef& d, const std::string& dir);
    const char* error; // the start of the builder's text
};

// Each entry spoils one thing in the plain definition, which builds as it stands, so the expected
// text points at that one change. Keep new entries to a single fault, or an earlier check may
// answer first.
const SRefusal kRefusals[] = {
    {"no vertex source",
     [](STestDef& d, const std::string&)
     { d.techniques[0].passes[0].shaders[0].source = "file://"; },
     "Inconsistent Vertex Shader Filename "},
    {"vertex target of a pixel stage",
     [](STestDef& d, const std::string&)
     { d.techniques[0].passes[0].shaders[0].target = EKeFxTarget::Ps20; },
     "Unsupported Vertex Compiler target"},
    {"pixel target code 0",
     [](STestDef& d, const std::string&)
     { d.techniques[0].passes[0].shaders[1].target = EKeFxTarget::Unknown; },
     "Unsupported Pixel Compiler target"},
    {"no pixel source",
     [](STestDef& d, const std::string&) { d.techniques[0].passes[0].shaders[1].source.clear(); },
     "Inconsistent Pixel Shader Filename "},
    {"unknown base material",
     [](STestDef& d, const std::string&) {
         d.techniques[0].passes[0].annotations.push_back({"baseMaterial", "glass"});
     },
     "Invalid base material annotation glass"},
    {"bad define line",
     [](STestDef& d, const std::string&)
     { d.techniques[0].passes[0].shaders[0].defines.push_back("USE_X"); },
     "Invalid source inline : no #define"},
    {"bind to a missing parameter",
     [](STestDef& d, const std::string&) {
         d.techniques[0].passes[0].shaders[1].binds.push_back({"tint", "nope"});
     },
     "failed to get Param 'nope' for the Bind 'tint'"},
    {"texture state of a missing parameter",
     [](STestDef& d, const std::string&) {
         d.techniques[0].passes[0].states.push_back({"texture2D", "", "nope", 0});
     },
     "failed to get Param 'nope' for the texture state'"},
    {"pixel layer past the eighth",
     [](STestDef& d, const std::string&)
     {
         addParameter(d, "diffuse", EKeFxType::Texture2D);
         // Pixel layers run from 0 to 7, so 8 is the first one refused;
         // EighthPixelLayerAndUnusedOrSurfaceTexturesBuild shows that 7 still builds.
         d.techniques[0].passes[0].states.push_back({"texture2D", "", "diffuse", 8});
     },
     "Sampler illegal index > MATERIAL_MAX_TEXTURES"},
    {"image file nowhere",
     [](STestDef& d, const std::string&)
     {
         addParameter(d, "diffuse", EKeFxType::Texture2D);
         d.parameters.back().sampler.source = "file://missing.png";
         // The bind is needed for the refusal: a texture parameter that no sampler uses is not
         // loaded, and its missing file would go unnoticed.
         bindIn(d, EKeFxStage::Fragment, "diffuse");
     },
     "Failed to get Texture [ Semantic=<null> ImageUrl=file://missing.png ] of parameter "
     "diffuse"},
    {"named texture the driver lacks",
     [](STestDef& d, const std::string&)
     {
         addParameter(d, "diffuse", EKeFxType::Texture2D, "NoSuchRTT");
         d.parameters.back().sampler.source = "also.png";
         bindIn(d, EKeFxStage::Fragment, "diffuse");
     },
     "Failed to get Texture [ Semantic=NoSuchRTT ImageUrl=also.png ] of parameter diffuse"},
    {"geometry stage",
     [](STestDef& d, const std::string&)
     {
         // Copying the vertex shader keeps a valid source, entry and target, so the stage is the
         // only thing left to object to.
         CKeEffectDef::SShader geometry = d.techniques[0].passes[0].shaders[0];
         geometry.stage = EKeFxStage::Geometry;
         d.techniques[0].passes[0].shaders.push_back(geometry);
     },
     "initConstantBind: Unsupported shader stage"},
    {"depth never passes",
     [](STestDef& d, const std::string&) {
         // The empty parameter name and the index -1 mark a state that is tied to no parameter or
         // layer.
         d.techniques[0].passes[0].states.push_back({"depth_func", "never", "", -1});
     },
     "depth_func NEVER is not available with this driver"},
    {"pixel shader does not compile",
     [](STestDef& d, const std::string& dir)
     {
         // The stream is a temporary, closed at the end of this statement, so the file is complete
         // before the build compiles it.
         std::ofstream(dir + "/broken.hlsl") << "float4 ps_main() : COLOR { return nope; }\n";
         d.techniques[0].passes[0].shaders[1].source = dir + "/broken.hlsl";
     },
     "Failed to Compile Pixel shader "},
    {"no techniques", [](STestDef& d, const std::string&) { d.techniques.clear(); },
     "Failed to get effect description"},
};

TEST_F(EffectBuild, RefusalsNameTheirReason)
{
    for (const SRefusal& refusal : kRefusals)
    {
        // Clears what plainDefinition leaves alone, above all the parameters added by the previous
        // entry.
        loader->definition = {};
        refusal.change(plainDefinition(), dir.generic_string());
        KeLogCapture log;
        const std::string name = std::string("refusal_") + refusal.what + ".testfx";
        // The checks in this loop do not stop the test, so one wrong entry does not hide the
        // results of the rest.
        EXPECT_FALSE(build(name)) << refusal.what;
        // rfind from position 0 can match only at the very start, so this means "begins with". The
        // rest of the message, such as a file name, is left open.
        EXPECT_EQ(manager->getLastError().rfind(refusal.error, 0), 0u)
            << refusal.what << ": " << manager->getLastError();
        EXPECT_TRUE(log.contains("CKeEffectManager: ERROR CKeEffect : ")) << refusal.what;
    }
}

TEST_F(EffectBuild, EighthPixelLayerAndUnusedOrSurfaceTexturesBuild)
{
    STestDef& d = plainDefinition();
    addParameter(d, "last", EKeFxType::Texture2D);
    d.techniques[0].passes[0].states.push_back({"texture2D", "", "last", 7});
    // Not bound to any sampler: never loaded, though its file does not exist.
    addParameter(d, "unused", EKeFxType::Texture2D);
    d.parameters.back().sampler.source = "missing.png";
    // Filled per draw by the drawn surface, never asked of the texture manager.
    addParameter(d, "Tex__0", EKeFxType::Texture2D, "LW_Tex_BaseColor");
    d.techniques[0].passes[0].states.push_back({"texture2D", "", "Tex__0", 0});
    KeLogCapture log;
    const int level = keGetLogLevel();
    keSetLogLevel(KE_LOG_DEBUG);
    const KeIrrPtr<CKeEffect> effect = build();
    // As the level is global, it is put back before the ASSERT below can leave the test.
    keSetLogLevel(level);
    ASSERT_TRUE(effect) << manager->getLastError();
    EXPECT_TRUE(log.contains("The Texture Parameter 'unused' is not bound to any shader sampler"));
    EXPECT_FALSE(log.contains("LW_Tex_BaseColor' Url")) << log.text();
}

TEST_F(EffectBuild, ShaderNotBesideTheEffectIsTriedAsGiven)
{
    // The definition lives in a folder of its own; its shader path is
    // relative to the working folder, not to the definition.
    STestDef& d = plainDefinition();
    const std::string relative =
        std::filesystem::relative(shaderPath, std::filesystem::current_path()).generic_string();
    // With an absolute path the build would succeed without trying the working folder, and the
    // test would prove nothing.
    ASSERT_FALSE(relative.starts_with("/"));
    for (auto& shader : d.techniques[0].passes[0].shaders)
        shader.source = relative;
    std::filesystem::create_directories(dir / "elsewhere");
    ASSERT_TRUE(build("elsewhere/effect.testfx")) << manager->getLastError();
}

TEST_F(EffectBuild, SettersCheckTheParameterKind)
{
    STestDef& d = plainDefinition();
    // None of these parameters is bound to a shader. The setters work on the effect's stored
    // values, so no draw or bind is needed.
    addParameter(d, "enabled", EKeFxType::Bool, "", "1  ");
    addParameter(d, "count", EKeFxType::Int, "", "3  ");
    addParameter(d, "scale", EKeFxType::Float, "", "0.5  ");
    addParameter(d, "tint", EKeFxType::Float4, "", "1  0  0  1  ");
    addParameter(d, "xform", EKeFxType::Float4x4);
    addParameter(d, "diffuse", EKeFxType::Texture2D);
    const KeIrrPtr<CKeEffect> effect = build();
    ASSERT_TRUE(effect) << manager->getLastError();
    CKeEffect& e = *effect;
    const float floats[16] = {1, 2, 3, 4};
    const int ints[2] = {5, 6};
    const irr::core::matrix4 m;
    struct SCase
    {
        const char* parameter;
        bool flt, flts, bl, in, ints, mat, tex;
    };
    // The columns follow the order of the calls in the loop below. Float arrays go into float,
    // vector and matrix parameters, and int arrays into those and the int. The bool and the
    // texture take only their own setter, and an unknown name is refused by all seven.
    const SCase cases[] = {
        {"enabled", false, false, true, false, false, false, false},
        {"count", false, false, false, true, true, false, false},
        {"scale", true, true, false, false, true, false, false},
        {"tint", false, true, false, false, true, false, false},
        {"xform", false, true, false, false, true, true, false},
        {"diffuse", false, false, false, false, false, false, true},
        {"nope", false, false, false, false, false, false, false},
    };
    KeLogCapture log;
    for (const SCase& c : cases)
    {
        EXPECT_EQ(e.setFloatByName(c.parameter, 1.f), c.flt) << c.parameter;
        // Four values are offered even to "scale", a single float, and accepted: the setter checks
        // the kind, not whether the count fits the type.
        EXPECT_EQ(e.setFloatsByName(c.parameter, floats, 4), c.flts) << c.parameter;
        EXPECT_EQ(e.setBoolByName(c.parameter, true), c.bl) << c.parameter;
        EXPECT_EQ(e.setIntByName(c.parameter, 2), c.in) << c.parameter;
        EXPECT_EQ(e.setIntsByName(c.parameter, ints, 2), c.ints) << c.parameter;
        EXPECT_EQ(e.setMatrixByName(c.parameter, m), c.mat) << c.parameter;
        EXPECT_EQ(e.setTextureByName(c.parameter, nullptr, 0), c.tex) << c.parameter;
    }
    // Counts past a slot's 16 words are refused, not written past it.
    const float many[17] = {};
    // "xform" accepted four floats above, so the count of 17 is the only reason left to refuse.
    EXPECT_FALSE(e.setFloatsByName("xform", many, 17));
    EXPECT_FALSE(e.setFloats(-1, floats, 1));
    // Valid indices end one below the count, so the count itself is the first one past the end.
    EXPECT_FALSE(e.setFloat(e.getParameterCount(), 1.f));
}

TEST_F(EffectBuild, DrawSetsStoredValuesThroughStoredBinds)
{
    STestDef& d = plainDefinition();
    addParameter(d, "tint", EKeFxType::Float4, "", "1  0  0  1  ");
    // No bind knows this semantic, which costs a warning but not the value: the default 0.5 is
    // still uploaded in the draw below.
    addParameter(d, "scale", EKeFxType::Float, "Nothing", "0.5  ");
    addParameter(d, "count", EKeFxType::Int, "", "3  ");
    // There is no default here, so the 7, 8, 9, 10 expected in the draw can only come from the
    // semantic map.
    addParameter(d, "mapped", EKeFxType::Float4, "MySemantic");
    bindIn(d, EKeFxStage::Fragment, "tint");
    bindIn(d, EKeFxStage::Fragment, "count");
    bindIn(d, EKeFxStage::Vertex, "scale");
    bindIn(d, EKeFxStage::Fragment, "mapped");
    // The map and its semantic are in place before the build, because semantics without a binding
    // are already reported while building.
    const KeIrrPtr<CKeEffectBindSemanticMap> map = manager->createSemanticMap();
    ASSERT_TRUE(map->addSemantic("MySemantic", EKeFxType::Float4));
    const float mapped[4] = {7, 8, 9, 10};
    // The size is given in bytes, 16 for these four floats.
    ASSERT_TRUE(map->setSemanticValue("MySemantic", mapped, sizeof mapped));

    KeLogCapture log;
    const KeIrrPtr<CKeEffect> effect = build();
    ASSERT_TRUE(effect) << manager->getLastError();
    // Only the semantic no bind knows is warned about.
    EXPECT_TRUE(log.contains("the Semantic 'Nothing' has no corresponding binding")) << log.text();
    EXPECT_FALSE(log.contains("the Semantic 'MySemantic'")) << log.text();

    SRecordingServices recorder;
    irr::video::SMaterial material;
    SKePassUse use;
    use.effect = effect.get();
    effect->onSetShaderConstants(&recorder, 0, material, use);
    EXPECT_EQ(recorder.values["p:tint"], std::vector<float>({1, 0, 0, 1}));
    EXPECT_EQ(recorder.values["v:scale"], std::vector<float>({0.5f}));
    EXPECT_EQ(recorder.values["p:count"], std::vector<float>({3}));
    EXPECT_EQ(recorder.values["p:mapped"], std::vector<float>({7, 8, 9, 10}));

    // A clone keeps its own values.
    const KeIrrPtr<CKeEffect> copy = effect->clone();
    const float green[4] = {0, 1, 0, 1};
    ASSERT_TRUE(copy->setFloatsByName("tint", green, 4));
    // Drawing the original again overwrites "p:tint" in the shared recorder, so the value read
    // next is fresh and would show green if the clone shared its storage.
    effect->onSetShaderConstants(&recorder, 0, material, use);
    EXPECT_EQ(recorder.values["p:tint"], std::vector<float>({1, 0, 0, 1}));
    // The pass record names the effect being drawn, so it has to be changed along with the object
    // the call is made on.
    use.effect = copy.get();
    copy->onSetShaderConstants(&recorder, 0, material, use);
    EXPECT_EQ(recorder.values["p:tint"], std::vector<float>({0, 1, 0, 1}));
}

// A bind that refuses every draw.
class SRefusingBind final : public IKeEffectBind
{
public:
    bool onSetMaterial(const irr::video::SMaterial&, const SKePassUse&, int) override
    {
        return false;
    }
    // Claiming "tint" is what gives this bind a part in the effect; for other symbols it offers no
    // function.
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int*) override
    {
        return constant.symbol == "tint" ? &send : nullptr;
    }
    // This is the upload function handed out for "tint". Being called at all fails the test, since
    // the refusal in onSetMaterial must come first and end the upload.
    static void send(IKeEffectBind&, irr::video::IMaterialRendererServices*, const SKeFxConstBind&,
                     const int*)
    {
        ADD_FAILURE() << "no constant may be set after a refusal";
    }
};

TEST_F(EffectBuild, RefusingBindAbortsTheDrawsConstants)
{
    STestDef& d = plainDefinition();
    addParameter(d, "tint", EKeFxType::Float4);
    bindIn(d, EKeFxStage::Fragment, "tint");
    manager->addBind(KeIrrPtr<IKeEffectBind>::adopt(new SRefusingBind()));
    const KeIrrPtr<CKeEffect> effect = build();
    ASSERT_TRUE(effect) << manager->getLastError();
    // The recorder is new and is not read by key before the check, so an empty map really means
    // that nothing was uploaded.
    SRecordingServices recorder;
    SKePassUse use;
    use.effect = effect.get();
    KeLogCapture log;
    effect->onSetShaderConstants(&recorder, 0, irr::video::SMaterial(), use);
    EXPECT_TRUE(log.contains("CKeEffect::onSetShaderConstants : onSetMaterial() failed, abort"));
    EXPECT_TRUE(recorder.values.empty());
}

TEST_F(EffectBuild, PassMaterialsAndTechniqueLookup)
{
    STestDef& d = plainDefinition();
    // The second technique is a full copy that builds by itself; only its name and the two depth
    // states added below set it apart from the first.
    d.techniques.push_back(d.techniques[0]);
    d.techniques[1].name = "shadow";
    d.techniques[1].passes[0].states.push_back({"depth_func", "greater", "", -1});
    d.techniques[1].passes[0].states.push_back({"depth_mask", "TRUE", "", -1});
    const KeIrrPtr<CKeEffect> effect = build();
    ASSERT_TRUE(effect) << manager->getLastError();
    EXPECT_EQ(effect->getTechniqueForLookup(1), 1);
    // Index 0 gives -1 although technique 0 exists, so a lookup can find the second technique here
    // but not the first.
    EXPECT_EQ(effect->getTechniqueForLookup(0), -1);
    EXPECT_EQ(effect->getTechniqueForLookup(1000), -1);
    EXPECT_EQ(effect->getTechniqueForLookup(-1), -1);

    irr::video::SMaterial material;
    // Without depth states a pass drawn writes no depth and always passes.
    ASSERT_TRUE(effect->getPassMaterial(0, 0, material, true));
    EXPECT_FALSE(material.ZWriteEnable);
    EXPECT_EQ(material.ZBuffer, irr::video::ECFN_ALWAYS);
    EXPECT_EQ(material.MaterialType, effect->getPass(0, 0)->materialType);
    // The same material is filled again, so both depth fields must be replaced and not merely left
    // from the call above.
    ASSERT_TRUE(effect->getPassMaterial(1, 0, material, true));
    EXPECT_TRUE(material.ZWriteEnable);
    EXPECT_EQ(material.ZBuffer, irr::video::ECFN_GREATER);
    EXPECT_EQ(effect->getPassStateFlags(1, 0), KE_FX_STATE_DEPTH_FUNC | KE_FX_STATE_DEPTH_MASK);
    // A technique that does not exist has no flags, while getPassMaterial reports the same case by
    // returning false. Each technique here has one pass, so pass 1 is out of range too.
    EXPECT_EQ(effect->getPassStateFlags(2, 0), 0);
    EXPECT_FALSE(effect->getPassMaterial(2, 0, material, true));
    EXPECT_FALSE(effect->getPassMaterial(0, 1, material, true));
}

TEST(PassUse, MaterialsNameTheirRecordByIndex)
{
    irr::video::SMaterial material;
    EXPECT_EQ(keFindPassUse(material), nullptr); // default 0 names nothing
    SKePassUse a, b;
    {
        // For as long as the scope lives, the material carries a number in MaterialTypeParam2 that
        // leads back to the record; when it ends, the number is 0 again, as checked below.
        KePassUseScope scopeA(material, a);
        EXPECT_EQ(keFindPassUse(material), &a);
        irr::video::SMaterial other;
        KePassUseScope scopeB(other, b);
        EXPECT_EQ(keFindPassUse(other), &b);
        // Two scopes open at the same time must get different numbers, or one material would find
        // the other's record.
        EXPECT_NE(material.MaterialTypeParam2, other.MaterialTypeParam2);
        // A record whose magic is wrong is nobody's record.
        b.magic = 0;
        EXPECT_EQ(keFindPassUse(other), nullptr);
        // The magic is put back before scopeB ends, so the scope closes over a valid record.
        b.magic = KE_PASS_USE_MAGIC;
    }
    EXPECT_EQ(material.MaterialTypeParam2, 0.f);
    // The number is an ordinary float, so a fraction, a negative and a value far too large must
    // each give null and not be used as an index.
    EXPECT_EQ(keFindPassUse(1.5f), nullptr);
    EXPECT_EQ(keFindPassUse(-3.f), nullptr);
    EXPECT_EQ(keFindPassUse(1e9f), nullptr);
}

} // namespace
