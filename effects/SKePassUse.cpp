/*
 * Keeps a table of record pointers so that a material can name its record through a float.
 * Attaching takes a freed slot or appends one and writes its index to the material; finding turns
 * the float back into an index and checks it; detaching empties the slot for reuse. The table does
 * not own the records.
 */
#include "effects/SKePassUse.h"

#include <vector>

namespace
{

// Slot 0 stays empty so that a material's default 0 names nothing.
struct SPassUseTable
{
    std::vector<SKePassUse*> records{nullptr};
    std::vector<uint32_t> freeSlots;
};

SPassUseTable& table()
{
    static SPassUseTable instance;
    return instance;
}

constexpr uint32_t kMaxIndex = (1u << 24) - 1; // floats hold integers exactly up to 2^24

// Maps anything that is not a whole number in range to 0, so 2.5 names nothing. The negated
// comparison also catches NaN, which must not reach the integer cast.
uint32_t indexOf(float value)
{
    if (!(value >= 1.f) || value > static_cast<float>(kMaxIndex))
        return 0;
    const auto index = static_cast<uint32_t>(value);
    return static_cast<float>(index) == value ? index : 0;
}

} // namespace

bool keAttachPassUse(irr::video::SMaterial& material, SKePassUse* record)
{
    SPassUseTable& t = table();
    uint32_t index = 0;
    if (!t.freeSlots.empty())
    {
        index = t.freeSlots.back();
        t.freeSlots.pop_back();
        t.records[index] = record;
    }
    else
    {
        // The next index equals the current size, so this refuses the first index above kMaxIndex.
        if (t.records.size() > kMaxIndex)
            return false;
        index = static_cast<uint32_t>(t.records.size());
        t.records.push_back(record);
    }
    material.MaterialTypeParam2 = static_cast<float>(index);
    return true;
}

void keDetachPassUse(irr::video::SMaterial& material)
{
    SPassUseTable& t = table();
    const uint32_t index = indexOf(material.MaterialTypeParam2);
    material.MaterialTypeParam2 = 0.f;
    // A slot that is already empty must not be freed again, or two later attaches would share it.
    if (index == 0 || index >= t.records.size() || !t.records[index])
        return;
    t.records[index] = nullptr;
    t.freeSlots.push_back(index);
}

SKePassUse* keFindPassUse(float materialTypeParam2)
{
    const SPassUseTable& t = table();
    const uint32_t index = indexOf(materialTypeParam2);
    if (index == 0 || index >= t.records.size())
        return nullptr;
    SKePassUse* record = t.records[index];
    return record && record->magic == KE_PASS_USE_MAGIC ? record : nullptr;
}

SKePassUse* keFindPassUse(const irr::video::SMaterial& material)
{
    return keFindPassUse(material.MaterialTypeParam2);
}

// Holds references only, so material and record must outlive the scope. If attaching fails, the
// destructor leaves the material alone.
KePassUseScope::KePassUseScope(irr::video::SMaterial& material, SKePassUse& record)
    : material_(material), attached_(keAttachPassUse(material, &record))
{
}

KePassUseScope::~KePassUseScope()
{
    if (attached_)
        keDetachPassUse(material_);
}
