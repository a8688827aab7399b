// A definition read from the engine's own effect format: HLSL with an
// annotation header whose conditional lines follow the request's macros.
#pragma once

#include "effects/CKeEffectDef.h"

class CKeEffectDefKest : public CKeEffectDef
{
public:
    bool usesMacros() const override { return true; }
};
