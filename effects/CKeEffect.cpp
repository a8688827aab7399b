/*
 * Holds the live state of a shader effect: its parameters, a value slot for each, and techniques
 * made of passes. A setter finds the slot by index, checks the parameter's type and writes raw
 * words; a texture is also pushed into the passes that bind it. For drawing, a pass supplies its
 * material, sends its shader constants and binds the texture layers that the material cannot hold.
 * Constants point straight into the value slots, so a changed value needs no further step, but the
 * slots must not move without the pointers being set again.
 */
#include "effects/CKeEffect.h"

#include "core/KeLog.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <algorithm>
#include <cstring>

// Packs the sampler into one word: bits 0-3 wrapU, 4-7 wrapV, 8 bilinear, 9 trilinear, 10-17
// anisotropy, 18 sRGB. For example, wrapU 1, wrapV 2, bilinear on and anisotropy 4 give 0x1 + 0x20
// + 0x100 + 0x1000 = 0x1121. fromFlags() must keep the same layout.
uint32_t SKeFxSampler::flags() const
{
    return (wrapU & 0xfu) | (wrapV & 0xfu) << 4 | (bilinear ? 1u << 8 : 0u) |
           (trilinear ? 1u << 9 : 0u) | static_cast<uint32_t>(anisotropy) << 10 |
           (srgb ? 1u << 18 : 0u);
}

// Undoes flags(): 0x1121 gives back wrapU 1, wrapV 2, bilinear on, trilinear off and anisotropy 4.
// Bits above 18 are ignored.
SKeFxSampler SKeFxSampler::fromFlags(uint32_t flags)
{
    SKeFxSampler s;
    s.wrapU = static_cast<irr::u8>(flags & 0xfu);
    s.wrapV = static_cast<irr::u8>(flags >> 4 & 0xfu);
    s.bilinear = (flags & 1u << 8) != 0;
    s.trilinear = (flags & 1u << 9) != 0;
    s.anisotropy = static_cast<irr::u8>(flags >> 10 & 0xffu);
    s.srgb = (flags & 1u << 18) != 0;
    return s;
}

// The sRGB flag is not carried over, and the layer's texture, matrix and LOD bias stay as they
// were.
void SKeFxSampler::applyTo(irr::video::SMaterialLayer& layer) const
{
    layer.TextureWrapU = wrapU;
    layer.TextureWrapV = wrapV;
    layer.BilinearFilter = bilinear;
    layer.TrilinearFilter = trilinear;
    layer.AnisotropicFilter = anisotropy;
}

namespace
{

// Textures live in a slot as a pointer in words 0-1 and the sampler word in word 2.
void storeTexture(SKeFxValueSlot& slot, irr::video::ITexture* texture, uint32_t sampler)
{
    // Clearing first matters where a pointer is 4 bytes: word 1 would otherwise keep a stale
    // value. The slot stores only the address and takes no reference on the texture.
    slot = {};
    std::memcpy(slot.words.data(), &texture, sizeof texture);
    slot.words[2] = sampler;
}

irr::video::ITexture* loadTexture(const SKeFxValueSlot& slot)
{
    irr::video::ITexture* texture = nullptr;
    // Copying the bytes avoids reading the words through a pointer of another type. Only a slot
    // written by storeTexture(), or one still zero, gives a usable result.
    std::memcpy(&texture, slot.words.data(), sizeof texture);
    return texture;
}

bool isFloatKind(EKeFxType type)
{
    return type == EKeFxType::Float;
}
// A range test, so it depends on the enum order: the float vector and matrix types must stay
// between Float and Float4x4, and no other type may be put there.
bool isFloatsKind(EKeFxType type)
{
    return type >= EKeFxType::Float && type <= EKeFxType::Float4x4;
}
bool isBoolKind(EKeFxType type)
{
    return type == EKeFxType::Bool;
}
bool isIntKind(EKeFxType type)
{
    return type == EKeFxType::Int;
}
// Wider than the single int test: float types are accepted as well, because the int array setter
// writes raw words.
bool isIntsKind(EKeFxType type)
{
    return type == EKeFxType::Int || isFloatsKind(type);
}
bool isMatrixKind(EKeFxType type)
{
    return type == EKeFxType::Float4x4;
}
bool isTextureKind(EKeFxType type)
{
    return keIsFxTextureType(type);
}

// The number of 32-bit words in a slot that the array calls may touch, enough for one 4x4 matrix.
// It must not exceed the size of the words array.
constexpr int kSlotWords = 16;

void copyLayer(irr::video::SMaterialLayer& to, const irr::video::SMaterialLayer& from)
{
    // This copies the pointer only; the layer takes no reference on the texture.
    to.Texture = from.Texture;
    to.setTextureMatrix(from.getTextureMatrix());
    to.TextureWrapU = from.TextureWrapU;
    to.TextureWrapV = from.TextureWrapV;
    to.BilinearFilter = from.BilinearFilter;
    to.TrilinearFilter = from.TrilinearFilter;
    to.AnisotropicFilter = from.AnisotropicFilter;
    to.LODBias = from.LODBias;
}

} // namespace

