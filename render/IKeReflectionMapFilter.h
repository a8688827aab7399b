// What the texture manager needs of the render services to pre-filter a
// reflection map: every level of the target's mip chain is drawn from the
// source blurred for a rougher surface than the level above. The render
// services implement it with their filter effects.
#pragma once

#include <irrlicht/IReferenceCounted.h>
#include <irrlicht/ITexture.h>

class IKeReflectionMapFilter : public irr::IReferenceCounted
{
public:
    ~IKeReflectionMapFilter() override = default;

    // Both fill every level of target (made by createTexture*ManualMipMap)
    // from source, opening a scene around their draws when withScene is set;
    // false leaves the target's content undefined.
    virtual bool renderReflectionMapFilteredCube(irr::video::ITexture* target,
                                                 irr::video::ITexture* source, bool withScene) = 0;
    virtual bool renderReflectionMapFilteredLatLong(irr::video::ITexture* target,
                                                    irr::video::ITexture* source,
                                                    bool withScene) = 0;
};
