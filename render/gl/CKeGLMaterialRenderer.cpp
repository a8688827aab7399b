/*
 * Runs a GL program as an Irrlicht material. On each render it binds the program, lets the base
 * renderer and the shared render state act, passes the target's size and row order to the program,
 * and then calls the constant callback with this object as the services. The callback's uploads
 * come back here: a name is looked up in the stage's reflection to get an index, and the program
 * uploads by that index. Register uploads are first split into the constants that the range
 * covers.
 */
#include "render/gl/CKeGLMaterialRenderer.h"

#include "core/KeLog.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// "Name[0]" names the first element of an array constant, as with GL uniforms.
std::string baseName(const char* name)
{
    // A null name becomes empty text. "Colors[0]" becomes "Colors", while a bare "[0]" stays as it
    // is, since stripping it would leave nothing.
    std::string text = name ? name : "";
    if (text.size() > 3 && text.compare(text.size() - 3, 3, "[0]") == 0)
        text.resize(text.size() - 3);
    return text;
}

} // namespace

// The program must not be null, as the methods use it unchecked. The driver is kept as a bare
// pointer, while the base renderer and the callback may both be null and are then skipped.
CKeGLMaterialRenderer::CKeGLMaterialRenderer(irr::video::IVideoDriver* driver,
                                             KeIrrPtr<CKeGLRenderState> state,
                                             irr::video::IMaterialRenderer* baseRenderer,
                                             irr::video::IShaderConstantSetCallBack* callback,
                                             int userData, std::unique_ptr<KeGLProgram> program)
    : driver_(driver), state_(std::move(state)),
      baseRenderer_(KeIrrPtr<irr::video::IMaterialRenderer>::share(baseRenderer)),
      callback_(KeIrrPtr<irr::video::IShaderConstantSetCallBack>::share(callback)),
      userData_(userData), program_(std::move(program))
{
}

// Destroys the old program, so references from program() end here. Constant ids are positions in a
// program's own reflection, so ids looked up earlier must be looked up again. The new program is
// not bound here; the next OnRender does that.
void CKeGLMaterialRenderer::replaceProgram(std::unique_ptr<KeGLProgram> program)
{
    program_ = std::move(program);
}

void CKeGLMaterialRenderer::OnSetMaterial(const irr::video::SMaterial& material,
                                          const irr::video::SMaterial& lastMaterial,
                                          bool resetAllRenderstates,
                                          irr::video::IMaterialRendererServices* services)
{
    // Kept because setBasicRenderStates forwards to it, and stored before the base renderer and
    // the callback run, as either may call back into this object.
    driverServices_ = services;
    if (material.MaterialType != lastMaterial.MaterialType || resetAllRenderstates)
        glUseProgram(program_->id());
    // The base renderer gets the driver's services, not this object, so its state changes go
    // straight to the driver.
    if (baseRenderer_)
        baseRenderer_->OnSetMaterial(material, lastMaterial, resetAllRenderstates, services);
    if (callback_)
        callback_->OnSetMaterial(material);
}

bool CKeGLMaterialRenderer::OnRender(irr::video::IMaterialRendererServices* service,
                                     irr::video::E_VERTEX_TYPE vtxtype)
{
    // Irrlicht only re-binds on a material-type change; a replaced program or
    // a program bound by other engine code must not leak into this draw.
    glUseProgram(program_->id());
    if (baseRenderer_)
        baseRenderer_->OnRender(service, vtxtype);
    // Comes after the base renderer so that the engine's states have the last word over what it
    // has just set.
    state_->apply();
    const auto target = state_->applyTargetConventions();
    // Refreshed on each render because the target, and with it the size and row order, can change
    // while the material stays the same. It precedes the callback, which therefore runs with these
    // values in place.
    program_->setViewportAdjust(target.width, target.height, target.topRowFirst);
    if (callback_)
        callback_->OnSetConstants(this, userData_);
    // In Irrlicht, true lets the draw go ahead.
    return true;
}

