// The engine's front to the driver's textures for everything beyond a plain
// image file: chosen mip-map modes, cube maps from six face files, volumes,
// float copies, pre-filtered reflection maps, engine-filled mip chains,
// shared render targets, mesh vertex textures and the procedural "RandRot",
// "RandVec" and "CurlNoise3D". Every texture is registered under a name, so a
// second request returns the first texture; textures belong to the driver
// (or the driver extension), never to the manager. Every operation that
// returns a texture returns null on failure.
#pragma once

#include "render/gl/IKeVideoDriverExt.h"

#include <irrlicht/IMesh.h>
#include <irrlicht/IReferenceCounted.h>
#include <irrlicht/ITexture.h>
#include <irrlicht/path.h>

class IKeTextureManager : public irr::IReferenceCounted
{
public:
    ~IKeTextureManager() override = default;

    virtual irr::video::ITexture* loadTexture(const irr::io::path& name, bool mipMaps) = 0;
    // Volume and cube through their loaders (cubes with mip maps), else 2D.
    virtual irr::video::ITexture* loadTextureOfKind(const irr::io::path& name,
                                                    EKeTextureKind kind) = 0;
    // Registered as name + "_cube"; null when name is no six-face set.
    virtual irr::video::ITexture* loadTextureCube(const irr::io::path& name, bool mipMaps) = 0;
    virtual irr::video::ITexture* loadTextureAny(const irr::io::path& name, bool mipMaps) = 0;
    // name + "_filtered".
    virtual irr::video::ITexture* getFilteredTexture(const irr::io::path& name) = 0;
    // name + "_r32f": the image's red channel as 32-bit floats, no mip maps.
    virtual irr::video::ITexture* getTextureR32F(const irr::io::path& name) = 0;
    // A volume from an R8G8B8 strip of square slices, left to right.
    virtual irr::video::ITexture* loadTexture3D(const irr::io::path& name) = 0;
    // Full mip chains the engine fills itself; cleared to zero.
    virtual irr::video::ITexture* createTextureCubeManualMipMap(irr::u32 size,
                                                                irr::video::ECOLOR_FORMAT format,
                                                                const irr::io::path& name) = 0;
    virtual irr::video::ITexture* createTexture2dManualMipMap(irr::core::dimension2du size,
                                                              irr::video::ECOLOR_FORMAT format,
                                                              const irr::io::path& name) = 0;
    // Zeroes every level (and face) of a 2D or cube texture.
    virtual void clearTexture(irr::video::ITexture* texture) = 0;
    virtual irr::video::ITexture* getRandRotTexture() = 0;
    virtual irr::video::ITexture* getRandVecTexture() = 0;
    virtual irr::video::ITexture* getCurlNoiseTexture() = 0;
    // A texture of that name, or one of the procedural ones by exact name.
    virtual irr::video::ITexture* getEngineTexture(const irr::io::path& name) = 0;
    // One target per size and format, shared by every caller; its content is
    // whatever the last user left.
    virtual irr::video::ITexture* getRenderTexture(irr::core::dimension2du size,
                                                   irr::video::ECOLOR_FORMAT format) = 0;
    virtual irr::video::ITexture* createMeshVertexTexture(irr::scene::IMesh* mesh,
                                                          const irr::io::path& name, bool fullFloat,
                                                          irr::u32 width, bool withNormals) = 0;
};
