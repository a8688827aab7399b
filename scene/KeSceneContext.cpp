#include "scene/KeSceneContext.h"

SKeSceneContext& keSceneContext()
{
    static SKeSceneContext context;
    return context;
}