void CKeGLMaterialRenderer::OnUnsetMaterial()
{
    // Program 0 returns GL to fixed-function drawing, so that materials without a shader are not
    // drawn with this one.
    glUseProgram(0);
    state_->restoreIrrlichtBindings();
    if (baseRenderer_)
        baseRenderer_->OnUnsetMaterial();
}

bool CKeGLMaterialRenderer::isTransparent() const
{
    // Blending is the base renderer's business, so its answer stands for the whole material;
    // without a base the material counts as opaque.
    return baseRenderer_ && baseRenderer_->isTransparent();
}

void CKeGLMaterialRenderer::setBasicRenderStates(const irr::video::SMaterial& material,
                                                 const irr::video::SMaterial& lastMaterial,
                                                 bool resetAllRenderstates)
{
    // Does nothing until the first OnSetMaterial has supplied the services.
    if (driverServices_)
        driverServices_->setBasicRenderStates(material, lastMaterial, resetAllRenderstates);
}

// Returns a negative index for an unknown name. A null notFoundText makes the lookup silent;
// otherwise the log lists what the stage does have, which helps to spot a misspelt name.
int CKeGLMaterialRenderer::constantIndex(EKeShaderStage stage, const char* name,
                                         const char* notFoundText) const
{
    const int index = program_->reflection(stage).indexOf(baseName(name).c_str());
    if (index < 0 && notFoundText)
        listConstants(stage, notFoundText, name);
    return index;
}

void CKeGLMaterialRenderer::listConstants(EKeShaderStage stage, const char* head,
                                          const char* name) const
{
    // The head text ends with an opening quote, which is closed here after the name.
    std::string text = std::string(head) + (name ? name : "") + "'. Available variables are:";
    for (const auto& c : program_->reflection(stage).constants)
        text += "\n'" + c.name + "' Registers:[begin: " + std::to_string(c.registerIndex) +
                ", count: " + std::to_string(c.registerCount) + "]";
    keLog(KE_LOG_ERROR, "%s", text.c_str());
}

bool CKeGLMaterialRenderer::setByName(EKeShaderStage stage, const char* name, const float* floats,
                                      int count)
{
    const int index = constantIndex(stage, name, "HLSL Variable to set not found: '");
    if (index < 0)
        return false;
    // The name is known at this point, so a failure concerns the upload itself and gets its own
    // message; the caller sees false in both cases.
    if (program_->setFloats(stage, index, floats, count))
        return true;
    keLog(KE_LOG_ERROR, "Error setting float array for HLSL variable");
    return false;
}

bool CKeGLMaterialRenderer::setByName(EKeShaderStage stage, const char* name, const int* ints,
                                      int count)
{
    const int index = constantIndex(stage, name, "HLSL Variable to set not found: '");
    if (index < 0)
        return false;
    if (program_->setInts(stage, index, ints, count))
        return true;
    keLog(KE_LOG_ERROR, "Error setting int array for HLSL variable");
    return false;
}

// Register uploads reach every constant that starts inside the written range.
void CKeGLMaterialRenderer::setByRegister(EKeShaderStage stage, const float* data,
                                          int startRegister, int amount)
{
    if (!data || amount <= 0)
        return;
    const auto& constants = program_->reflection(stage).constants;
    for (size_t i = 0; i < constants.size(); ++i)
    {
        const auto& c = constants[i];
        // Samplers are passed over because HLSL numbers their registers separately from the float
        // constants. A constant that begins before startRegister is skipped too, even if its later
        // registers lie in the range.
        if (c.kind == EKeConstantKind::Sampler || c.registerIndex < startRegister ||
            c.registerIndex >= startRegister + amount)
            continue;
        const int first = c.registerIndex - startRegister;
        // Clips a constant that runs past the data: with startRegister 4 and amount 3, a constant
        // at register 5 with 4 registers gives first = 1 and min(4, 2) = 2 registers, read from
        // floats 4 to 11.
        const int registers = std::min(c.registerCount, amount - first);
        // A register holds one vector, or one matrix column, or one array element.
        std::vector<float> values;
        // The source has four floats per register, but the values are packed. A constant with one
        // column, three rows and two registers takes floats 0 to 2 and 4 to 6 of its part, six
        // values in all, and drops the padding.
        for (int r = 0; r < registers; ++r)
            values.insert(values.end(), data + (first + r) * 4,
                          data + (first + r) * 4 + (c.columns > 1 ? 4 : c.rows));
        // The position in the reflection's list is the same index that the name lookup returns.
        program_->setFloats(stage, static_cast<int>(i), values.data(),
                            static_cast<int>(values.size()));
    }
}

