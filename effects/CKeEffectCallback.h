// The constant callback of every effect material: Irrlicht hands it the
// material it activates, which names its pass-use record; the record's
// effect sets the constants of that pass.
#pragma once

#include "core/KeIrrlicht.h"

class CKeEffectCallback final : public irr::video::IShaderConstantSetCallBack
{
public:
    void OnSetMaterial(const irr::video::SMaterial& material) override;
    void OnSetConstants(irr::video::IMaterialRendererServices* services,
                        irr::s32 userData) override;

private:
    // Irrlicht's own copy of the active material, valid while it draws.
    const irr::video::SMaterial* material_ = nullptr;
};
