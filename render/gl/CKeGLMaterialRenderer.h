// The Irrlicht material renderer of one shader material: binds the GL program,
// lets the base material renderer set the fixed-function state, re-applies
// the engine's render states and hands itself to the constant callback as its
// services, so constants are set by HLSL name.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/gl/CKeGLRenderState.h"
#include "render/gl/KeGLProgram.h"

#include <irrlicht/IMaterialRenderer.h>
#include <irrlicht/IMaterialRendererServices.h>
#include <irrlicht/IShaderConstantSetCallBack.h>
#include <irrlicht/IVideoDriver.h>
#include <memory>

// One object plays two roles: the driver calls it as a material renderer, and during OnRender it
// passes itself to the callback as the services to set constants through. That is why uploads by
// name reach this material's own program.
class CKeGLMaterialRenderer final : public irr::video::IMaterialRenderer,
                                    public irr::video::IMaterialRendererServices
{
public:
    // Takes over the program and shares the base renderer and the callback with their other
    // holders.
    CKeGLMaterialRenderer(irr::video::IVideoDriver* driver, KeIrrPtr<CKeGLRenderState> state,
                          irr::video::IMaterialRenderer* baseRenderer,
                          irr::video::IShaderConstantSetCallBack* callback, int userData,
                          std::unique_ptr<KeGLProgram> program);

    void replaceProgram(std::unique_ptr<KeGLProgram> program);
    // The reference holds only until replaceProgram is called.
    const KeGLProgram& program() const { return *program_; }

    // IMaterialRenderer
    void OnSetMaterial(const irr::video::SMaterial& material,
                       const irr::video::SMaterial& lastMaterial, bool resetAllRenderstates,
                       irr::video::IMaterialRendererServices* services) override;
    // The service argument goes to the base renderer only; the callback gets this object instead.
    bool OnRender(irr::video::IMaterialRendererServices* service,
                  irr::video::E_VERTEX_TYPE vtxtype) override;
    void OnUnsetMaterial() override;
    bool isTransparent() const override;
    // Zero is Irrlicht's value for a material that is fully supported.
    irr::s32 getRenderCapability() const override { return 0; }

    // IMaterialRendererServices
    void setBasicRenderStates(const irr::video::SMaterial& material,
                              const irr::video::SMaterial& lastMaterial,
                              bool resetAllRenderstates) override;
    bool setVertexShaderConstant(const irr::c8* name, const irr::f32* floats, int count) override;
    bool setVertexShaderConstant(const irr::c8* name, const bool* bools, int count) override;
    bool setVertexShaderConstant(const irr::c8* name, const irr::s32* ints, int count) override;
    // The amount counts registers of four floats, so the default of 1 stands for 4 floats and an
    // amount of 3 for 12.
    void setVertexShaderConstant(const irr::f32* data, irr::s32 startRegister,
                                 irr::s32 constantAmount = 1) override;
    bool setPixelShaderConstant(const irr::c8* name, const irr::f32* floats, int count) override;
    bool setPixelShaderConstant(const irr::c8* name, const bool* bools, int count) override;
    bool setPixelShaderConstant(const irr::c8* name, const irr::s32* ints, int count) override;
    void setPixelShaderConstant(const irr::f32* data, irr::s32 startRegister,
                                irr::s32 constantAmount = 1) override;
    irr::video::IVideoDriver* getVideoDriver() override { return driver_; }

    // Lookups that let a callback resolve names once and upload by index.
    irr::s32 getVertexShaderConstantID(const irr::c8* name);
    // Negative when the pixel stage has no such constant; check it before keeping the id.
    irr::s32 getPixelShaderConstantID(const irr::c8* name);
    // Declared as additions to the services interface, so a callback needs a pointer of this class
    // to reach them.
    bool setVertexShaderConstant(irr::s32 id, const irr::f32* floats, int count);
    bool setPixelShaderConstant(irr::s32 id, const irr::f32* floats, int count);
    bool setVertexShaderConstant(irr::s32 id, const irr::s32* ints, int count);
    bool setPixelShaderConstant(irr::s32 id, const irr::s32* ints, int count);

private:
    // Shared by the setters by name and the id lookups, so both treat a trailing "[0]" alike.
    int constantIndex(EKeShaderStage stage, const char* name, const char* notFoundText) const;
    void listConstants(EKeShaderStage stage, const char* head, const char* name) const;
    bool setByName(EKeShaderStage stage, const char* name, const float* floats, int count);
    bool setByName(EKeShaderStage stage, const char* name, const int* ints, int count);
    // Reports nothing back: a range that covers no constant is simply ignored.
    void setByRegister(EKeShaderStage stage, const float* data, int startRegister, int amount);

    // Not reference-counted here, so the driver must outlive any use of getVideoDriver().
    irr::video::IVideoDriver* driver_;
    KeIrrPtr<CKeGLRenderState> state_;
    KeIrrPtr<irr::video::IMaterialRenderer> baseRenderer_;
    KeIrrPtr<irr::video::IShaderConstantSetCallBack> callback_;
    // Handed unchanged to each OnSetConstants call, so that one callback can tell several
    // materials apart.
    int userData_;
    // Sole owner, and never to be set to null.
    std::unique_ptr<KeGLProgram> program_;
    // Borrowed from the latest OnSetMaterial call, and null before the first one.
    irr::video::IMaterialRendererServices* driverServices_ = nullptr;
};
