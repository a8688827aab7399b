// The engine's render-state codes (Irrlicht's enumerations plus the engine's
// own) as GL enums. Codes without a GL meaning give nothing, and the state
// keeps its previous value.
#pragma once

#include <cstdint>
#include <optional>

using KeGLenum = uint32_t;

std::optional<KeGLenum> keGLBlendFactor(int code);
std::optional<KeGLenum> keGLBlendOperation(int code);
std::optional<KeGLenum> keGLStencilOp(int code);
std::optional<KeGLenum> keGLStencilFunc(int comparison);
