// A set of reflection probes; the scene-manager extension holds the active
// one for the probe parameter bind.
#pragma once

#include "core/KeIrrlicht.h"

class IKeProbes : public virtual irr::IReferenceCounted
{
public:
    ~IKeProbes() override = default;
};
