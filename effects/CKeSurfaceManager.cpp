/*
 * Makes a surface from a type name or a tag. Names are matched exactly, case included, and turned
 * into a tag, so both ways in share one place that constructs.
 */
#include "effects/CKeSurfaceManager.h"

#include "effects/CKeSurfaceLightwave.h"
#include "effects/CKeSurfaceLightwaveHV.h"

#include <cstring>

CKeSurfaceManager::CKeSurfaceManager(IKeVideoDriverExt* driverExt) : driverExt_(driverExt) {}

IKeSurface* CKeSurfaceManager::createSurface(const char* typeName)
{
    if (!typeName)
        return nullptr;
    if (std::strcmp(typeName, "lightwave") == 0)
        return createSurfaceByTag(KE_SURFACE_LIGHTWAVE);
    if (std::strcmp(typeName, "lightwave_hv") == 0)
        return createSurfaceByTag(KE_SURFACE_LIGHTWAVE_HV);
    return nullptr;
}

IKeSurface* CKeSurfaceManager::createSurfaceByTag(uint32_t tag)
{
    // The driver extension is passed on as a bare pointer without taking a reference here.
    if (tag == KE_SURFACE_LIGHTWAVE)
        return new CKeSurfaceLightwave(driverExt_);
    if (tag == KE_SURFACE_LIGHTWAVE_HV)
        return new CKeSurfaceLightwaveHV();
    return nullptr;
}
