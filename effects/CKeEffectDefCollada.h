// A definition read from a COLLADA FX document. It has no conditional
// parts, so one definition serves every macro set.
#pragma once

#include "effects/CKeEffectDef.h"

class CKeEffectDefCollada : public CKeEffectDef
{
public:
    bool usesMacros() const override { return false; }
};
