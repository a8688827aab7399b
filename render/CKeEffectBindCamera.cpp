/*
 * Supplies shader constants that describe the camera. getBindFunction() picks one of the free
 * functions here by the constant's semantic; that function is handed the bind object, works out
 * the value and sends it. Position, determinant and frustum corners come from the matrices the
 * driver holds at that moment, while near, far, field of view and the corner rays come from the
 * scene manager's active camera, so the two groups can disagree when the driver has another view
 * set. Only the frustum corners are cached between calls, inside the bind object.
 */
#include "render/CKeEffectBindCamera.h"

#include "render/KeBindSupport.h"

#include <cmath>
#include <string>

using namespace irr;

namespace
{

using Bind = CKeEffectBindCamera;

const core::matrix4& viewOf(video::IMaterialRendererServices* services)
{
    return services->getVideoDriver()->getTransform(video::ETS_VIEW);
}

// Three-float points, one per register when set by register (an HLSL float3
// array takes a register per element), packed when set by name.
void sendPoints(video::IMaterialRendererServices* services, const SKeFxConstBind& constant,
                const std::array<core::vector3df, 4>& points)
{
    // Point 1 lands in values[4] to values[6] when set by register, with values[7] left at zero as
    // padding, and in values[3] to values[5] when set by name. The call below sends 16 floats in
    // the first case and 12 in the second.
    const bool byRegister = constant.registerIndex >= 0;
    const size_t stride = byRegister ? 4 : 3;
    float values[16] = {};
    for (size_t i = 0; i < points.size(); ++i)
    {
        values[i * stride] = points[i].X;
        values[i * stride + 1] = points[i].Y;
        values[i * stride + 2] = points[i].Z;
    }
    keFxSetFloatArray(services, constant, values, int(points.size() * stride));
}

// Ray ends (or starts) through the viewport corners left-top, right-top,
// left-bottom, right-bottom.
std::array<core::line3df, 4> cornerRays(scene::ISceneManager* scene,
                                        scene::ICameraSceneNode* camera,
                                        video::IVideoDriver* driver)
{
    const core::rect<s32> port = driver->getViewPort();
    // This order matches the far corners in farCorners(): left before right, top before bottom.
    const core::position2di corners[4] = {
        {port.UpperLeftCorner.X, port.UpperLeftCorner.Y},
        {port.LowerRightCorner.X, port.UpperLeftCorner.Y},
        {port.UpperLeftCorner.X, port.LowerRightCorner.Y},
        {port.LowerRightCorner.X, port.LowerRightCorner.Y},
    };
    std::array<core::line3df, 4> rays;
    scene::ISceneCollisionManager* collision = scene->getSceneCollisionManager();
    for (size_t i = 0; i < rays.size(); ++i)
        rays[i] = collision->getRayFromScreenCoordinates(corners[i], camera);
    return rays;
}

void sendViewPosition(IKeEffectBind&, video::IMaterialRendererServices* services,
                      const SKeFxConstBind& constant, const int*)
{
    // The view matrix takes world space to camera space, so the translation of its inverse is the
    // eye point in world space.
    const core::vector3df position = keInverseOrSelf(viewOf(services)).getTranslation();
    const float values[16] = {position.X, position.Y, position.Z, 1.0f};
    keFxSetFloats(services, constant, values, 4);
}

void sendViewDeterminant(IKeEffectBind&, video::IMaterialRendererServices* services,
                         const SKeFxConstBind& constant, const int*)
{
    // A view made of rotation and translation has determinant 1; one that also mirrors has -1, so
    // the sign tells a shader whether the winding is flipped.
    const float values[16] = {keDeterminant(viewOf(services)), 0, 0, 0};
    keFxSetFloats(services, constant, values, 1);
}

template <bool World>
void sendFarCorners(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                    const SKeFxConstBind& constant, const int*)
{
    video::IVideoDriver* driver = services->getVideoDriver();
    // The cast needs bind to be the camera bind itself, as do the other casts in these functions.
    // The corners returned are the object's cache and hold until the next farCorners() call with
    // other matrices.
    const Bind::SFrustumCorners& corners = static_cast<Bind&>(bind).farCorners(
        driver->getTransform(video::ETS_VIEW), driver->getTransform(video::ETS_PROJECTION));
    sendPoints(services, constant, World ? corners.world : corners.view);
}

} // namespace

