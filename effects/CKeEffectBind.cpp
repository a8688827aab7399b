/*
 * Carries constant values from fixed slots to the shader at draw time. While an effect is being
 * built, getBindFunction picks a send function for a constant or refuses it. Per draw, that
 * function reads the value and hands it on, by register when one was resolved and by symbol name
 * otherwise. CKeEffectBind sends what is stored in the parameter's slot; the semantic map sends
 * its own entry, found again through the index kept in bindData.
 */
#include "effects/CKeEffectBind.h"

#include "effects/CKeEffectBindSemanticMap.h"

#include <algorithm>
#include <cstring>
#include <string_view>

int keFxComponents(EKeFxType type)
{
    switch (type)
    {
    case EKeFxType::Bool:
    case EKeFxType::Float:
    case EKeFxType::Int:
        return 1;
    case EKeFxType::Float2:
        return 2;
    case EKeFxType::Float3:
        return 3;
    case EKeFxType::Float4:
        return 4;
    case EKeFxType::Float4x4:
        return 16;
    default:
        return 0;
    }
}

void keFxSetFloats(irr::video::IMaterialRendererServices* services, const SKeFxConstBind& constant,
                   const float* data, int count)
{
    // The register path ignores count and reads whole registers of four floats, so data should
    // hold 16 floats whatever the type: a float3 in one register reads four, a matrix in four
    // registers reads 16.
    if (constant.registerIndex >= 0)
    {
        // A slot holds 16 floats: four registers at most.
        const int registers = std::clamp(constant.registerCount, 1, 4);
        if (constant.stage == EKeFxShaderStage::Vertex)
            services->setVertexShaderConstant(data, constant.registerIndex, registers);
        else
            services->setPixelShaderConstant(data, constant.registerIndex, registers);
        return;
    }
    if (constant.stage == EKeFxShaderStage::Vertex)
        services->setVertexShaderConstant(constant.symbol.c_str(), data, count);
    else
        services->setPixelShaderConstant(constant.symbol.c_str(), data, count);
}

void keFxSetFloatArray(irr::video::IMaterialRendererServices* services,
                       const SKeFxConstBind& constant, const float* data, int count)
{
    if (count <= 0)
        return;
    if (constant.registerIndex >= 0)
    {
        // Only full registers are written, and no more than the shader reserved: 10 floats give 10
        // / 4 = 2 registers and the last two floats are dropped, while 3 floats send nothing.
        const int registers = std::min(constant.registerCount, count / 4);
        if (registers <= 0)
            return;
        if (constant.stage == EKeFxShaderStage::Vertex)
            services->setVertexShaderConstant(data, constant.registerIndex, registers);
        else
            services->setPixelShaderConstant(data, constant.registerIndex, registers);
        return;
    }
    if (constant.stage == EKeFxShaderStage::Vertex)
        services->setVertexShaderConstant(constant.symbol.c_str(), data, count);
    else
        services->setPixelShaderConstant(constant.symbol.c_str(), data, count);
}

bool keFxTransposesMatrix(const SKeFxConstBind& constant)
{
    static constexpr std::string_view kSuffix = "Transpose";
    const std::string_view semantic = constant.semantic;
    const bool asksTranspose = semantic.size() >= kSuffix.size() &&
                               semantic.substr(semantic.size() - kSuffix.size()) == kSuffix;
    const bool byRegister = constant.registerIndex >= 0;
    // True when exactly one of the two holds. World by register is transposed and WorldTranspose
    // by register is not; by name it is the other way round. The suffix match is case-sensitive.
    return byRegister != asksTranspose;
}

void keFxSetMatrix(irr::video::IMaterialRendererServices* services, const SKeFxConstBind& constant,
                   const irr::core::matrix4& matrix, bool transpose)
{
    const irr::core::matrix4 sent = transpose ? matrix.getTransposed() : matrix;
    keFxSetFloats(services, constant, sent.pointer(), 16);
}

