/*
 * Runs the kest-fx commands, which print an effect definition, convert it to COLLADA or compile it
 * and list its materials and bindings. The arguments after the command are parsed into one
 * request, and each command then checks for itself how many files it needs. dump and todae load
 * only the definition, while build sets up a device and shader services and compiles through the
 * effect manager. Results go to standard output, problems to standard error, and each path ends in
 * one of the tool's exit codes.
 */
#include "tools/kest-fx/FxTool.h"

#include "core/KeIrrPtr.h"
#include "effects/CKeEffectDefLoaderCollada.h"
#include "effects/CKeEffectDefLoaderKest.h"
#include "effects/CKeEffectDefWriterCollada.h"
#include "effects/CKeEffectManager.h"
#include "effects/KeFxDump.h"
#include "render/CKeManager.h"
#include "shader/CKeCompileOnlyShaderBackend.h"
#include "shader/CKeGPUProgrammingServices.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

const char* const kUsage =
    "usage: kest-fx dump FILE [-D NAME[=VALUE]]... [-I DIR]...\n"
    "       kest-fx todae FILE OUT.dae [-D NAME[=VALUE]]... [-I DIR]...\n"
    "       kest-fx build FILE [-D NAME[=VALUE]]... [-I DIR]... [-C CACHEDIR]\n"
    "  FILE  an effect file (.fx, .hlsl, .osl) or a COLLADA FX file (.dae, .xml)\n"
    "  -D    a macro of the request, as a surface or object would set it\n"
    "  -I    an include directory, searched after the effect's own folder\n"
    "  -C    the compiled-shader cache folder of build (default: shadersCache)\n";

// Returns the exit code so that a caller can report and leave in one statement. Without a problem,
// only the usage text is printed.
int usage(const char* problem = nullptr)
{
    if (problem)
        std::fprintf(stderr, "kest-fx: %s\n", problem);
    std::fputs(kUsage, stderr);
    return FX_TOOL_USAGE;
}

// What the command line asked for. macroNames and macroValues run in parallel, so entry i of one
// belongs to entry i of the other. The macro tables handed to the loaders point into these
// strings, so the request must outlive them unchanged.
struct SRequest
{
    std::vector<std::string> files;
    std::vector<std::string> macroNames;
    std::vector<std::string> macroValues;
    std::vector<std::string> includeDirectories;
    std::string cacheDirectory = "shadersCache";
};

// Files in order and the -D and -I options wherever they stand; false on a
// malformed option.
bool parseRequest(std::span<const std::string_view> args, SRequest& out)
{
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string_view arg = args[i];
        if (arg.starts_with("-D") || arg.starts_with("-I") || arg.starts_with("-C"))
        {
            // The value may be attached or be the next argument: "-DFOO=1" and "-D FOO=1" give the
            // same macro. In the second form the next argument is taken whatever it begins with.
            std::string_view value = arg.substr(2);
            if (value.empty())
            {
                if (++i == args.size())
                    return false;
                value = args[i];
            }
            // Reached with an empty value only when the next argument was itself an empty string.
            if (value.empty())
                return false;
            if (arg[1] == 'C')
            {
                // A repeated -C replaces the earlier folder, while -D and -I add up.
                out.cacheDirectory = value;
                continue;
            }
            if (arg[1] == 'I')
            {
                out.includeDirectories.emplace_back(value);
                continue;
            }
            // Splits at the first equals sign, so "A=B=C" defines A as "B=C", and a plain "A" gets
            // an empty value.
            const size_t equals = value.find('=');
            out.macroNames.emplace_back(value.substr(0, equals));
            out.macroValues.emplace_back(
                equals == std::string_view::npos ? std::string_view() : value.substr(equals + 1));
            continue;
        }
        // Catches unknown options, so a file whose name begins with a dash needs a path in front,
        // such as "./-x.fx".
        if (arg.starts_with("-"))
            return false;
        out.files.emplace_back(arg);
    }
    return true;
}

