// Which technique of an effect answers a process-wide technique index: built
// once per effect, so a renderer that draws every object's "shadow"
// technique looks it up with one integer.
#pragma once

#include "effects/CKeEffectDef.h"
#include "effects/CKeEffectTechLookup.h"

#include <vector>

// Indexed by lookup index: the effect's technique of that name, or -1.
// Starts with entries for "depth" and "shadow"; registers every named
// technique of the definition with `lookup`. The unnamed technique is the
// one drawn by default and has no entry.
std::vector<int> keBuildTechniqueTable(const CKeEffectDef& definition, CKeEffectTechLookup& lookup);

// The table's entry, -1 past its end (the effect has no such technique).
int keTechniqueForLookup(const std::vector<int>& table, int lookupIndex);