namespace
{

void sendStoredFloats(IKeEffectBind&, irr::video::IMaterialRendererServices* services,
                      const SKeFxConstBind& constant, const int*)
{
    // Copied whole because keFxSetFloats may read past the constant's own components, up to all 16
    // floats.
    float data[16];
    std::memcpy(data, constant.value->words.data(), sizeof data);
    keFxSetFloats(services, constant, data, constant.components);
}

// Bools and ints: by register as a float the driver turns back into the
// constant's own type, or by name as an integer.
void sendStoredInt(IKeEffectBind&, irr::video::IMaterialRendererServices* services,
                   const SKeFxConstBind& constant, const int*)
{
    const irr::s32 value = constant.type == EKeFxType::Bool ? (constant.value->boolValue() ? 1 : 0)
                                                            : constant.value->intValue();
    if (constant.registerIndex >= 0)
    {
        // One register is four floats, so the value is padded: true goes out as 1, 0, 0, 0.
        const float data[4] = {static_cast<float>(value), 0.f, 0.f, 0.f};
        if (constant.stage == EKeFxShaderStage::Vertex)
            services->setVertexShaderConstant(data, constant.registerIndex, 1);
        else
            services->setPixelShaderConstant(data, constant.registerIndex, 1);
        return;
    }
    if (constant.stage == EKeFxShaderStage::Vertex)
        services->setVertexShaderConstant(constant.symbol.c_str(), &value, 1);
    else
        services->setPixelShaderConstant(constant.symbol.c_str(), &value, 1);
}

} // namespace

// Takes every value kind whatever its semantic, so it must be the last bind asked, or those after
// it would never get a constant. Textures and unknown kinds are refused.
KeFxBindFunction CKeEffectBind::getBindFunction(const SKeFxConstBind& constant, int*)
{
    switch (constant.type)
    {
    case EKeFxType::Bool:
    case EKeFxType::Int:
        return &sendStoredInt;
    case EKeFxType::Float:
    case EKeFxType::Float2:
    case EKeFxType::Float3:
    case EKeFxType::Float4:
    case EKeFxType::Float4x4:
        return &sendStoredFloats;
    default:
        return nullptr;
    }
}

int CKeEffectBindSemanticMap::find(const std::string& name) const
{
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

bool CKeEffectBindSemanticMap::addSemantic(const std::string& name, EKeFxType type)
{
    // The range test relies on the float kinds standing together in EKeFxType, from Float to
    // Float4x4.
    if (name.empty() || find(name) >= 0 || type < EKeFxType::Float || type > EKeFxType::Float4x4)
        return false;
    SEntry entry;
    entry.name = name;
    entry.type = type;
    entry.components = keFxComponents(type);
    entries_.push_back(std::move(entry));
    return true;
}

bool CKeEffectBindSemanticMap::setSemanticValue(const std::string& name, const void* data,
                                                size_t size)
{
    const int index = find(name);
    if (index < 0 || !data)
        return false;
    SKeFxValueSlot& slot = entries_[static_cast<size_t>(index)].value;
    // Reset first so a shorter value leaves nothing of a longer one: 12 bytes fill three words and
    // the other 13 are cleared.
    slot = {};
    std::memcpy(slot.words.data(), data, std::min(size, sizeof slot.words));
    return true;
}

// The pointer goes into entries_, so it must not be kept across an addSemantic, which may move the
// entries.
const SKeFxValueSlot* CKeEffectBindSemanticMap::value(const std::string& name) const
{
    const int index = find(name);
    return index < 0 ? nullptr : &entries_[static_cast<size_t>(index)].value;
}

void CKeEffectBindSemanticMap::send(IKeEffectBind& bind,
                                    irr::video::IMaterialRendererServices* services,
                                    const SKeFxConstBind& constant, const int* bindData)
{
    const auto& self = static_cast<CKeEffectBindSemanticMap&>(bind);
    // The index stays good because entries are only appended. The value is read at each send, so
    // setSemanticValue shows on the next draw without a rebuild.
    const SEntry& entry = self.entries_[static_cast<size_t>(bindData[0])];
    float data[16];
    std::memcpy(data, entry.value.words.data(), sizeof data);
    keFxSetFloats(services, constant, data, entry.components);
}

KeFxBindFunction CKeEffectBindSemanticMap::getBindFunction(const SKeFxConstBind& constant,
                                                           int bindData[2])
{
    if (constant.semantic.empty())
        return nullptr;
    // A semantic must be declared before the effect is built; otherwise the constant goes to a
    // later bind and stays there.
    const int index = find(constant.semantic);
    if (index < 0)
        return nullptr;
    bindData[0] = index;
    return &send;
}
