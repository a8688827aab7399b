/*
 * Finds a technique's index in two stages: the two fixed names by direct comparison, other names
 * by binary search in a vector sorted by name. Registration runs that lookup first, so registering
 * a name again gives back the index it already has.
 */
#include "effects/CKeEffectTechLookup.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace
{

constexpr int kDepth = 0;
constexpr int kShadow = 1;

// The two techniques every renderer knows have fixed indices.
int fixedIndex(std::string_view name)
{
    if (name == "depth")
        return kDepth;
    if (name == "shadow")
        return kShadow;
    return -1;
}

} // namespace

int CKeEffectTechLookup::getTechniqueIndex(const char* name) const
{
    if (!name || !*name)
        return -1;
    if (const int fixed = fixedIndex(name); fixed >= 0)
        return fixed;
    const auto it =
        std::lower_bound(indices_.begin(), indices_.end(), std::string_view(name),
                         [](const auto& entry, std::string_view key) { return entry.first < key; });
    return it != indices_.end() && it->first == name ? it->second : -1;
}

int CKeEffectTechLookup::registerTechnique(const char* name)
{
    if (!name || !*name)
        return -1;
    if (const int known = getTechniqueIndex(name); known >= 0)
        return known;
    const auto it =
        std::lower_bound(indices_.begin(), indices_.end(), std::string_view(name),
                         [](const auto& entry, std::string_view key) { return entry.first < key; });
    // Inserting at the lower bound keeps the order both searches depend on. The index follows
    // registration, not position: "glow" then "blur" gives blur 3 stored before glow 2.
    indices_.insert(it, {name, next_});
    return next_++;
}
