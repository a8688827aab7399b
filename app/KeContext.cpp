/*
 * Gives the process its one context and a separate list of record release functions, both built on
 * first use; a kind out of range reads as null and is ignored when set.
 */
#include "app/KeContext.h"

#include "core/KeIrrlicht.h"
#include "render/CKeManager.h"
#include "render/CKeSceneManager.h"

namespace
{

std::array<KeRecordRelease, KE_TABLE_COUNT>& recordReleases()
{
    static std::array<KeRecordRelease, KE_TABLE_COUNT> releases{};
    return releases;
}

bool validKind(KeIdTableKind kind)
{
    // KE_TABLE_COUNT is the number of tables, not a kind: 0 to 8 pass.
    return kind >= 0 && kind < KE_TABLE_COUNT;
}

} // namespace

KeContext& keContext()
{
    static KeContext context;
    return context;
}

KeIdTable* keIdTable(KeIdTableKind kind)
{
    return validKind(kind) ? keContext().tables[kind].get() : nullptr;
}

void keSetIdTableRecordRelease(KeIdTableKind kind, KeRecordRelease release)
{
    if (validKind(kind))
        recordReleases()[kind] = release;
}

KeRecordRelease keIdTableRecordRelease(KeIdTableKind kind)
{
    return validKind(kind) ? recordReleases()[kind] : nullptr;
}
