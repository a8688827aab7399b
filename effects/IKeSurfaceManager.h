// Makes surfaces by type name or tag. The caller owns what it gets (one
// reference).
#pragma once

#include "effects/IKeSurface.h"

class IKeSurfaceManager : public irr::IReferenceCounted
{
public:
    ~IKeSurfaceManager() override = default;

    // "lightwave" or "lightwave_hv", exactly; null for any other name.
    virtual IKeSurface* createSurface(const char* typeName) = 0;
    // "lwsr" or "lwhv" read as little-endian integers; null for any other.
    virtual IKeSurface* createSurfaceByTag(uint32_t tag) = 0;
};
