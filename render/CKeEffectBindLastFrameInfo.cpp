/*
 * Supplies shader constants from the last-frame record: camera matrices, frame rate, frame count
 * and cut flag. getBindFunction looks the semantic up in a table and packs the chosen value and a
 * transpose flag into two ints. send later unpacks them and computes the result from the record
 * and the driver's current transforms. No result is cached, so products and inverses are worked
 * out again on each call.
 */
#include "render/CKeEffectBindLastFrameInfo.h"

#include "render/IKeLastFrameInfo.h"
#include "render/KeBindSupport.h"

#include <array>

using namespace irr;

namespace
{

// Order matters: getBindFunction treats everything below Fps as a matrix, so a new matrix belongs
// before Fps and a new scalar after it.
enum class EValue
{
    PrevView,
    PrevViewInverse,
    PrevProjection,
    PrevViewProjection,
    ViewInversePrevViewProjection,
    Fps,
    RenderCount,
    CameraTransition,
};

struct SSemantic
{
    std::string_view name;
    EValue value;
};

// Both names of a pair lead to the same value; the Transpose suffix is not recorded here, as the
// flag comes from keFxTransposesMatrix. The size is spelled out, so a fourteenth row does not
// compile until it is raised.
constexpr std::array<SSemantic, 13> kSemantics = {{
    {"PrevView", EValue::PrevView},
    {"PrevViewTranspose", EValue::PrevView},
    {"PrevViewInverse", EValue::PrevViewInverse},
    {"PrevViewInverseTranspose", EValue::PrevViewInverse},
    {"PrevProjection", EValue::PrevProjection},
    {"PrevProjectionTranspose", EValue::PrevProjection},
    {"PrevViewProjection", EValue::PrevViewProjection},
    {"PrevViewProjectionTranspose", EValue::PrevViewProjection},
    {"ViewInversePrevViewProjection", EValue::ViewInversePrevViewProjection},
    {"ViewInversePrevViewProjectionTranspose", EValue::ViewInversePrevViewProjection},
    {"Fps", EValue::Fps},
    {"RenderCount", EValue::RenderCount},
    {"CameraTransition", EValue::CameraTransition},
}};

// Without a last-frame record the previous camera is the current one and
// the frame counts as a cut.
void send(IKeEffectBind& bind, video::IMaterialRendererServices* services,
          const SKeFxConstBind& constant, const int* bindData)
{
    const auto& self = static_cast<CKeEffectBindLastFrameInfo&>(bind);
    const IKeLastFrameInfo* last = keBindLastFrameInfo(self.sources());
    const video::IVideoDriver* driver = services->getVideoDriver();
    const core::matrix4& view = driver->getTransform(video::ETS_VIEW);
    const core::matrix4& prevView = last ? last->getPrevView() : view;
    const core::matrix4& prevProjection =
        last ? last->getPrevProjection() : driver->getTransform(video::ETS_PROJECTION);
    const bool transpose = bindData[1] != 0;
    float one[16] = {0, 0, 0, 0};
    switch (EValue(bindData[0]))
    {
    case EValue::PrevView:
        return keFxSetMatrix(services, constant, prevView, transpose);
    case EValue::PrevViewInverse:
        return keFxSetMatrix(services, constant, keInverseOrSelf(prevView), transpose);
    case EValue::PrevProjection:
        return keFxSetMatrix(services, constant, prevProjection, transpose);
    case EValue::PrevViewProjection:
        return keFxSetMatrix(services, constant, prevProjection * prevView, transpose);
    // Read from right to left, the product undoes the current view, then applies the previous view
    // and projection, taking a current view-space position to the previous clip space.
    case EValue::ViewInversePrevViewProjection:
        return keFxSetMatrix(services, constant, prevProjection * prevView * keInverseOrSelf(view),
                             transpose);
    case EValue::Fps:
        one[0] = last ? last->getFps() : 0.0f;
        break;
    case EValue::RenderCount:
        one[0] = last ? float(last->getFrameCount()) : 0.0f;
        break;
    case EValue::CameraTransition:
        // The condition groups as (!last || last->isCut()), so a missing record gives 1 without
        // being dereferenced.
        one[0] = !last || last->isCut() ? 1.0f : 0.0f;
        break;
    }
    keFxSetFloats(services, constant, one, 1);
}

} // namespace

CKeEffectBindLastFrameInfo::CKeEffectBindLastFrameInfo(
    std::shared_ptr<const SKeBindSources> sources)
    : sources_(std::move(sources))
{
}

KeFxBindFunction CKeEffectBindLastFrameInfo::getBindFunction(const SKeFxConstBind& constant,
                                                             int bindData[2])
{
    for (const SSemantic& s : kSemantics)
        if (s.name == constant.semantic)
        {
            bindData[0] = int(s.value);
            // Scalars get flag 0 whatever the constant says. PrevProjection is 2, below Fps at 5,
            // so it stores 2 and the constant's own flag; RenderCount stores 6 and 0.
            bindData[1] = s.value < EValue::Fps && keFxTransposesMatrix(constant) ? 1 : 0;
            return &send;
        }
    return nullptr;
}