// The pointer must not be null, because sources() dereferences it unchecked; the device inside may
// be null, which the functions that use it test for.
CKeEffectBindCamera::CKeEffectBindCamera(std::shared_ptr<const SKeBindSources> sources)
    : sources_(std::move(sources))
{
}

const CKeEffectBindCamera::SFrustumCorners&
CKeEffectBindCamera::farCorners(const core::matrix4& view, const core::matrix4& projection)
{
    // The flag is needed because Irrlicht matrices start out as identity: a first call with two
    // identity matrices would otherwise match and return corners never worked out.
    if (cornersValid_ && view == cornersView_ && projection == cornersProjection_)
        return corners_;
    // Irrlicht applies the right-hand factor first, so this product goes from world to clip space
    // and the planes taken from it, with their corners, are in world space.
    const scene::SViewFrustum frustum(projection * view);
    corners_.world = {frustum.getFarLeftUp(), frustum.getFarRightUp(), frustum.getFarLeftDown(),
                      frustum.getFarRightDown()};
    // The view-space corners are the world ones taken through the view matrix, so both arrays keep
    // the same order.
    for (size_t i = 0; i < corners_.world.size(); ++i)
        view.transformVect(corners_.view[i], corners_.world[i]);
    // Copies for the next comparison; the arguments may refer to the driver's own matrices, which
    // change with each setTransform().
    cornersView_ = view;
    cornersProjection_ = projection;
    cornersValid_ = true;
    return corners_;
}

namespace
{

// Used as a template argument, so each value gets a function of its own whose address
// getBindFunction() can return.
enum class ECameraValue
{
    Near,
    Far,
    Fov,
    FocalLength,
};

template <ECameraValue Which>
void sendCameraValue(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                     const SKeFxConstBind& constant, const int*)
{
    auto& self = static_cast<Bind&>(bind);
    const SKeBindSources& sources = self.sources();
    scene::ICameraSceneNode* camera =
        sources.device ? sources.device->getSceneManager()->getActiveCamera() : nullptr;
    // Without a device or an active camera nothing is sent, not even a zero.
    if (!camera)
        return;
    float values[16] = {0, 0, 0, 0};
    switch (Which)
    {
    case ECameraValue::Near:
        values[0] = camera->getNearValue();
        break;
    case ECameraValue::Far:
        values[0] = camera->getFarValue();
        break;
    case ECameraValue::Fov:
        values[0] = camera->getFOV();
        break;
    case ECameraValue::FocalLength:
        // Grows as the field of view narrows: at 90 degrees the tangent of the half angle is 1 and
        // the result 0.0075; at about 53.13 degrees it is 0.5 and the result 0.015.
        values[0] = 0.0075f / std::tan(camera->getFOV() * 0.5f);
        break;
    }
    keFxSetFloats(services, constant, values, 1);
}

// Gives one end of each corner ray: the start when Starts is true, the far end otherwise. When
// there is no active camera, ok turns false and the points are all zero, so callers must test ok
// before sending them.
template <bool Starts>
std::array<core::vector3df, 4> rayPoints(IKeEffectBind& bind,
                                         video::IMaterialRendererServices* services, bool& ok)
{
    const SKeBindSources& sources = static_cast<Bind&>(bind).sources();
    std::array<core::vector3df, 4> points;
    scene::ISceneManager* scene = sources.device ? sources.device->getSceneManager() : nullptr;
    scene::ICameraSceneNode* camera = scene ? scene->getActiveCamera() : nullptr;
    ok = camera != nullptr;
    if (!ok)
        return points;
    const auto rays = cornerRays(scene, camera, services->getVideoDriver());
    for (size_t i = 0; i < rays.size(); ++i)
        points[i] = Starts ? rays[i].start : rays[i].end;
    return points;
}

void sendLineEnds(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                  const SKeFxConstBind& constant, const int*)
{
    bool ok = false;
    const auto ends = rayPoints<false>(bind, services, ok);
    if (ok)
        sendPoints(services, constant, ends);
}

// The shader's struct members are set one by one, by name.
void sendLineStartsEnds(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                        const SKeFxConstBind& constant, const int*)
{
    bool ok = false;
    const auto starts = rayPoints<true>(bind, services, ok);
    const auto ends = rayPoints<false>(bind, services, ok);
    // Both calls look up the same active camera, so the second ok speaks for the first as well.
    if (!ok)
        return;
    for (size_t i = 0; i < starts.size(); ++i)
    {
        // The index becomes part of the member name: corner 2 goes to LineStartsEnds.LineStarts2
        // and LineStartsEnds.LineEnds2. The constant's register plays no part here, only its
        // stage.
        const std::string n = std::to_string(i);
        const float start[3] = {starts[i].X, starts[i].Y, starts[i].Z};
        const float end[3] = {ends[i].X, ends[i].Y, ends[i].Z};
        keFxSetFloatsByName(services, constant.stage, ("LineStartsEnds.LineStarts" + n).c_str(),
                            start, 3);
        keFxSetFloatsByName(services, constant.stage, ("LineStartsEnds.LineEnds" + n).c_str(), end,
                            3);
    }
}

} // namespace

