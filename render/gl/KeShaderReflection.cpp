/*
 * Finds constants by exact, case-sensitive name in a linear scan; the first match wins, and null
 * or unknown names find nothing.
 */
#include "render/gl/KeShaderReflection.h"

const SKeShaderConstant* SKeShaderReflection::find(const char* name) const
{
    const int index = indexOf(name);
    return index < 0 ? nullptr : &constants[static_cast<size_t>(index)];
}

int SKeShaderReflection::indexOf(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < constants.size(); ++i)
        if (constants[i].name == name)
            return static_cast<int>(i);
    return -1;
}
