#include "scene/KeSceneContext.h"

namespace
{
// The engine's context, lent through keUseSceneContext: a pointer, so the
// scene layer keeps no state of its own and needs no engine type.
SKeSceneContext* g_lent = nullptr;
} // namespace

void keUseSceneContext(SKeSceneContext* context)
{
    g_lent = context;
}

SKeSceneContext& keSceneContext()
{
    if (g_lent)
        return *g_lent;
    // Emptied on every call: without an engine nothing written here is kept.
    static SKeSceneContext unlent;
    unlent = SKeSceneContext();
    return unlent;
}
