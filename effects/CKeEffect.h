// A built effect, ready to draw: one shader material type per pass, a table
// of current parameter values in fixed 64-byte slots, and per pass the
// constants and textures that feed its shaders, each resolved to a bind and
// a register once, when the effect is built (by CKeEffectManager).
//
// Drawing with an effect:
//     SMaterial material;
//     effect->getPassMaterial(technique, pass, material, true);
//     SKePassUse use; use.effect = effect; use.technique = technique; ...
//     KePassUseScope scope(material, use);
//     driver->setMaterial(material); ... draw ...
// When Irrlicht activates the material, the effect's CKeEffectCallback
// finds the record through the material and calls onSetShaderConstants.
#pragma once

#include "core/KeIrrPtr.h"
#include "effects/CKeEffectDef.h"
#include "effects/IKeEffectBind.h"
#include "effects/KeFxValueSlot.h"
#include "effects/SKePassUse.h"

#include <array>
#include <string>
#include <vector>

class IKeVideoDriverExt;

// Sampler settings of a texture layer, packed into one word as the texture
// setters take them: wrap U in bits 0-3 and V in 4-7 (Irrlicht's
// E_TEXTURE_CLAMP), bilinear bit 8, trilinear bit 9, anisotropy in bits
// 10-17, sRGB bit 18.
struct SKeFxSampler
{
    irr::u8 wrapU = irr::video::ETC_REPEAT;
    irr::u8 wrapV = irr::video::ETC_REPEAT;
    bool bilinear = true;
    bool trilinear = false;
    irr::u8 anisotropy = 0;
    bool srgb = false;

    uint32_t flags() const;
    static SKeFxSampler fromFlags(uint32_t flags);
    void applyTo(irr::video::SMaterialLayer& layer) const;
};

// Bits of a pass's stateFlags: which depth states its definition gave.
enum EKeFxStateFlag : int
{
    KE_FX_STATE_DEPTH_FUNC = 1 << 1,
    KE_FX_STATE_DEPTH_MASK = 1 << 2,
    KE_FX_STATE_DEPTH_TEST = 1 << 3,
    KE_FX_STATE_POINT_SIZE = 1 << 4,
};

struct SKeFxParameter
{
    std::string name;
    EKeFxType type = EKeFxType::Unknown;
    std::string semantic;
};

struct SKeFxTextureBind
{
    int parameter = -1;
    int layer = -1; // -1 when the driver gave no sampler register
};

struct SKeFxShader
{
    EKeFxShaderStage stage = EKeFxShaderStage::Vertex;
    std::vector<SKeFxConstBind> constBinds;
    std::vector<SKeFxTextureBind> textureBinds;
};

struct SKeFxLayer
{
    irr::video::ITexture* texture = nullptr;
    uint32_t sampler = SKeFxSampler().flags();
};

struct SKeFxPass
{
    irr::video::SMaterial material;
    int materialType = -1;
    int stateFlags = 0;
    std::vector<SKeFxShader> shaders;
    std::vector<IKeEffectBind*> binds; // held by the effect
    // Irrlicht's material holds four layers; the engine's passes have eight
    // pixel and four vertex layers, kept here and bound by the effect.
    std::array<SKeFxLayer, KE_FX_PIXEL_TEXTURE_LAYERS> pixelLayers{};
    std::array<SKeFxLayer, KE_FX_VERTEX_TEXTURE_LAYERS> vertexLayers{};
};

struct SKeFxTechnique
{
    std::string name;
    std::vector<SKeFxPass> passes;
};

class CKeEffect final : public irr::IReferenceCounted
{
public:
    explicit CKeEffect(KeIrrPtr<CKeEffectDef> definition);

    const CKeEffectDef& definition() const { return *definition_; }
    const std::string& name() const { return definition_->filePath; }

