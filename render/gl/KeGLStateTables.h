// The engine's render-state enums as GL enums. A value outside its enum (a
// code cast at a boundary) gives nothing, and the state keeps its previous
// value.
#pragma once

#include "render/gl/IKeVideoDriverExt.h"

#include <cstdint>
#include <optional>

using KeGLenum = uint32_t;

std::optional<KeGLenum> keGLBlendFactor(EKeBlendFactor factor);
// EBO_NONE gives nothing; the "factor" and "alpha" variants of minimum and
// maximum are plain minimum and maximum, as GL has no others.
std::optional<KeGLenum> keGLBlendOperation(irr::video::E_BLEND_OPERATION operation);
std::optional<KeGLenum> keGLStencilOp(EKeStencilOp op);
std::optional<KeGLenum> keGLComparison(EKeComparison comparison);
