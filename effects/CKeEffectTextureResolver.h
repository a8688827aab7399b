// The resolver every effect manager starts with: a semantic names a texture
// the driver already holds (engine textures first, then Irrlicht's), and
// that answer is final; an image file is looked for in the texture
// directories, then beside the effect, then as given, and loaded.
#pragma once

#include "effects/IKeEffectTextureResolver.h"

class IKeVideoDriverExt;

class CKeEffectTextureResolver final : public IKeEffectTextureResolver
{
public:
    // Either may be null (then nothing resolves through it).
    CKeEffectTextureResolver(irr::video::IVideoDriver* driver, IKeVideoDriverExt* driverExt)
        : driver_(driver), driverExt_(driverExt)
    {
    }

    irr::video::ITexture* resolve(EKeFxType type, const std::string& semantic,
                                  const std::string& url, const std::string& effectDirectory,
                                  const std::vector<std::string>& textureDirectories) override;

private:
    irr::video::IVideoDriver* driver_;
    IKeVideoDriverExt* driverExt_;
};

// `url` without a leading "file://".
std::string keFxStripFileUrl(const std::string& url);
