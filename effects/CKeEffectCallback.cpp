/*
 * Keeps the material given to OnSetMaterial so that a later OnSetConstants can find its pass-use
 * record and hand both to the record's effect; without a material, record or effect, no constants
 * are set.
 */
#include "effects/CKeEffectCallback.h"

#include "effects/CKeEffect.h"
#include "effects/SKePassUse.h"

void CKeEffectCallback::OnSetMaterial(const irr::video::SMaterial& material)
{
    material_ = &material;
    if (const SKePassUse* use = keFindPassUse(material); use && use->effect)
        use->effect->bindExtraLayers(*use);
}

void CKeEffectCallback::OnSetConstants(irr::video::IMaterialRendererServices* services,
                                       irr::s32 userData)
{
    if (!material_)
        return;
    SKePassUse* use = keFindPassUse(*material_);
    if (!use || !use->effect)
        return;
    use->effect->onSetShaderConstants(services, userData, *material_, *use);
}