// Stores the definition only. Parameters, values and techniques have to be filled in afterwards,
// as clone() does.
CKeEffect::CKeEffect(KeIrrPtr<CKeEffectDef> definition) : definition_(std::move(definition)) {}

// Compares names exactly and returns the first match. The -1 for an unknown name can be passed on
// to the index-based calls, which refuse it.
int CKeEffect::getParameterIndex(const std::string& name) const
{
    for (size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// The pointer leads into the parameter list and goes stale if that list is resized.
const SKeFxParameter* CKeEffect::getParameter(int parameter) const
{
    if (parameter < 0 || static_cast<size_t>(parameter) >= parameters_.size())
        return nullptr;
    return &parameters_[static_cast<size_t>(parameter)];
}

const SKeFxValueSlot* CKeEffect::getValue(int parameter) const
{
    // Slots run parallel to parameters, so checking the index against the parameters is enough
    // only while both lists have the same length.
    return getParameter(parameter) ? &values_[static_cast<size_t>(parameter)] : nullptr;
}

// The getters for numbers do not check the parameter's type; they read the slot's words as the
// type asked for. On failure the output is left alone.
bool CKeEffect::getInt(int parameter, int& out) const
{
    const SKeFxValueSlot* slot = getValue(parameter);
    if (!slot)
        return false;
    out = slot->intValue();
    return true;
}

bool CKeEffect::getInts(int parameter, int* out, int count) const
{
    const SKeFxValueSlot* slot = getValue(parameter);
    // A count of 0 passes and copies nothing, while 17 is refused because it would read past the
    // slot.
    if (!slot || !out || count < 0 || count > kSlotWords)
        return false;
    std::memcpy(out, slot->words.data(), static_cast<size_t>(count) * sizeof(int));
    return true;
}

bool CKeEffect::getBool(int parameter, bool& out) const
{
    const SKeFxValueSlot* slot = getValue(parameter);
    if (!slot)
        return false;
    out = slot->boolValue();
    return true;
}

bool CKeEffect::getFloats(int parameter, float* out, int count) const
{
    const SKeFxValueSlot* slot = getValue(parameter);
    if (!slot || !out || count < 0 || count > kSlotWords)
        return false;
    std::memcpy(out, slot->words.data(), static_cast<size_t>(count) * sizeof(float));
    return true;
}

// Always reads all 16 words, in the order setMatrix() wrote them. A parameter of a smaller type
// still succeeds and gives whatever its other words hold.
bool CKeEffect::getMatrix(int parameter, irr::core::matrix4& out) const
{
    float m[16];
    if (!getFloats(parameter, m, 16))
        return false;
    out.setM(m);
    return true;
}

irr::video::ITexture* CKeEffect::getTexture(int parameter) const
{
    const SKeFxParameter* p = getParameter(parameter);
    // The type check is needed here, unlike in the number getters: the words of a float would
    // otherwise be taken for an address.
    return p && keIsFxTextureType(p->type) ? loadTexture(values_[static_cast<size_t>(parameter)])
                                           : nullptr;
}

// The gate that the setters share. A bad index gives null silently, so setting a name the effect
// lacks costs no log line, while a type mismatch is logged with the effect, the parameter and the
// attempted kind.
SKeFxValueSlot* CKeEffect::slotOf(int parameter, bool (*kindAccepted)(EKeFxType), const char* what)
{
    const SKeFxParameter* p = getParameter(parameter);
    if (!p)
        return nullptr;
    if (!kindAccepted(p->type))
    {
        keLog(KE_LOG_WARN, "CKeEffect: %s: parameter '%s' of kind %d cannot take a %s",
              name().c_str(), p->name.c_str(), static_cast<int>(p->type), what);
        return nullptr;
    }
    return &values_[static_cast<size_t>(parameter)];
}

bool CKeEffect::setFloatByName(const std::string& name, float value)
{
    return setFloat(getParameterIndex(name), value);
}

// Takes a plain Float parameter only; vectors and matrices go through setFloats().
bool CKeEffect::setFloat(int parameter, float value)
{
    SKeFxValueSlot* slot = slotOf(parameter, &isFloatKind, "float");
    if (!slot)
        return false;
    slot->setFloat(0, value);
    return true;
}

bool CKeEffect::setFloatsByName(const std::string& name, const float* data, int count)
{
    return setFloats(getParameterIndex(name), data, count);
}

bool CKeEffect::setFloats(int parameter, const float* data, int count)
{
    // The count is limited by the slot and not by the parameter's type. Words past the count keep
    // their old values: passing 3 floats changes words 0 to 2 and leaves word 3.
    if (!data || count < 0 || count > kSlotWords)
        return false;
    SKeFxValueSlot* slot = slotOf(parameter, &isFloatsKind, "float array");
    if (!slot)
        return false;
    std::memcpy(slot->words.data(), data, static_cast<size_t>(count) * sizeof(float));
    return true;
}

bool CKeEffect::setBoolByName(const std::string& name, bool value)
{
    return setBool(getParameterIndex(name), value);
}

bool CKeEffect::setBool(int parameter, bool value)
{
    SKeFxValueSlot* slot = slotOf(parameter, &isBoolKind, "bool");
    if (!slot)
        return false;
    slot->words[0] = value ? 1u : 0u;
    return true;
}

bool CKeEffect::setIntByName(const std::string& name, int value)
{
    return setInt(getParameterIndex(name), value);
}

bool CKeEffect::setInt(int parameter, int value)
{
    SKeFxValueSlot* slot = slotOf(parameter, &isIntKind, "int");
    if (!slot)
        return false;
    slot->words[0] = static_cast<uint32_t>(value);
    return true;
}

bool CKeEffect::setIntsByName(const std::string& name, const int* data, int count)
{
    return setInts(getParameterIndex(name), data, count);
}

// Raw words, as the float array setter writes them.
bool CKeEffect::setInts(int parameter, const int* data, int count)
{
    if (!data || count < 0 || count > kSlotWords)
        return false;
    SKeFxValueSlot* slot = slotOf(parameter, &isIntsKind, "int array");
    if (!slot)
        return false;
    // Bits are copied without conversion. An int 1 written to a float parameter arrives as the bit
    // pattern 0x00000001 and not as 1.0.
    std::memcpy(slot->words.data(), data, static_cast<size_t>(count) * sizeof(int));
    return true;
}

bool CKeEffect::setMatrixByName(const std::string& name, const irr::core::matrix4& matrix)
{
    return setMatrix(getParameterIndex(name), matrix);
}

bool CKeEffect::setMatrix(int parameter, const irr::core::matrix4& matrix)
{
    SKeFxValueSlot* slot = slotOf(parameter, &isMatrixKind, "matrix");
    if (!slot)
        return false;
    // Copies the 16 floats in the matrix's own storage order, without transposing.
    std::memcpy(slot->words.data(), matrix.pointer(), sizeof(float) * 16);
    return true;
}

bool CKeEffect::setTextureByName(const std::string& name, irr::video::ITexture* texture,
                                 uint32_t samplerFlags)
{
    return setTextureAt(getParameterIndex(name), texture, samplerFlags);
}

bool CKeEffect::setTexture(int parameter, irr::video::ITexture* texture, uint32_t samplerFlags)
{
    return setTextureAt(parameter, texture, samplerFlags);
}

// Stores the texture in the slot and then in each pass layer bound to this parameter, in all
// techniques. The second step is needed because passes keep their own copies, which
// getPassMaterial() and bindExtraLayers() read instead of the slot. A null texture takes the same
// path and empties those layers.
bool CKeEffect::setTextureAt(int parameter, irr::video::ITexture* texture, uint32_t samplerFlags)
{
    SKeFxValueSlot* slot = slotOf(parameter, &isTextureKind, "texture");
    if (!slot)
        return false;
    storeTexture(*slot, texture, samplerFlags);
    const SKeFxSampler sampler = SKeFxSampler::fromFlags(samplerFlags);
    for (SKeFxTechnique& technique : techniques_)
        for (SKeFxPass& pass : technique.passes)
            for (const SKeFxShader& shader : pass.shaders)
                for (const SKeFxTextureBind& bind : shader.textureBinds)
                {
                    // A negative layer marks a bind without a texture unit; it must be skipped
                    // before the cast to size_t turns it into a huge index.
                    if (bind.parameter != parameter || bind.layer < 0)
                        continue;
                    const auto layer = static_cast<size_t>(bind.layer);
                    if (shader.stage == EKeFxShaderStage::Vertex)
                    {
                        // Vertex textures have no place in the material, so they are recorded only
                        // here. The layer is used unchecked and must lie within the array.
                        pass.vertexLayers[layer] = {texture, samplerFlags};
                        continue;
                    }
                    pass.pixelLayers[layer] = {texture, samplerFlags};
                    // The material has room for MATERIAL_MAX_TEXTURES layers. If that is 8, layers
                    // 0 to 7 are written to both places, while layer 8 stays in pixelLayers alone
                    // and reaches the driver through bindExtraLayers().
                    if (layer < irr::video::MATERIAL_MAX_TEXTURES)
                    {
                        pass.material.TextureLayer[layer].Texture = texture;
                        sampler.applyTo(pass.material.TextureLayer[layer]);
                    }
                }
    return true;
}

int CKeEffect::getTechniqueByName(const std::string& name) const
{
    for (size_t i = 0; i < techniques_.size(); ++i)
        if (techniques_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

const SKeFxTechnique* CKeEffect::getTechnique(int technique) const
{
    if (technique < 0 || static_cast<size_t>(technique) >= techniques_.size())
        return nullptr;
    return &techniques_[static_cast<size_t>(technique)];
}

// An unknown technique counts as having 0 passes, so a loop over its passes simply does not run.
int CKeEffect::getPassCount(int technique) const
{
    const SKeFxTechnique* t = getTechnique(technique);
    return t ? static_cast<int>(t->passes.size()) : 0;
}

// Checks the technique before the pass, so callers may hand in unchecked indexes and need only
// test for null.
const SKeFxPass* CKeEffect::getPass(int technique, int pass) const
{
    const SKeFxTechnique* t = getTechnique(technique);
    if (!t || pass < 0 || static_cast<size_t>(pass) >= t->passes.size())
        return nullptr;
    return &t->passes[static_cast<size_t>(pass)];
}

// Overwrites only the fields listed here; everything else in the caller's material, such as its
// colours, stays. All texture layers are replaced, including those the pass leaves empty, so
// textures set by the caller are lost.
bool CKeEffect::getPassMaterial(int technique, int pass, irr::video::SMaterial& material,
                                bool forDraw) const
{
    const SKeFxPass* p = getPass(technique, pass);
    if (!p)
        return false;
    const irr::video::SMaterial& from = p->material;
    material.MaterialType = from.MaterialType;
    material.MaterialTypeParam = from.MaterialTypeParam;
    material.BackfaceCulling = from.BackfaceCulling;
    for (irr::u32 i = 0; i < irr::video::MATERIAL_MAX_TEXTURES; ++i)
        copyLayer(material.TextureLayer[i], from.TextureLayer[i]);
    material.ZWriteEnable = from.ZWriteEnable;
    material.PointCloud = from.PointCloud;
    material.ZBuffer = from.ZBuffer;
    // A pass that sets no depth state at all is drawn without depth writes and with a test that
    // always passes. One flag is enough to prevent this: with only the depth mask set, both depth
    // fields keep the pass's values. Without forDraw the stored values are returned as they are.
    if (forDraw && (p->stateFlags & (KE_FX_STATE_DEPTH_FUNC | KE_FX_STATE_DEPTH_MASK |
                                     KE_FX_STATE_DEPTH_TEST)) == 0)
    {
        material.ZWriteEnable = false;
        material.ZBuffer = irr::video::ECFN_ALWAYS;
    }
    return true;
}

// Changes only the caller's material; the effect's slot and pass layers keep their texture, so the
// swap lasts as long as that material. Vertex binds and layers beyond the material's range are
// passed over, and the result is still true when no layer matched.
bool CKeEffect::setPassTexture(int technique, int pass, int parameter,
                               irr::video::SMaterial& material, irr::video::ITexture* texture,
                               uint32_t samplerFlags) const
{
    const SKeFxPass* p = getPass(technique, pass);
    if (!p || !getParameter(parameter))
        return false;
    const SKeFxSampler sampler = SKeFxSampler::fromFlags(samplerFlags);
    for (const SKeFxShader& shader : p->shaders)
        for (const SKeFxTextureBind& bind : shader.textureBinds)
            if (bind.parameter == parameter && shader.stage == EKeFxShaderStage::Pixel &&
                bind.layer >= 0 &&
                static_cast<irr::u32>(bind.layer) < irr::video::MATERIAL_MAX_TEXTURES)
            {
                material.TextureLayer[bind.layer].Texture = texture;
                sampler.applyTo(material.TextureLayer[bind.layer]);
            }
    return true;
}

// Works in two stages: every bind of the pass first sees the material, then the constants of each
// shader are sent. The order matters because a constant's function is given a bind and may depend
// on what that bind took from the material.
void CKeEffect::onSetShaderConstants(irr::video::IMaterialRendererServices* services, int userData,
                                     const irr::video::SMaterial& material,
                                     const SKePassUse& passUse)
{
    const SKeFxPass* pass = getPass(passUse.technique, passUse.pass);
    if (!pass)
        return;
    // The first bind that refuses ends the call before any constant is sent, though the binds
    // before it have already taken the new material.
    for (IKeEffectBind* bind : pass->binds)
        if (!bind->onSetMaterial(material, passUse, userData))
        {
            keLogError("CKeEffect::onSetShaderConstants : onSetMaterial() failed, abort");
            return;
        }
    for (const SKeFxShader& shader : pass->shaders)
        for (const SKeFxConstBind& constant : shader.constBinds)
            constant.function(*constant.bind, services, constant, constant.bindData);
}

// Covers the layers that a material cannot carry. Without a driver extension or a valid pass it
// does nothing.
void CKeEffect::bindExtraLayers(const SKePassUse& passUse) const
{
    const SKeFxPass* pass = getPass(passUse.technique, passUse.pass);
    if (!pass || !driverExt_)
        return;
    // Empty layers unbind, so no texture of an earlier pass stays behind.
    for (size_t i = irr::video::MATERIAL_MAX_TEXTURES; i < pass->pixelLayers.size(); ++i)
        driverExt_->setTexture(static_cast<int>(i), pass->pixelLayers[i].texture);
    // Vertex layers start from 0 because none of them is in the material. Layer i goes to driver
    // index 257 + i, so layer 2 uses 259.
    for (size_t i = 0; i < pass->vertexLayers.size(); ++i)
        driverExt_->setTexture(257 + static_cast<int>(i), pass->vertexLayers[i].texture);
}

// Must run whenever the value list has been built, copied or resized, since the constants hold
// plain pointers to its elements. The parameter index of each constant is not checked and has to
// be valid.
void CKeEffect::pointConstantsAtValues()
{
    for (SKeFxTechnique& technique : techniques_)
        for (SKeFxPass& pass : technique.passes)
            for (SKeFxShader& shader : pass.shaders)
                for (SKeFxConstBind& constant : shader.constBinds)
                    constant.value = &values_[static_cast<size_t>(constant.parameter)];
}

// Rebuilds the list of distinct binds in the order the passes first use them. Passes hold plain
// pointers, so this list is what holds the binds for the effect. A bind used by three passes is
// entered once.
void CKeEffect::collectBinds()
{
    binds_.clear();
    for (const SKeFxTechnique& technique : techniques_)
        for (const SKeFxPass& pass : technique.passes)
            for (IKeEffectBind* bind : pass.binds)
                if (std::none_of(binds_.begin(), binds_.end(),
                                 [bind](const KeIrrPtr<IKeEffectBind>& b)
                                 { return b.get() == bind; }))
                    binds_.push_back(KeIrrPtr<IKeEffectBind>::share(bind));
}

// The copy gets its own values, passes and layers, so setting a parameter on one effect leaves the
// other alone. The definition, the binds and the driver extension are shared by both.
KeIrrPtr<CKeEffect> CKeEffect::clone() const
{
    auto copy = KeIrrPtr<CKeEffect>::adopt(new CKeEffect(definition_));
    copy->parameters_ = parameters_;
    copy->values_ = values_;
    copy->techniques_ = techniques_;
    copy->binds_ = binds_;
    copy->techniqueTable_ = techniqueTable_;
    copy->driverExt_ = driverExt_;
    // The copied constants still point into the original's values. Without this step the copy
    // would draw with the original's parameters, and with dangling pointers once the original is
    // gone.
    copy->pointConstantsAtValues();
    return copy;
}

// A result of 0 can mean either a pass without state flags or a pass that does not exist;
// getPass() tells them apart.
int CKeEffect::getPassStateFlags(int technique, int pass) const
{
    const SKeFxPass* p = getPass(technique, pass);
    return p ? p->stateFlags : 0;
}

// Maps a lookup index to a technique index. Outside the table it gives -1, which getTechnique()
// turns into null.
int CKeEffect::getTechniqueForLookup(int lookupIndex) const
{
    if (lookupIndex < 0 || static_cast<size_t>(lookupIndex) >= techniqueTable_.size())
        return -1;
    return techniqueTable_[static_cast<size_t>(lookupIndex)];
}
