// A definition as text, one record per line in definition order: what
// `kest-fx dump` prints and what tests compare.
#pragma once

#include "effects/CKeEffectDef.h"

#include <string>

std::string keDumpEffectDef(const CKeEffectDef& definition);
