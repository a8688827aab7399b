// kest-shaderc: warms a compiled-shader cache before a demo is packaged, so
// the packed demo (whose cache is read-only) starts without compiling.
#include "KeShadercOptions.h"
#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "core/KeLog.h"
#include "shader/CKeCompileOnlyShaderBackend.h"
#include "shader/CKeGPUProgrammingServices.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace
{

KeIrrPtr<irr::IrrlichtDevice> createHeadlessDevice()
{
    irr::SIrrlichtCreationParameters params;
    params.DriverType = irr::video::EDT_NULL;
    params.LoggingLevel = irr::ELL_NONE;
    return KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
}

std::vector<SKeShaderDefine> defineList(const SKeShadercOptions& options)
{
    std::vector<SKeShaderDefine> defines;
    for (const auto& [name, definition] : options.defines)
        defines.push_back({name.c_str(), definition.c_str()});
    defines.push_back({});
    return defines;
}

std::string fullPath(const std::string& path)
{
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().generic_string();
}

int run(const SKeShadercOptions& options)
{
    std::error_code ec;
    std::filesystem::create_directories(options.cacheDir, ec);
    if (ec)
    {
        std::cerr << "kest-shaderc: cannot create " << options.cacheDir << ": " << ec.message()
                  << "\n";
        return 1;
    }
    auto device = createHeadlessDevice();
    auto services = KeIrrPtr<CKeGPUProgrammingServices>::adopt(new CKeGPUProgrammingServices(
        device.get(), KeIrrPtr<IKeShaderBackend>::adopt(new CKeCompileOnlyShaderBackend)));
    // The date check keeps a source edited since the last run from being
    // packed with its old code.
    services->setCacheDirectory(options.cacheDir.c_str(), CacheRead | CacheCheckDates | CacheWrite);

    const auto defines = defineList(options);
    // The request's vs_3_0 and ps_3_0 stay: targets are no part of a cache name.
    SKeShaderRequest request;
    request.vertexFile = request.pixelFile = options.file;
    request.vertexEntry = options.vertexEntry;
    request.pixelEntry = options.pixelEntry;
    request.macros = defines.data();
    request.includeDirs = &options.includeDirs;
    irr::core::stringc errorText;
    const int type = services->getShaderMaterial(request, &errorText);
    if (type == -1)
    {
        std::cout << errorText.c_str() << "\n";
        return 1;
    }
    int status = 0;
    for (const bool vertex : {true, false})
        for (const SShaderCompiledEntry& entry : services->compiledEntries())
        {
            if (entry.isVertex != vertex)
                continue;
            const std::string path = services->cache().cacheFilePath(entry);
            if (!std::filesystem::exists(path, ec) || !std::filesystem::exists(path + ".inf", ec))
            {
                std::cerr << "kest-shaderc: could not write " << path << "\n";
                status = 1;
                continue;
            }
            std::cout << fullPath(path) << "\n";
        }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Engine messages go to standard error: standard output lists the files.
    keSetPrintSink([](std::string_view text) { std::cerr << text; });
    keSetLogLevel(KE_LOG_WARN);
    keDisableMessageBoxes();
    std::string error;
    const auto options = keParseShadercOptions({argv + 1, argv + argc}, error);
    if (!options)
    {
        std::cerr << "kest-shaderc: " << error << "\n" << kKeShadercUsage;
        return 2;
    }
    return run(*options);
}
