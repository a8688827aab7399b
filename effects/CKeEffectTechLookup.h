// Technique names to process-wide indices, so that a renderer asks every
// effect for its "depth" or "shadow" technique with one integer. "depth" is
// 0 and "shadow" 1 before anything is registered; other names get 2, 3, ...
// in the order they are first registered. One per engine manager.
#pragma once

#include "core/KeIrrlicht.h"

#include <string>
#include <utility>
#include <vector>

class CKeEffectTechLookup : public irr::IReferenceCounted
{
public:
    // -1 for a null, empty or unregistered name.
    virtual int getTechniqueIndex(const char* name) const;
    // The name's index, registering it when new; -1 for a null or empty name.
    virtual int registerTechnique(const char* name);

private:
    std::vector<std::pair<std::string, int>> indices_; // sorted by name
    int next_ = 2;
};