// Reads the first file of the request. On failure it prints the reason and returns null, so
// callers need only pass on the exit code.
KeIrrPtr<CKeEffectDef> load(const SRequest& request)
{
    std::vector<SKeShaderDefine> macros;
    for (size_t i = 0; i < request.macroNames.size(); ++i)
        macros.push_back({request.macroNames[i].c_str(), request.macroValues[i].c_str()});
    // The table carries no length; the null pair marks its end.
    macros.push_back({nullptr, nullptr});

    const std::string& path = request.files.front();
    KeIrrPtr<IKeEffectDefLoader> loader =
        KeIrrPtr<IKeEffectDefLoader>::adopt(new CKeEffectDefLoaderKest());
    // The loader is chosen by file extension alone, and the COLLADA one is tried only when the
    // first declines.
    if (!loader->isLoadableFileExtension(path))
        loader = KeIrrPtr<IKeEffectDefLoader>::adopt(new CKeEffectDefLoaderCollada());
    if (!loader->isLoadableFileExtension(path))
    {
        std::fprintf(stderr, "kest-fx: '%s' is not an effect file this tool reads\n", path.c_str());
        return {};
    }
    std::string error;
    KeIrrPtr<CKeEffectDef> definition = KeIrrPtr<CKeEffectDef>::adopt(
        loader->createEffectDef(path, macros.data(), &request.includeDirectories, error));
    // The error text decides, not the pointer: a definition that came back together with an error
    // is dropped.
    if (!error.empty())
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return {};
    }
    return definition;
}

int dump(const SRequest& request)
{
    if (request.files.size() != 1)
        return usage("dump takes one file");
    const KeIrrPtr<CKeEffectDef> definition = load(request);
    if (!definition)
        return FX_TOOL_FAILED;
    const std::string text = keDumpEffectDef(*definition);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return FX_TOOL_OK;
}

int toDae(const SRequest& request)
{
    if (request.files.size() != 2)
        return usage("todae takes an effect file and the file to write");
    CKeEffectDefWriterCollada writer;
    // Checked before loading, so a wrong output name is reported without reading the effect.
    if (!writer.isWritableFileExtension(request.files[1]))
        return usage("the COLLADA file to write needs the extension .dae");
    const KeIrrPtr<CKeEffectDef> definition = load(request);
    if (!definition)
        return FX_TOOL_FAILED;
    std::string error;
    if (!writer.writeEffectDef(request.files[1], *definition, error))
    {
        std::fprintf(stderr, "kest-fx: %s\n", error.c_str());
        return FX_TOOL_FAILED;
    }
    return FX_TOOL_OK;
}

// The entries point into the request's strings, so the table is valid only while the request lives
// unchanged. It ends with a null pair.
std::vector<SKeShaderDefine> macroTable(const SRequest& request)
{
    std::vector<SKeShaderDefine> macros;
    for (size_t i = 0; i < request.macroNames.size(); ++i)
        macros.push_back({request.macroNames[i].c_str(), request.macroValues[i].c_str()});
    macros.push_back({nullptr, nullptr});
    return macros;
}

void printEffect(const CKeEffect& effect)
{
    for (int t = 0; t < effect.getTechniqueCount(); ++t)
    {
        const SKeFxTechnique& technique = *effect.getTechnique(t);
        std::printf("technique \"%s\"\n", technique.name.c_str());
        for (size_t p = 0; p < technique.passes.size(); ++p)
        {
            const SKeFxPass& pass = technique.passes[p];
            std::printf("  pass %zu material %d\n", p, pass.materialType);
            for (const SKeFxShader& shader : pass.shaders)
            {
                // Every stage other than Vertex is printed as pixel.
                const char* stage = shader.stage == EKeFxShaderStage::Vertex ? "vertex" : "pixel";
                for (const SKeFxConstBind& c : shader.constBinds)
                    std::printf("    constant %s %s register %d count %d semantic \"%s\"\n", stage,
                                c.symbol.c_str(), c.registerIndex, c.registerCount,
                                c.semantic.c_str());
                for (const SKeFxTextureBind& b : shader.textureBinds)
                    std::printf("    texture %s %s layer %d\n", stage,
                                effect.getParameter(b.parameter)->name.c_str(), b.layer);
            }
        }
    }
}