// Semantics are compared exactly, including case. Null means that this bind does not know the
// semantic; the bind data is left untouched. A new value needs its function above and a line here.
KeFxBindFunction CKeEffectBindCamera::getBindFunction(const SKeFxConstBind& constant, int*)
{
    const std::string& s = constant.semantic;
    if (s == "ViewPosition")
        return &sendViewPosition;
    if (s == "ViewDeterminant")
        return &sendViewDeterminant;
    if (s == "FrustumFarCorners")
        return &sendFarCorners<false>;
    if (s == "FrustumFarCornersWorld")
        return &sendFarCorners<true>;
    if (s == "ZNearValue")
        return &sendCameraValue<ECameraValue::Near>;
    if (s == "ZFarValue")
        return &sendCameraValue<ECameraValue::Far>;
    if (s == "Fov")
        return &sendCameraValue<ECameraValue::Fov>;
    if (s == "FocalLength")
        return &sendCameraValue<ECameraValue::FocalLength>;
    if (s == "LineStartsEnds")
        return &sendLineStartsEnds;
    if (s == "LineEnds")
        return &sendLineEnds;
    return nullptr;
}

// A singular matrix gives 0, up to rounding. Transposing does not change a determinant, so it
// makes no difference whether the 16 elements are read as rows or as columns.
float keDeterminant(const core::matrix4& m)
{
    // Laplace expansion by 2 × 2 minors of the first two and last two rows.
    const float s0 = m[0] * m[5] - m[4] * m[1];
    const float s1 = m[0] * m[6] - m[4] * m[2];
    const float s2 = m[0] * m[7] - m[4] * m[3];
    const float s3 = m[1] * m[6] - m[5] * m[2];
    const float s4 = m[1] * m[7] - m[5] * m[3];
    const float s5 = m[2] * m[7] - m[6] * m[3];
    const float c5 = m[10] * m[15] - m[14] * m[11];
    const float c4 = m[9] * m[15] - m[13] * m[11];
    const float c3 = m[9] * m[14] - m[13] * m[10];
    const float c2 = m[8] * m[15] - m[12] * m[11];
    const float c1 = m[8] * m[14] - m[12] * m[10];
    const float c0 = m[8] * m[13] - m[12] * m[9];
    // Each s minor is paired with the c minor of the other two columns: s1 uses columns 0 and 2,
    // c4 columns 1 and 3. For the identity only s0 and c5 are non-zero, both 1, which gives 1;
    // with m[0] at -1, s0 and the result become -1.
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}
