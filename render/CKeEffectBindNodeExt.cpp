/*
 * Feeds a shader the cube map data of the drawn node's extension and the matrices of the previous
 * frame. onSetMaterial resolves the node and its extension and fails if either is missing; the
 * send functions use both without a check, so they depend on its success. For matrices
 * getBindFunction also settles the transpose choice and passes it to the upload in bindData[1].
 * Where the last frame has nothing recorded, current values stand in for the previous ones.
 */
#include "render/CKeEffectBindNodeExt.h"

#include "core/KeLog.h"
#include "effects/SKePassUse.h"
#include "render/CKeCubeMap.h"
#include "render/IKeLastFrameInfo.h"
#include "render/IKeSceneNodeExt.h"

using namespace irr;

namespace
{

using Bind = CKeEffectBindNodeExt;

void sendVector(video::IMaterialRendererServices* services, const SKeFxConstBind& constant,
                const core::vector3df& v)
{
    const float values[16] = {v.X, v.Y, v.Z, 0.0f};
    keFxSetFloats(services, constant, values, 3);
}

// Where the node's first or second cube map was rendered from; the origin
// when the node has none.
template <bool Second>
void sendCubeMapPosition(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                         const SKeFxConstBind& constant, const int*)
{
    const IKeSceneNodeExt* ext = static_cast<Bind&>(bind).ext();
    // The position is found from the texture itself, so it belongs to whichever map the node
    // refers to at this moment.
    const auto position =
        CKeCubeMap::positionOfTexture(Second ? ext->getCubeMap2() : ext->getCubeMap());
    sendVector(services, constant, position.value_or(core::vector3df()));
}

void sendInfluenceLerp(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                       const SKeFxConstBind& constant, const int*)
{
    const float values[16] = {static_cast<Bind&>(bind).ext()->getCubeMapBlend(), 0, 0, 0};
    keFxSetFloats(services, constant, values, 1);
}

template <bool Position>
void sendBox(IKeEffectBind& bind, video::IMaterialRendererServices* services,
             const SKeFxConstBind& constant, const int*)
{
    core::vector3df position;
    core::vector3df scale;
    // The extension fills position and scale together; the template argument picks which of the
    // two is sent.
    static_cast<Bind&>(bind).ext()->getCubeMapBox(position, scale);
    sendVector(services, constant, Position ? position : scale);
}

void sendPrevWorld(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                   const SKeFxConstBind& constant, const int* bindData)
{
    keFxSetMatrix(services, constant, static_cast<Bind&>(bind).prevWorld(), bindData[1] != 0);
}

void sendPrevWorldViewProjection(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                                 const SKeFxConstBind& constant, const int* bindData)
{
    const video::IVideoDriver* driver = services->getVideoDriver();
    // The driver's current view and projection are handed over only as fallbacks for when there is
    // no last-frame information.
    const core::matrix4 matrix = static_cast<Bind&>(bind).prevWorldViewProjection(
        driver->getTransform(video::ETS_VIEW), driver->getTransform(video::ETS_PROJECTION));
    keFxSetMatrix(services, constant, matrix, bindData[1] != 0);
}

} // namespace

CKeEffectBindNodeExt::CKeEffectBindNodeExt(std::shared_ptr<const SKeBindSources> sources)
    : sources_(std::move(sources))
{
}

bool CKeEffectBindNodeExt::onSetMaterial(const video::SMaterial&, const SKePassUse& passUse, int)
{
    node_ = passUse.node;
    // Cleared before the checks, so a failed call leaves a null extension rather than that of the
    // node drawn before.
    ext_ = nullptr;
    if (!node_)
    {
        keLogError("CKeEffectBindNodeExt::onSetMaterial : Missing matExt->Node");
        return false;
    }
    ext_ = keFindNodeExt(node_);
    if (!ext_)
    {
        keLogError("CKeEffectBindNodeExt::onSetMaterial : Missing IKeSceneNodeExt");
        return false;
    }
    return true;
}

KeFxBindFunction CKeEffectBindNodeExt::getBindFunction(const SKeFxConstBind& constant,
                                                       int bindData[2])
{
    const std::string& s = constant.semantic;
    if (s == "CubeMapPosition")
        return &sendCubeMapPosition<false>;
    if (s == "CubeMap2Position")
        return &sendCubeMapPosition<true>;
    if (s == "CubeMapInfluenceLerp")
        return &sendInfluenceLerp;
    if (s == "CubeMapAABBPosition")
        return &sendBox<true>;
    if (s == "CubeMapAABBScale")
        return &sendBox<false>;
    // The flag is set before the matrix names are compared because both matrix senders read it.
    // The plain and the "Transpose" spelling share one function and differ only through this flag.
    bindData[1] = keFxTransposesMatrix(constant) ? 1 : 0;
    if (s == "PrevWorld" || s == "PrevWorldTranspose")
        return &sendPrevWorld;
    if (s == "PrevWorldViewProjection" || s == "PrevWorldViewProjectionTranspose")
        return &sendPrevWorldViewProjection;
    // An unserved semantic leaves the flag at 0, not at a value computed for a matrix.
    bindData[1] = 0;
    return nullptr;
}

core::matrix4 CKeEffectBindNodeExt::prevWorld() const
{
    const IKeLastFrameInfo* last = keBindLastFrameInfo(*sources_);
    // Two cases end in the current transformation: no last-frame information at all, and a node
    // the last frame has no entry for, such as one just added.
    const core::matrix4* previous = last ? last->getPrevWorld(node_) : nullptr;
    return previous ? *previous : node_->getAbsoluteTransformation();
}

core::matrix4
CKeEffectBindNodeExt::prevWorldViewProjection(const core::matrix4& currentView,
                                              const core::matrix4& currentProjection) const
{
    const IKeLastFrameInfo* last = keBindLastFrameInfo(*sources_);
    // View and projection fall back separately from the world matrix. A node without a recorded
    // matrix is still combined with the previous camera, so its velocity shows camera motion only.
    const core::matrix4& view = last ? last->getPrevView() : currentView;
    const core::matrix4& projection = last ? last->getPrevProjection() : currentProjection;
    // Irrlicht's product applies the right-hand matrix first: world, then view, then projection.
    // Changing the order changes the result.
    return projection * view * prevWorld();
}
