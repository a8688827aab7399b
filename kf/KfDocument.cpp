/*
 * Answers lookups on a finished document without changing it. Each function tests for a null entry
 * and the wrong kind before touching any field, so a failed kfFind can be passed straight into the
 * next call. Numeric reads go through wordAt, which works on raw 32-bit words and leaves their
 * meaning to the caller.
 */
#include "kf/KfDocument.h"

#include <bit>
#include <cstring>

namespace
{

bool numeric(KfValueType type)
{
    return type == KF_I4 || type == KF_U4 || type == KF_FP;
}

uint32_t wordAt(const void* data, uint32_t words, uint32_t index)
{
    if (!data || index >= words)
        return 0;
    return static_cast<const uint32_t*>(data)[index];
}

} // namespace

const char* kfValueTypeName(KfValueType type)
{
    switch (type)
    {
    case KF_I4:
        return "I4";
    case KF_U4:
        return "U4";
    case KF_FP:
        return "FP";
    case KF_STR:
        return "STR";
    case KF_FP_C:
        return "FP_C";
    }
    return "?";
}

void kfFree(KfDocumentPtr document)
{
    document.reset();
}

const KfNode* kfFind(const KfNode* node, const char* name)
{
    if (!node || node->kind != KF_NODE || !name)
        return nullptr;
    // A linear, case-sensitive scan, so keep the result rather than repeating the lookup in a hot
    // loop.
    for (uint32_t i = 0; i < node->count; ++i)
        if (std::strcmp(node->children[i]->name, name) == 0)
            return node->children[i];
    return nullptr;
}

uint32_t kfChildCount(const KfNode* node)
{
    return node && node->kind == KF_NODE ? node->count : 0;
}

const KfNode* kfChild(const KfNode* node, uint32_t index)
{
    // The count is 0 for a null or non-Node entry, so node is dereferenced only after it has
    // passed that check.
    return index < kfChildCount(node) ? node->children[index] : nullptr;
}

uint32_t kfElementCount(const KfNode* node)
{
    return node && node->kind == KF_ARRAY ? node->count : 0;
}

const KfElement* kfElement(const KfNode* node, uint32_t index)
{
    return index < kfElementCount(node) ? &node->elements[index] : nullptr;
}

uint32_t kfUint(const KfNode* node)
{
    if (!node || node->kind != KF_VALUE || !numeric(node->type))
        return 0;
    return wordAt(node->data, node->words, 0);
}

int32_t kfInt(const KfNode* node)
{
    // The bits are kept, not converted: an FP Value of 1.0 comes back as 0x3F800000, which is
    // 1065353216.
    return static_cast<int32_t>(kfUint(node));
}

float kfFloat(const KfNode* node)
{
    return kfFloatItem(node, 0);
}

const char* kfString(const KfNode* node)
{
    if (!node || node->kind != KF_VALUE || node->type != KF_STR)
        return nullptr;
    return static_cast<const char*>(node->data);
}

const void* kfData(const KfNode* node)
{
    // Works for any value type, so for FP_C this is the packed track block, not a list of floats.
    return node && node->kind == KF_VALUE ? node->data : nullptr;
}

uint32_t kfCount(const KfNode* node)
{
    return node && node->kind == KF_VALUE ? node->count : 0;
}

float kfFloatItem(const KfNode* node, uint32_t index, float fallback)
{
    // The range is tested here as well as in wordAt, since wordAt would answer 0 where the caller
    // asked for fallback.
    if (!node || node->kind != KF_VALUE || !numeric(node->type) || index >= node->words)
        return fallback;
    // An I4 holding 1 is not turned into 1.0; its bits read as a tiny float near 1.4e-45. Use
    // kfInt or kfUint for integer types.
    return std::bit_cast<float>(wordAt(node->data, node->words, index));
}

float kfFloatItem(const KfElement* element, KfValueType type, uint32_t index, float fallback)
{
    if (!element || !numeric(type) || index >= element->words)
        return fallback;
    return std::bit_cast<float>(wordAt(element->data, element->words, index));
}
