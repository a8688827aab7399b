#include "package/KeDemoFiles.h"

#include <iniparser/iniparser.h>
#include <memory>

namespace
{

struct FreeDictionary
{
    void operator()(dictionary* d) const { iniparser_freedict(d); }
};

std::string text(const dictionary* ini, const std::string& key)
{
    const char* value = iniparser_getstring(ini, key.c_str(), nullptr);
    return value ? value : "";
}

bool has(const dictionary* ini, const std::string& key)
{
    return iniparser_find_entry(ini, key.c_str()) != 0;
}

} // namespace

std::optional<SKeDemoFiles> keCollectDemoFiles(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    const std::unique_ptr<dictionary, FreeDictionary> ini(iniparser_load(path.c_str()));
    if (!ini)
        return std::nullopt;

    SKeDemoFiles files;
    files.shadersDirectory = text(ini.get(), "setup:shadersdirectory");
    files.musicDirectory = text(ini.get(), "setup:musicdirectory");

    // Section names come back in lower case, in file order.
    size_t parts = 0;
    const int sections = iniparser_getnsec(ini.get());
    for (int s = 0; s < sections && parts < KE_DEMO_MAX_PARTS; ++s)
    {
        const char* name = iniparser_getsecname(ini.get(), s);
        if (!name || std::string(name).find("part") == std::string::npos)
            continue;
        ++parts;
        const std::string part = name;
        const std::string folder = text(ini.get(), part + ":directory");
        if (!folder.empty())
            files.sceneFolders.push_back(folder);
        if (std::string file = text(ini.get(), part + ":filename"); !file.empty())
            files.sceneFiles.emplace_back(folder, file);
        size_t extras = 0;
        for (size_t i = 0; i < KE_DEMO_LIST_INDICES && extras < KE_DEMO_MAX_EXTRAS; ++i)
        {
            const std::string prefix = part + ":extra." + std::to_string(i) + ".";
            if (!has(ini.get(), prefix + "directory") || !has(ini.get(), prefix + "filename"))
                continue;
            ++extras;
            const std::string extraFolder = text(ini.get(), prefix + "directory");
            if (!extraFolder.empty())
                files.sceneFolders.push_back(extraFolder);
            if (std::string file = text(ini.get(), prefix + "filename"); !file.empty())
                files.sceneFiles.emplace_back(extraFolder, file);
        }
    }
    if (parts == 0)
        return std::nullopt;
    return files;
}