bool CKeGLMaterialRenderer::setVertexShaderConstant(const irr::c8* name, const irr::f32* floats,
                                                    int count)
{
    return setByName(EKeShaderStage::Vertex, name, floats, count);
}

bool CKeGLMaterialRenderer::setVertexShaderConstant(const irr::c8* name, const bool* bools,
                                                    int count)
{
    // The program takes ints, so the flags are widened into a temporary array. A negative count
    // gives an empty array instead of a reversed range.
    std::vector<int> ints(bools, bools + std::max(count, 0));
    return setByName(EKeShaderStage::Vertex, name, ints.data(), count);
}

bool CKeGLMaterialRenderer::setVertexShaderConstant(const irr::c8* name, const irr::s32* ints,
                                                    int count)
{
    return setByName(EKeShaderStage::Vertex, name, ints, count);
}

void CKeGLMaterialRenderer::setVertexShaderConstant(const irr::f32* data, irr::s32 startRegister,
                                                    irr::s32 constantAmount)
{
    setByRegister(EKeShaderStage::Vertex, data, startRegister, constantAmount);
}

bool CKeGLMaterialRenderer::setPixelShaderConstant(const irr::c8* name, const irr::f32* floats,
                                                   int count)
{
    return setByName(EKeShaderStage::Pixel, name, floats, count);
}

bool CKeGLMaterialRenderer::setPixelShaderConstant(const irr::c8* name, const bool* bools,
                                                   int count)
{
    std::vector<int> ints(bools, bools + std::max(count, 0));
    return setByName(EKeShaderStage::Pixel, name, ints.data(), count);
}

bool CKeGLMaterialRenderer::setPixelShaderConstant(const irr::c8* name, const irr::s32* ints,
                                                   int count)
{
    return setByName(EKeShaderStage::Pixel, name, ints, count);
}

void CKeGLMaterialRenderer::setPixelShaderConstant(const irr::f32* data, irr::s32 startRegister,
                                                   irr::s32 constantAmount)
{
    setByRegister(EKeShaderStage::Pixel, data, startRegister, constantAmount);
}

// Meant to be called once per name, with the result kept: a miss logs the full list of constants
// each time.
irr::s32 CKeGLMaterialRenderer::getVertexShaderConstantID(const irr::c8* name)
{
    return constantIndex(EKeShaderStage::Vertex, name,
                         "KeGL: HLSL Variable to get ID not found: '");
}

irr::s32 CKeGLMaterialRenderer::getPixelShaderConstantID(const irr::c8* name)
{
    return constantIndex(EKeShaderStage::Pixel, name, "KeGL: HLSL Variable to get ID not found: '");
}

// The id must come from the vertex lookup, since each stage numbers its constants on its own.
// Unlike the setters by name, a failure is only returned and not logged here.
bool CKeGLMaterialRenderer::setVertexShaderConstant(irr::s32 id, const irr::f32* floats, int count)
{
    return program_->setFloats(EKeShaderStage::Vertex, id, floats, count);
}

bool CKeGLMaterialRenderer::setPixelShaderConstant(irr::s32 id, const irr::f32* floats, int count)
{
    return program_->setFloats(EKeShaderStage::Pixel, id, floats, count);
}

bool CKeGLMaterialRenderer::setVertexShaderConstant(irr::s32 id, const irr::s32* ints, int count)
{
    return program_->setInts(EKeShaderStage::Vertex, id, ints, count);
}

bool CKeGLMaterialRenderer::setPixelShaderConstant(irr::s32 id, const irr::s32* ints, int count)
{
    return program_->setInts(EKeShaderStage::Pixel, id, ints, count);
}
