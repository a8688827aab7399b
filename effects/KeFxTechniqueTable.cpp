/*
 * Connects the indices of a shared technique lookup to technique positions within one effect.
 * Building registers the names and records the positions; finding is then a bounds-checked read.
 */
#include "effects/KeFxTechniqueTable.h"

std::vector<int> keBuildTechniqueTable(const CKeEffectDef& definition, CKeEffectTechLookup& lookup)
{
    std::vector<int> table(2, -1);
    for (size_t technique = 0; technique < definition.techniques.size(); ++technique)
    {
        const int index = lookup.registerTechnique(definition.techniques[technique].name.c_str());
        if (index < 0)
            continue;
        // Indices can skip ahead: index 5 on a table of 2 grows it to 6, and the gap stays -1.
        if (static_cast<size_t>(index) >= table.size())
            table.resize(static_cast<size_t>(index) + 1, -1);
        table[static_cast<size_t>(index)] = static_cast<int>(technique);
    }
    return table;
}

int keTechniqueForLookup(const std::vector<int>& table, int lookupIndex)
{
    if (lookupIndex < 0 || static_cast<size_t>(lookupIndex) >= table.size())
        return -1;
    return table[static_cast<size_t>(lookupIndex)];
}