    // Parameters are handled by their index in definition order.
    int getParameterCount() const { return static_cast<int>(parameters_.size()); }
    int getParameterIndex(const std::string& name) const;
    const SKeFxParameter* getParameter(int parameter) const;
    const SKeFxValueSlot* getValue(int parameter) const;

    bool getInt(int parameter, int& out) const;
    bool getInts(int parameter, int* out, int count) const;
    bool getBool(int parameter, bool& out) const;
    bool getFloats(int parameter, float* out, int count) const;
    bool getMatrix(int parameter, irr::core::matrix4& out) const;
    irr::video::ITexture* getTexture(int parameter) const;

    // Setters refuse (false) an unknown parameter, a value of another kind
    // (a float set on a texture) and counts past the 16 words of a slot.
    bool setFloatByName(const std::string& name, float value);
    bool setFloat(int parameter, float value);
    bool setFloatsByName(const std::string& name, const float* data, int count);
    bool setFloats(int parameter, const float* data, int count);
    bool setBoolByName(const std::string& name, bool value);
    bool setBool(int parameter, bool value);
    bool setIntByName(const std::string& name, int value);
    bool setInt(int parameter, int value);
    bool setIntsByName(const std::string& name, const int* data, int count);
    bool setInts(int parameter, const int* data, int count);
    bool setMatrixByName(const std::string& name, const irr::core::matrix4& matrix);
    bool setMatrix(int parameter, const irr::core::matrix4& matrix);
    bool setTextureByName(const std::string& name, irr::video::ITexture* texture,
                          uint32_t samplerFlags);
    bool setTexture(int parameter, irr::video::ITexture* texture, uint32_t samplerFlags);
    bool setTextureAt(int parameter, irr::video::ITexture* texture, uint32_t samplerFlags);

    int getTechniqueCount() const { return static_cast<int>(techniques_.size()); }
    int getTechniqueByName(const std::string& name) const;
    const SKeFxTechnique* getTechnique(int technique) const;
    int getPassCount(int technique) const;
    const SKeFxPass* getPass(int technique, int pass) const;

    // Copies the pass's material type, states and layers into `material`.
    // forDraw: a pass that sets no depth state writes no depth and always
    // passes the depth test (full-screen passes rely on it).
    bool getPassMaterial(int technique, int pass, irr::video::SMaterial& material,
                         bool forDraw) const;
    // Puts `texture` into the layers of `material` that the pass binds the
    // parameter to, instead of the pass material.
    bool setPassTexture(int technique, int pass, int parameter, irr::video::SMaterial& material,
                        irr::video::ITexture* texture, uint32_t samplerFlags) const;

    // Per draw: every bind of the pass prepares, then every constant is set
    // by its stored function. Nothing is looked up by name here.
    void onSetShaderConstants(irr::video::IMaterialRendererServices* services, int userData,
                              const irr::video::SMaterial& material, const SKePassUse& passUse);
    // Binds the layers Irrlicht's material cannot carry (pixel layers 4-7,
    // vertex layers) through the driver extension; only engine textures bind.
    void bindExtraLayers(const SKePassUse& passUse) const;

    KeIrrPtr<CKeEffect> clone() const;

    int getPassStateFlags(int technique, int pass) const;
    int getTechniqueForLookup(int lookupIndex) const;

private:
    friend class CKeEffectBuilder;

    SKeFxValueSlot* slotOf(int parameter, bool (*kindAccepted)(EKeFxType), const char* what);
    void pointConstantsAtValues();
    void collectBinds();

    KeIrrPtr<CKeEffectDef> definition_;
    std::vector<SKeFxParameter> parameters_;
    std::vector<SKeFxValueSlot> values_;
    std::vector<SKeFxTechnique> techniques_;
    std::vector<KeIrrPtr<IKeEffectBind>> binds_;
    std::vector<int> techniqueTable_;
    IKeVideoDriverExt* driverExt_ = nullptr; // may be null (no extra layers)
};
