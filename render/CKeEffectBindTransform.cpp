/*
 * Resolves a matrix semantic once and sends the matching transform later. getBindFunction() looks
 * the name up in kSemantics, notes in bindData[1] whether to transpose, and returns the sender for
 * that transform. The sender reads the driver's current world, view and projection, so these must
 * be set before it runs.
 */
#include "render/CKeEffectBindTransform.h"

#include "render/KeBindSupport.h"

#include <array>

using namespace irr;

namespace
{

// The values double as indices into kSenders, so a new entry needs a sender at the same position
// there and a case in compute().
enum class ETransform
{
    World,
    WorldInverse,
    View,
    ViewInverse,
    Projection,
    WorldView,
    WorldViewInverse,
    ViewProjection,
    WorldViewProjection,
};

struct SSemantic
{
    std::string_view name;
    ETransform transform;
};

// A name and its Transpose form share one transform, as the transposition is settled separately
// through bindData[1].
constexpr std::array<SSemantic, 18> kSemantics = {{
    {"World", ETransform::World},
    {"WorldTranspose", ETransform::World},
    {"WorldInverse", ETransform::WorldInverse},
    {"WorldInverseTranspose", ETransform::WorldInverse},
    {"View", ETransform::View},
    {"ViewTranspose", ETransform::View},
    {"ViewInverse", ETransform::ViewInverse},
    {"ViewInverseTranspose", ETransform::ViewInverse},
    {"Projection", ETransform::Projection},
    {"ProjectionTranspose", ETransform::Projection},
    {"WorldView", ETransform::WorldView},
    {"WorldViewTranspose", ETransform::WorldView},
    {"WorldViewInverse", ETransform::WorldViewInverse},
    {"WorldViewInverseTranspose", ETransform::WorldViewInverse},
    {"ViewProjection", ETransform::ViewProjection},
    {"ViewProjectionTranspose", ETransform::ViewProjection},
    {"WorldViewProjection", ETransform::WorldViewProjection},
    {"WorldViewProjectionTranspose", ETransform::WorldViewProjection},
}};

// Exact, case-sensitive match. Returns the index in kSemantics, or -1 for an unknown name.
int findSemantic(std::string_view semantic)
{
    for (size_t i = 0; i < kSemantics.size(); ++i)
        if (kSemantics[i].name == semantic)
            return int(i);
    return -1;
}

// Products in Irrlicht's order, as it builds its own world-view-projection.
core::matrix4 compute(ETransform which, const core::matrix4& world, const core::matrix4& view,
                      const core::matrix4& projection)
{
    switch (which)
    {
    case ETransform::World:
        return world;
    case ETransform::WorldInverse:
        return keInverseOrSelf(world);
    case ETransform::View:
        return view;
    case ETransform::ViewInverse:
        return keInverseOrSelf(view);
    case ETransform::Projection:
        return projection;
    case ETransform::WorldView:
        // The right-hand matrix is applied first: a point goes through world, then view. Swapping
        // the factors would give another transform.
        return view * world;
    case ETransform::WorldViewInverse:
        return keInverseOrSelf(view * world);
    case ETransform::ViewProjection:
        return projection * view;
    case ETransform::WorldViewProjection:
        return projection * view * world;
    }
    return world;
}

// One instance for each transform, so the choice is fixed in the function pointer and needs no
// slot in bindData.
template <ETransform Which>
void send(IKeEffectBind& bind, video::IMaterialRendererServices* services,
          const SKeFxConstBind& constant, const int* bindData)
{
    const video::IVideoDriver* driver = services->getVideoDriver();
    const core::matrix4 matrix =
        compute(Which, driver->getTransform(video::ETS_WORLD),
                driver->getTransform(video::ETS_VIEW), driver->getTransform(video::ETS_PROJECTION));
    (void)bind;
    keFxSetMatrix(services, constant, matrix, bindData[1] != 0);
}

// Must keep the order of ETransform. For example, "WorldViewInverseTranspose" is found at index 13
// of kSemantics, which holds WorldViewInverse, value 6, and so selects the seventh sender here.
constexpr std::array<KeFxBindFunction, 9> kSenders = {
    &send<ETransform::World>,
    &send<ETransform::WorldInverse>,
    &send<ETransform::View>,
    &send<ETransform::ViewInverse>,
    &send<ETransform::Projection>,
    &send<ETransform::WorldView>,
    &send<ETransform::WorldViewInverse>,
    &send<ETransform::ViewProjection>,
    &send<ETransform::WorldViewProjection>,
};

} // namespace

KeFxBindFunction CKeEffectBindTransform::getBindFunction(const SKeFxConstBind& constant,
                                                         int bindData[2])
{
    const int index = findSemantic(constant.semantic);
    if (index < 0)
        return nullptr;
    // Has to be stored before the sender runs, since send() reads this slot back. bindData[0] is
    // left untouched.
    bindData[1] = keFxTransposesMatrix(constant) ? 1 : 0;
    return kSenders[size_t(kSemantics[size_t(index)].transform)];
}
