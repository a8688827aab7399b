// Shader compile cost (the first compile of a process pays for the HLSL
// front end's start-up) and the per-draw cost of uploading constants through
// the engine's material renderer. Run under a display:
//   xvfb-run -a -s "-screen 0 1280x720x24" kest_render_bench
#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "render/CKeManager.h"
#include "render/gl/CKeGLVideoDriverExt.h"
#include "shader/KeHlslCompiler.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <sstream>

namespace
{

std::string effectSource()
{
    std::ifstream in(std::string(KEST_SOURCE_DIR) + "/bench/render/Effect200.hlsl");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool compileEffect(const std::string& source, EKeShaderStage stage, const char* entry)
{
    SKeHlslSource hlsl;
    hlsl.text = source;
    hlsl.entryPoint = entry;
    hlsl.stage = stage;
    std::vector<uint8_t> spirv;
    std::string errors;
    return keCompileHlsl(hlsl, spirv, errors);
}

// The effect's two stages through the driver extension, as the shader services compile them.
void compilePair(CKeGLVideoDriverExt& ext, const std::string& source, std::vector<uint8_t>& vs,
                 std::vector<uint8_t>& ps)
{
    SKeHlslSource hlsl;
    hlsl.text = source;
    hlsl.entryPoint = "vs_main";
    ext.compileShader(hlsl, vs, nullptr);
    hlsl.entryPoint = "ps_main";
    hlsl.stage = EKeShaderStage::Pixel;
    ext.compileShader(hlsl, ps, nullptr);
}

// Must stay the first benchmark: it measures the compiler's cold start.
void BM_CompileFirst(benchmark::State& state)
{
    const std::string source = effectSource();
    for (auto _ : state)
        if (!compileEffect(source, EKeShaderStage::Pixel, "ps_main"))
            state.SkipWithError("compile failed");
}
BENCHMARK(BM_CompileFirst)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CompileLaterPixel(benchmark::State& state)
{
    const std::string source = effectSource();
    for (auto _ : state)
        if (!compileEffect(source, EKeShaderStage::Pixel, "ps_main"))
            state.SkipWithError("compile failed");
}
BENCHMARK(BM_CompileLaterPixel)->Unit(benchmark::kMillisecond);

void BM_CompileLaterVertex(benchmark::State& state)
{
    const std::string source = effectSource();
    for (auto _ : state)
        if (!compileEffect(source, EKeShaderStage::Vertex, "vs_main"))
            state.SkipWithError("compile failed");
}
BENCHMARK(BM_CompileLaterVertex)->Unit(benchmark::kMillisecond);

// A GL window with the engine manager and the effect as a shader material.
struct GLSetup
{
    GLSetup()
    {
        irr::SIrrlichtCreationParameters params;
        params.DriverType = irr::video::EDT_OPENGL;
        params.WindowSize = irr::core::dimension2du(64, 64);
        params.LoggingLevel = irr::ELL_NONE;
        device = KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
        if (!device)
            return;
        manager = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
        ext = dynamic_cast<CKeGLVideoDriverExt*>(manager->getVideoDriverExt());
    }

    int material(const std::string& source)
    {
        std::vector<uint8_t> vs, ps;
        compilePair(*ext, source, vs, ps);
        return ext->addShaderMaterialFromTokens(vs, ps, irr::video::EMT_SOLID, nullptr, 0);
    }

    // Binds the material's program as Irrlicht does before a draw.
    CKeGLMaterialRenderer* bind(int type)
    {
        CKeGLMaterialRenderer* renderer = ext->getShaderMaterialRenderer(type);
        irr::video::SMaterial material, last;
        material.MaterialType = static_cast<irr::video::E_MATERIAL_TYPE>(type);
        auto* services =
            dynamic_cast<irr::video::IMaterialRendererServices*>(device->getVideoDriver());
        renderer->OnSetMaterial(material, last, true, services);
        return renderer;
    }

    KeIrrPtr<irr::IrrlichtDevice> device;
    KeIrrPtr<CKeManager> manager;
    CKeGLVideoDriverExt* ext = nullptr;
};

GLSetup& gl()
{
    static GLSetup setup;
    return setup;
}

// SPIR-V to GLSL, GL compile and link of both stages.
void BM_MaterialFromTokens(benchmark::State& state)
{
    if (!gl().ext)
        return state.SkipWithError("no OpenGL device");
    const std::string source = effectSource();
    std::vector<uint8_t> vs, ps;
    compilePair(*gl().ext, source, vs, ps);
    const int type = gl().ext->addShaderMaterialFromTokens(vs, ps, 0, nullptr, 0);
    for (auto _ : state)
        if (!gl().ext->replaceShaderMaterialTokens(type, vs, ps, nullptr))
            state.SkipWithError("material failed");
}
BENCHMARK(BM_MaterialFromTokens)->Unit(benchmark::kMillisecond);

// What a constant callback does for one draw: two matrices, eye position,
// the light arrays and three material colours, looked up by HLSL name.
void BM_ConstantsPerDrawByName(benchmark::State& state)
{
    if (!gl().ext)
        return state.SkipWithError("no OpenGL device");
    CKeGLMaterialRenderer* r = gl().bind(gl().material(effectSource()));
    const irr::core::matrix4 m;
    const float lights[16] = {1, 2, 3, 10, 4, 5, 6, 10, 7, 8, 9, 10, 1, 1, 1, 10};
    const float colour[4] = {1, 0.5f, 0.25f, 1};
    for (auto _ : state)
    {
        r->setVertexShaderConstant("WorldViewProj", m.pointer(), 16);
        r->setVertexShaderConstant("World", m.pointer(), 16);
        r->setVertexShaderConstant("EyePosition", colour, 3);
        r->setPixelShaderConstant("LightPositions", lights, 16);
        r->setPixelShaderConstant("LightColors", lights, 16);
        r->setPixelShaderConstant("DiffuseColor", colour, 4);
        r->setPixelShaderConstant("SpecularColor", colour, 4);
        r->setPixelShaderConstant("AmbientColor", colour, 4);
    }
    state.counters["constants"] = 8;
}
BENCHMARK(BM_ConstantsPerDrawByName);

// The same upload through ids resolved once.
void BM_ConstantsPerDrawById(benchmark::State& state)
{
    if (!gl().ext)
        return state.SkipWithError("no OpenGL device");
    CKeGLMaterialRenderer* r = gl().bind(gl().material(effectSource()));
    const int wvp = r->getVertexShaderConstantID("WorldViewProj");
    const int world = r->getVertexShaderConstantID("World");
    const int eye = r->getVertexShaderConstantID("EyePosition");
    const int positions = r->getPixelShaderConstantID("LightPositions");
    const int colours = r->getPixelShaderConstantID("LightColors");
    const int diffuse = r->getPixelShaderConstantID("DiffuseColor");
    const int specular = r->getPixelShaderConstantID("SpecularColor");
    const int ambient = r->getPixelShaderConstantID("AmbientColor");
    const irr::core::matrix4 m;
    const float lights[16] = {1, 2, 3, 10, 4, 5, 6, 10, 7, 8, 9, 10, 1, 1, 1, 10};
    const float colour[4] = {1, 0.5f, 0.25f, 1};
    for (auto _ : state)
    {
        r->setVertexShaderConstant(wvp, m.pointer(), 16);
        r->setVertexShaderConstant(world, m.pointer(), 16);
        r->setVertexShaderConstant(eye, colour, 3);
        r->setPixelShaderConstant(positions, lights, 16);
        r->setPixelShaderConstant(colours, lights, 16);
        r->setPixelShaderConstant(diffuse, colour, 4);
        r->setPixelShaderConstant(specular, colour, 4);
        r->setPixelShaderConstant(ambient, colour, 4);
    }
    state.counters["constants"] = 8;
}
BENCHMARK(BM_ConstantsPerDrawById);

} // namespace
