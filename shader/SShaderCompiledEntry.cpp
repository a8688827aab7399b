/*
 * Orders compiled shaders and material types by key, so that each array can be kept sorted and
 * searched. Both comparisons go field by field, return at the first difference and leave the macro
 * lists for last. Records that differ only in target, ids or bytecode compare as equal.
 */
#include "shader/SShaderCompiledEntry.h"

#include <functional>

namespace
{

std::strong_ordering compareText(const std::string& a, const std::string& b)
{
    return a.compare(b) <=> 0;
}

} // namespace

std::strong_ordering keCompareEntryKeys(const SShaderCompiledEntry& a,
                                        const SShaderCompiledEntry& b)
{
    // The flag belongs to the key because one file and entry point can be asked for as either
    // kind.
    if (const auto order = a.isVertex <=> b.isVertex; order != 0)
        return order;
    if (const auto order = compareText(a.fileName, b.fileName); order != 0)
        return order;
    if (const auto order = compareText(a.entryPoint, b.entryPoint); order != 0)
        return order;
    return keCompareMacroLists(a.macros, b.macros);
}

std::strong_ordering keCompareMaterialKeys(const SShaderMaterialTypeEntry& a,
                                           const SShaderMaterialTypeEntry& b)
{
    if (const auto order = compareText(a.vertexShaderFile, b.vertexShaderFile); order != 0)
        return order;
    if (const auto order = compareText(a.vertexShaderEntry, b.vertexShaderEntry); order != 0)
        return order;
    if (const auto order = compareText(a.pixelShaderFile, b.pixelShaderFile); order != 0)
        return order;
    if (const auto order = compareText(a.pixelShaderEntry, b.pixelShaderEntry); order != 0)
        return order;
    // std::less gives a total order even for unrelated pointers, where a plain < promises none.
    // The order follows addresses, so it holds for one run only.
    if (a.callback != b.callback)
        return std::less<const void*>{}(a.callback, b.callback) ? std::strong_ordering::less
                                                                : std::strong_ordering::greater;
    if (const auto order = a.baseMaterial <=> b.baseMaterial; order != 0)
        return order;
    if (const auto order = a.userData <=> b.userData; order != 0)
        return order;
    return keCompareMacroLists(a.macros, b.macros);
}
