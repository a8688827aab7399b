// Finds the texture an effect parameter names: by semantic (engine textures
// and named render targets) or by image file.
#pragma once

#include "core/KeIrrlicht.h"
#include "effects/CKeEffectDef.h"

#include <string>
#include <vector>

class IKeEffectTextureResolver : public irr::IReferenceCounted
{
public:
    // Null when this resolver has no such texture.
    virtual irr::video::ITexture* resolve(EKeFxType type, const std::string& semantic,
                                          const std::string& url,
                                          const std::string& effectDirectory,
                                          const std::vector<std::string>& textureDirectories) = 0;
};
