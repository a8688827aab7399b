/*
 * Turns a semantic or an image URL into a texture. A semantic is looked up by name and ends the
 * search whatever the result, while a URL becomes a list of paths tried in order.
 */
#include "effects/CKeEffectTextureResolver.h"

#include "pack/KeFileSystem.h"
#include "render/gl/IKeVideoDriverExt.h"

std::string keFxStripFileUrl(const std::string& url)
{
    return url.starts_with("file://") ? url.substr(7) : url;
}

irr::video::ITexture*
CKeEffectTextureResolver::resolve(EKeFxType, const std::string& semantic, const std::string& url,
                                  const std::string& effectDirectory,
                                  const std::vector<std::string>& textureDirectories)
{
    if (!semantic.empty())
    {
        if (driverExt_)
            return driverExt_->findTexture(semantic.c_str());
        return driver_ ? driver_->findTexture(semantic.c_str()) : nullptr;
    }
    const std::string file = keFxStripFileUrl(url);
    if (file.empty() || !driver_)
        return nullptr;
    std::vector<std::string> candidates;
    for (const std::string& directory : textureDirectories)
        candidates.push_back(keJoinDataPath(directory, file));
    if (!effectDirectory.empty())
        candidates.push_back(keJoinDataPath(effectDirectory, file));
    candidates.push_back(file);
    // The first path that exists decides: if its load fails, later candidates are not tried.
    for (const std::string& candidate : candidates)
        if (keFileExist(candidate))
            return driver_->getTexture(candidate.c_str());
    return nullptr;
}
