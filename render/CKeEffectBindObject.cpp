/*
 * Gathers scene objects by number and packs one property of each into a float array for upload.
 * getBindFunction parses the semantic into a first object and a count in bindData; the matching
 * instance of send() then collects the nodes through objects(), fills the shared buffer and sends
 * it in one call. Both the node list and the buffer are members reused by later uploads, so their
 * contents hold only until the next one.
 */
#include "render/CKeEffectBindObject.h"

#include "core/KeLog.h"
#include "render/KeBindSupport.h"

#include <array>

using namespace irr;

namespace
{

enum class EValue
{
    Position,
    Rotation,
    Scale,
    Transform,
    InverseTransform,
};

struct SName
{
    std::string_view single; // + N
    std::string_view array;  // + "[a-b]" or "[n]"
    EValue value;
    KeFxBindFunction function;
};

// Floats one object takes in the upload: a register per vector when set by
// register (HLSL arrays start each element on a register), packed by name.
int strideOf(EValue value, bool byRegister)
{
    // Scale is the one value whose size depends on the path: three objects take 9 floats packed,
    // but 12 by register. Position and rotation take four floats either way.
    switch (value)
    {
    case EValue::Scale:
        return byRegister ? 4 : 3;
    case EValue::Transform:
    case EValue::InverseTransform:
        return 16;
    default:
        return 4;
    }
}

template <EValue Value>
void send(IKeEffectBind& bind, video::IMaterialRendererServices* services,
          const SKeFxConstBind& constant, const int* bindData)
{
    auto& self = static_cast<CKeEffectBindObject&>(bind);
    const std::vector<scene::ISceneNode*>* objects = self.objects(bindData[0], bindData[1]);
    // An incomplete range uploads nothing, rather than a shorter array.
    if (!objects)
        return;
    // Matrices follow the register rule; these semantics never end in
    // "Transpose".
    const bool byRegister = constant.registerIndex >= 0;
    const int stride = strideOf(Value, byRegister);
    std::vector<float>& out = self.buffer();
    // Zeroing matters because the vector code below writes three floats only; the fourth of a
    // rotation or of a scale set by register stays 0.
    out.assign(objects->size() * size_t(stride), 0.0f);
    float* at = out.data();
    for (scene::ISceneNode* node : *objects)
    {
        core::vector3df v;
        switch (Value)
        {
        case EValue::Position:
            v = node->getAbsolutePosition();
            // Positions carry w = 1. Scale must not write this element, since in packed form it is
            // the X of the next object.
            at[3] = 1.0f;
            break;
        case EValue::Rotation:
            v = node->getRotation();
            break;
        case EValue::Scale:
            v = node->getScale();
            break;
        case EValue::Transform:
        case EValue::InverseTransform:
        {
            core::matrix4 m = node->getAbsoluteTransformation();
            if (Value == EValue::InverseTransform)
                m = keInverseOrSelf(m);
            // By register, each run of four floats fills one register, so the matrix is turned
            // first: the translation moves from elements 12 to 14 to elements 3, 7 and 11.
            if (byRegister)
                m = m.getTransposed();
            std::copy(m.pointer(), m.pointer() + 16, at);
            at += stride;
            // Goes on to the next object, since the vector writes after the switch would overwrite
            // the start of the matrix.
            continue;
        }
        }
        at[0] = v.X;
        at[1] = v.Y;
        at[2] = v.Z;
        at += stride;
    }
    keFxSetFloatArray(services, constant, out.data(), int(out.size()));
}

constexpr std::array<SName, 5> kNames = {{
    {"ObjectPos", "ObjectsPos", EValue::Position, &send<EValue::Position>},
    {"ObjectRot", "ObjectsRot", EValue::Rotation, &send<EValue::Rotation>},
    {"ObjectScale", "ObjectsScale", EValue::Scale, &send<EValue::Scale>},
    {"ObjectTrans", "ObjectsTrans", EValue::Transform, &send<EValue::Transform>},
    {"ObjectInvTrans", "ObjectsInvTrans", EValue::InverseTransform,
     &send<EValue::InverseTransform>},
}};

// "[a-b]" gives a and b - a + 1, "[n]" 0 and n.
bool parseRange(std::string_view text, int& first, int& count)
{
    // The shortest valid text is a bracketed single digit such as "[4]"; "[]" is refused.
    if (text.size() < 3 || text.front() != '[' || text.back() != ']')
        return false;
    const std::string_view inside = text.substr(1, text.size() - 2);
    const size_t dash = inside.find('-');
    if (dash == std::string_view::npos)
    {
        const auto n = keSemanticIndex(inside, "");
        // "[6]" means objects 0 to 5, so "[0]" would name none and is refused.
        if (!n || *n < 1)
            return false;
        first = 0;
        count = *n;
        return true;
    }
    const auto a = keSemanticIndex(inside.substr(0, dash), "");
    const auto b = keSemanticIndex(inside.substr(dash + 1), "");
    if (!a || !b || *b < *a)
        return false;
    first = *a;
    // Both ends are included: "[2-5]" gives first 2 and count 4, and "[3-3]" gives a single
    // object.
    count = *b - *a + 1;
    return true;
}

} // namespace

CKeEffectBindObject::CKeEffectBindObject(std::shared_ptr<const SKeBindSources> sources)
    : sources_(std::move(sources))
{
}

KeFxBindFunction CKeEffectBindObject::getBindFunction(const SKeFxConstBind& constant,
                                                      int bindData[2])
{
    const std::string_view semantic = constant.semantic;
    for (const SName& name : kNames)
    {
        if (const auto index = keSemanticIndex(semantic, name.single))
        {
            bindData[0] = *index;
            bindData[1] = 1;
            return name.function;
        }
        if (semantic.substr(0, name.array.size()) != name.array)
            continue;
        int first = 0;
        int count = 0;
        if (!parseRange(semantic.substr(name.array.size()), first, count))
            continue;
        if (count > kMaxObjects)
        {
            keLog(KE_LOG_WARN, "CKeEffectBindObject: Too much objects = %d > %d ", count,
                  kMaxObjects);
            // The range is cut at its end: "[0-299]" asks for 300 objects and is served as 0 to
            // 199.
            count = kMaxObjects;
        }
        bindData[0] = first;
        bindData[1] = count;
        return name.function;
    }
    return nullptr;
}

const std::vector<scene::ISceneNode*>* CKeEffectBindObject::objects(int first, int count)
{
    objects_.clear();
    scene::ISceneManager* scene = sources_->device ? sources_->device->getSceneManager() : nullptr;
    if (scene)
    {
        int index = 0;
        for (scene::ISceneNode* child : scene->getRootSceneNode()->getChildren())
        {
            // Other children are skipped without using up a number, so adding or removing an
            // object node shifts the numbers of those after it.
            if (!keIsObjectNode(child))
                continue;
            if (index >= first && index < first + count)
                objects_.push_back(child);
            ++index;
        }
    }
    if (int(objects_.size()) < count)
    {
        // The number logged is the first missing one. For first 2 and count 4 in a scene of five
        // objects, 2, 3 and 4 are found and 5 is reported.
        keLogError("CKeEffectBindObject : Object index %d not found ",
                   first + int(objects_.size()));
        return nullptr;
    }
    return &objects_;
}
