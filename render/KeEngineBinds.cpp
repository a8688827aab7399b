/*
 * Builds one instance of each engine bind and appends it to the manager. The sequence of calls is
 * itself the behaviour: where two binds could serve the same semantic, the position in this list
 * settles it. Most binds share the one `sources` object, so they all see the same state.
 */
#include "render/KeEngineBinds.h"

#include "render/CKeEffectBindCamera.h"
#include "render/CKeEffectBindEvent.h"
#include "render/CKeEffectBindLastFrameInfo.h"
#include "render/CKeEffectBindLight.h"
#include "render/CKeEffectBindLightParams.h"
#include "render/CKeEffectBindLightwave.h"
#include "render/CKeEffectBindLightwaveHV.h"
#include "render/CKeEffectBindMaterial.h"
#include "render/CKeEffectBindNode.h"
#include "render/CKeEffectBindNodeExt.h"
#include "render/CKeEffectBindObject.h"
#include "render/CKeEffectBindProbes.h"
#include "render/CKeEffectBindScreen.h"
#include "render/CKeEffectBindTime.h"
#include "render/CKeEffectBindTransform.h"

namespace
{
// Constructs the bind and hands it to an owning pointer in one expression. Forwarding keeps
// `sources` a const lvalue, so no constructor can move it away from the binds that follow.
template <class T, class... Args> void add(CKeEffectManager& effects, Args&&... args)
{
    effects.addBind(KeIrrPtr<IKeEffectBind>::adopt(new T(std::forward<Args>(args)...)));
}
} // namespace

void keAddEngineBinds(CKeEffectManager& effects, const std::shared_ptr<SKeBindSources>& sources)
{
    add<CKeEffectBindTransform>(effects);
    add<CKeEffectBindTime>(effects, sources);
    add<CKeEffectBindScreen>(effects);
    add<CKeEffectBindLightwave>(effects, sources);
    add<CKeEffectBindLightwaveHV>(effects);
    add<CKeEffectBindLightParams>(effects, sources);
    add<CKeEffectBindLight>(effects, sources);
    add<CKeEffectBindCamera>(effects, sources);
    add<CKeEffectBindNodeExt>(effects, sources);
    add<CKeEffectBindLastFrameInfo>(effects, sources);
    add<CKeEffectBindObject>(effects, sources);
    add<CKeEffectBindMaterial>(effects);
    add<CKeEffectBindProbes>(effects, sources);
    add<CKeEffectBindNode>(effects, sources);
    add<CKeEffectBindEvent>(effects, sources);
}
