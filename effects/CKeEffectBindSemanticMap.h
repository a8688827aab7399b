// Semantics a caller defines by name with values it sets itself (the post
// chain's and tools' own inputs). Registered maps are asked before every
// engine bind.
#pragma once

#include "effects/IKeEffectBind.h"

#include <string>
#include <vector>

class CKeEffectBindSemanticMap final : public IKeEffectBind
{
public:
    bool onSetMaterial(const irr::video::SMaterial&, const SKePassUse&, int) override
    {
        return true;
    }
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;

    // Declares a semantic of a value kind; false for a kind the map cannot
    // serve (only float to float4x4) or a name already declared.
    bool addSemantic(const std::string& name, EKeFxType type);
    // Copies up to 64 bytes of value; false for an undeclared name.
    bool setSemanticValue(const std::string& name, const void* data, size_t size);

    // The stored value of a declared semantic, or null.
    const SKeFxValueSlot* value(const std::string& name) const;

private:
    struct SEntry
    {
        std::string name;
        EKeFxType type = EKeFxType::Unknown;
        int components = 1;
        SKeFxValueSlot value;
    };

    static void send(IKeEffectBind& bind, irr::video::IMaterialRendererServices* services,
                     const SKeFxConstBind& constant, const int* bindData);
    int find(const std::string& name) const;

    std::vector<SEntry> entries_;
};
