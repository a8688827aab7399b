// A set of reflection probes; the scene-manager extension holds the active
// one for the probe parameter bind.
#pragma once

#include "core/KeIrrlicht.h"

class IKeProbes : public virtual irr::IReferenceCounted
{
public:
    ~IKeProbes() override = default;

    // Where the probes stand, as the probe bind reads them. A set that
    // holds no probe answers with the defaults.
    virtual irr::u32 getProbeCount() const { return 0; }
    // Index past the count: the origin, radius 0.
    virtual irr::core::vector3df getProbePosition(irr::u32 index) const
    {
        (void)index;
        return {};
    }
    virtual irr::f32 getProbeRadius(irr::u32 index) const
    {
        (void)index;
        return 0.0f;
    }
};
