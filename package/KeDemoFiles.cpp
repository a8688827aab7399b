/*
 * Parses a demo description and flattens its parts and their extra scenes into plain lists of
 * folders and files.
 */
#include "package/KeDemoFiles.h"

#include "demo/KeDemo.h"

namespace
{

// The two lists are filled independently, so their indexes need not match: a file without a folder
// is listed with an empty folder name and adds nothing to sceneFolders.
void addScene(SKeDemoFiles& files, const std::string& folder, const std::string& file)
{
    if (!folder.empty())
        files.sceneFolders.push_back(folder);
    if (!file.empty())
        files.sceneFiles.emplace_back(folder, file);
}

} // namespace

std::optional<SKeDemoFiles> keCollectDemoFiles(const std::string& path)
{
    // The player's own parser, so a demo packs exactly what it plays.
    SKeDemo demo;
    if (path.empty() || keDemoParse(demo, path.c_str()) != 0)
        return std::nullopt;

    SKeDemoFiles files;
    files.shadersDirectory = demo.shadersDirectory;
    files.musicDirectory = demo.musicDirectory;
    for (const SKeDemoPart& part : demo.parts)
    {
        addScene(files, part.directory, part.filename);
        for (const SKeDemoExtra& extra : part.extras)
            addScene(files, extra.directory, extra.filename);
    }
    return files;
}
