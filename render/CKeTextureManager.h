// The texture manager over one device. Cube, volume and float textures live
// in the driver extension (Irrlicht 1.8 holds none of them), plain 2D ones
// and render targets in Irrlicht's driver; findTexture searches both, so
// either kind is found again by its name.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/IKeReflectionMapFilter.h"
#include "render/IKeTextureManager.h"
#include "render/KeCurlNoise.h"
#include "render/KeRenderTargetCache.h"
#include "render/KeTexturePixels.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <irrlicht/IImage.h>
#include <irrlicht/IrrlichtDevice.h>
#include <optional>
#include <string>

class CKeTextureManager final : public IKeTextureManager
{
public:
    // The curl-noise table is read for "CurlNoise3D"; the filter (the render
    // services) pre-filters reflection maps and may be null, which makes
    // getFilteredTexture fail with a message.
    CKeTextureManager(irr::IrrlichtDevice* device, IKeVideoDriverExt* driverExt,
                      IKeReflectionMapFilter* filter, const KeCurlNoise* curlNoise);

    irr::video::ITexture* loadTexture(const irr::io::path& name, bool mipMaps) override;
    irr::video::ITexture* loadTextureOfKind(const irr::io::path& name,
                                            EKeTextureKind kind) override;
    irr::video::ITexture* loadTextureCube(const irr::io::path& name, bool mipMaps) override;
    irr::video::ITexture* loadTextureAny(const irr::io::path& name, bool mipMaps) override;
    irr::video::ITexture* getFilteredTexture(const irr::io::path& name) override;
    irr::video::ITexture* getTextureR32F(const irr::io::path& name) override;
    irr::video::ITexture* loadTexture3D(const irr::io::path& name) override;
    irr::video::ITexture* createTextureCubeManualMipMap(irr::u32 size,
                                                        irr::video::ECOLOR_FORMAT format,
                                                        const irr::io::path& name) override;
    irr::video::ITexture* createTexture2dManualMipMap(irr::core::dimension2du size,
                                                      irr::video::ECOLOR_FORMAT format,
                                                      const irr::io::path& name) override;
    void clearTexture(irr::video::ITexture* texture) override;
    irr::video::ITexture* getRandRotTexture() override;
    irr::video::ITexture* getRandVecTexture() override;
    irr::video::ITexture* getCurlNoiseTexture() override;
    irr::video::ITexture* getEngineTexture(const irr::io::path& name) override;
    irr::video::ITexture* getRenderTexture(irr::core::dimension2du size,
                                           irr::video::ECOLOR_FORMAT format) override;
    irr::video::ITexture* createMeshVertexTexture(irr::scene::IMesh* mesh,
                                                  const irr::io::path& name, bool fullFloat,
                                                  irr::u32 width, bool withNormals) override;

    irr::video::ITexture* createFilteredTexture(irr::video::ITexture* texture,
                                                const irr::io::path& name);
    void clearTexture2D(irr::video::ITexture* texture);
    void clearTextureCube(irr::video::ITexture* texture);

    // Render services made after the manager hand their filter in here.
    void setReflectionMapFilter(IKeReflectionMapFilter* filter);

private:
    // Through the engine's image loader, so a damaged file gives nothing
    // rather than a stand-in picture.
    KeIrrPtr<irr::video::IImage> loadImage(const irr::io::path& name) const;
    irr::video::ITexture* checkMipMaps(irr::video::ITexture* texture, const irr::io::path& name,
                                       bool mipMaps) const;
    irr::video::ITexture* addArgbTexture(const irr::io::path& name, irr::core::dimension2du size,
                                         const std::vector<uint32_t>& texels);
    void zeroLevel(SKeTextureLock* lock, const SKeLockedRect& rect);
    // The set name stands for, when all six of its files exist.
    std::optional<SKeSixFaceSet> presentFaceSet(const irr::io::path& name) const;
    KeIrrPtr<irr::video::IImage> redAsFloat(const irr::video::IImage& image) const;

    irr::IrrlichtDevice* device_;
    irr::video::IVideoDriver* driver_;
    IKeVideoDriverExt* driverExt_;
    KeIrrPtr<IKeReflectionMapFilter> filter_;
    const KeCurlNoise* curlNoise_;
    KeRenderTargetCache renderTargets_;
};
