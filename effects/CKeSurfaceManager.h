// The engine's surface factory. Surfaces it makes ask the driver extension
// (may be null) which of their textures are cube maps.
#pragma once

#include "effects/IKeSurfaceManager.h"

class IKeVideoDriverExt;

class CKeSurfaceManager final : public IKeSurfaceManager
{
public:
    explicit CKeSurfaceManager(IKeVideoDriverExt* driverExt);

    IKeSurface* createSurface(const char* typeName) override;
    IKeSurface* createSurfaceByTag(uint32_t tag) override;

private:
    IKeVideoDriverExt* driverExt_;
};