// Through the OpenGL driver when a display is there (constants get their
// registers from the linked programs), else compile-only: the shaders still
// compile through the cache, constants are then set by name.
int build(const SRequest& request)
{
    if (request.files.size() != 1)
        return usage("build takes one file");
    KeIrrPtr<irr::IrrlichtDevice> device;
    KeIrrPtr<CKeManager> engine;
    KeIrrPtr<IKeGPUProgrammingServices> services;
    irr::SIrrlichtCreationParameters params;
    params.WindowSize = irr::core::dimension2du(64, 64);
    params.LoggingLevel = irr::ELL_NONE;
    // A set DISPLAY does not prove that a device can be made. If creation fails, services stays
    // empty and the null driver below takes over.
    if (std::getenv("DISPLAY"))
    {
        params.DriverType = irr::video::EDT_OPENGL;
        device = KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
        if (device)
        {
            engine = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
            services =
                KeIrrPtr<IKeGPUProgrammingServices>::share(engine->getGPUProgrammingServices());
        }
    }
    if (!services)
    {
        // The engine was built on the device that is about to be replaced, so it has to go first.
        engine.reset();
        params.DriverType = irr::video::EDT_NULL;
        device = KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
        services = KeIrrPtr<IKeGPUProgrammingServices>::adopt(new CKeGPUProgrammingServices(
            device.get(), KeIrrPtr<IKeShaderBackend>::adopt(new CKeCompileOnlyShaderBackend())));
    }
    if (!request.cacheDirectory.empty())
    {
        std::error_code ignored;
        // A failure here does not stop the build; the error code only keeps the call from
        // throwing.
        std::filesystem::create_directories(request.cacheDirectory, ignored);
        services->setCacheDirectory(request.cacheDirectory.c_str(),
                                    CacheRead | CacheCheckDates | CacheWrite);
    }
    int result = FX_TOOL_OK;
    {
        // This inner scope ends the effect and then the effect manager before the services and
        // engine they were built on are released below.
        const auto effects = KeIrrPtr<CKeEffectManager>::adopt(
            new CKeEffectManager(services.get(), device->getVideoDriver(),
                                 engine ? engine->getVideoDriverExt() : nullptr));
        for (const std::string& directory : request.includeDirectories)
            effects->addIncludeDirectory(directory);
        const std::vector<SKeShaderDefine> macros = macroTable(request);
        const KeIrrPtr<CKeEffect> effect =
            effects->createEffect(request.files.front(), macros.data());
        if (effect)
            printEffect(*effect);
        else
        {
            std::fprintf(stderr, "%s\n", effects->getLastError().c_str());
            result = FX_TOOL_FAILED;
        }
    }
    // Released in reverse order of creation. The device is left to its own destructor at the end
    // of the function, after both.
    services.reset();
    engine.reset();
    return result;
}

} // namespace

// Expects the arguments without the program name. Options are parsed before the command is looked
// at, so "foo -X" is reported as a malformed option and not as an unknown command. -C is accepted
// with every command, though only build uses it.
int fxToolRun(std::span<const std::string_view> args)
{
    if (args.empty())
        return usage();
    SRequest request;
    if (!parseRequest(args.subspan(1), request))
        return usage("malformed option");
    if (args[0] == "dump")
        return dump(request);
    if (args[0] == "todae")
        return toDae(request);
    if (args[0] == "build")
        return build(request);
    return usage("unknown command");
}
