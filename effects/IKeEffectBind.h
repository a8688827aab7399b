// A bind turns a shader constant into a value at draw time. The builder asks
// the registered binds, in order, once per constant; the first that returns
// a function serves it, and a draw then only calls stored functions with
// stored register indices.
#pragma once

#include "core/KeIrrlicht.h"
#include "effects/CKeEffectDef.h"
#include "effects/KeFxValueSlot.h"

#include <string>

class IKeEffectBind;
struct SKePassUse;
struct SKeFxConstBind;

// Sets one constant. `bindData` is what getBindFunction wrote for it.
using KeFxBindFunction = void (*)(IKeEffectBind& bind,
                                  irr::video::IMaterialRendererServices* services,
                                  const SKeFxConstBind& constant, const int* bindData);

// Shader stages as the binds and passes number them.
enum class EKeFxShaderStage : int
{
    Vertex = 2,
    Pixel = 4,
};

struct SKeFxConstBind
{
    EKeFxShaderStage stage = EKeFxShaderStage::Pixel;
    EKeFxType type = EKeFxType::Unknown;
    std::string symbol;
    std::string semantic;
    int parameter = -1;                    // index in the effect's parameters
    const SKeFxValueSlot* value = nullptr; // that parameter's slot in the effect
    int components = 0;                    // 1 bool/int/float, 2-4 vectors, 16 float4x4
    int registerIndex = -1;                // -1: set by name
    int registerCount = 0;
    IKeEffectBind* bind = nullptr; // the serving bind (held by the effect)
    KeFxBindFunction function = nullptr;
    int bindData[2] = {0, 0};
};

class IKeEffectBind : public irr::IReferenceCounted
{
public:
    // Per-draw preparation before any constant of the pass is set; false
    // aborts the constants of the draw.
    virtual bool onSetMaterial(const irr::video::SMaterial& material, const SKePassUse& passUse,
                               int userData) = 0;
    // The function that serves `constant`, or null; may fill bindData.
    virtual KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) = 0;
};

// Components a constant of a value kind takes: 1 for bool, int and float,
// 2 to 4 for the vectors, 16 for float4x4, 0 for textures and unknown kinds.
int keFxComponents(EKeFxType type);

// Sends floats to a constant: by register when the constant has one, else by
// its shader variable name with `count` floats. `data` holds 16 floats (a
// value slot): a register upload reads up to four registers of it.
void keFxSetFloats(irr::video::IMaterialRendererServices* services, const SKeFxConstBind& constant,
                   const float* data, int count);
// Sends `count` floats of an array constant: by register as whole registers
// (four floats each, so callers lay elements out a register apart), never
// more than the constant has; by name as `count` packed floats.
void keFxSetFloatArray(irr::video::IMaterialRendererServices* services,
                       const SKeFxConstBind& constant, const float* data, int count);

// Whether a matrix constant gets the engine's matrix transposed: a register
// upload wants the transpose, a by-name upload the matrix as stored, and a
// semantic ending in "Transpose" asks for the opposite of either.
bool keFxTransposesMatrix(const SKeFxConstBind& constant);
// Sends a matrix, transposed when `transpose` (keFxTransposesMatrix, kept
// in bindData[1] at resolution time).
void keFxSetMatrix(irr::video::IMaterialRendererServices* services, const SKeFxConstBind& constant,
                   const irr::core::matrix4& matrix, bool transpose);
