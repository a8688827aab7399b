/*
 * Carries camera commands to whatever camera is active at the time of the call; the camera is
 * looked up afresh each time and not kept. Position and rotation go through the camera's ride
 * animator when it has one and straight to the node otherwise. Depth of field and stereo are
 * written to the application's render settings. The collision commands share one meta selector in
 * the scene context: objects add their triangles to it and the camera's collision response tests
 * against it. A command whose device, camera or settings are absent returns without effect.
 */
#include "scene/KeCamera.h"

#include "core/KeLog.h"
#include "render/IKeSceneNodeAnimatorCamera.h"
#include "render/KeRendering.h"
#include "render/SKeRenderSettings.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneContext.h"

#include <cmath>
#include <numbers>

using namespace irr;

namespace
{

constexpr f32 kDefaultNear = 0.1f;
constexpr f32 kDefaultFar = 1000.0f;
constexpr f32 kCollisionSliding = 0.0005f;
constexpr s32 kOffScreen = -10000;

scene::ISceneManager* sceneManager()
{
    IrrlichtDevice* device = keSceneContext().device;
    return device ? device->getSceneManager() : nullptr;
}

scene::ICameraSceneNode* activeCamera()
{
    scene::ISceneManager* manager = sceneManager();
    return manager ? manager->getActiveCamera() : nullptr;
}

IKeSceneNodeAnimatorCamera* rideAnimator()
{
    return keFindCameraAnimator(activeCamera());
}

bool isRiding(const IKeSceneNodeAnimatorCamera& animator)
{
    return animator.getMode() == EKeCameraMode::RideCursor ||
           animator.getMode() == EKeCameraMode::RideDrag;
}

// Outside a ride the animator places the camera now, so what reads the
// camera before the next frame (screen positions, the scene's own checks)
// sees where it was put.
void placeNow(scene::ICameraSceneNode& camera, IKeSceneNodeAnimatorCamera& animator)
{
    if (!isRiding(animator))
        animator.animateNode(&camera, 0);
}

scene::ISceneNodeAnimator* collisionResponse(scene::ICameraSceneNode& camera)
{
    for (scene::ISceneNodeAnimator* animator : camera.getAnimators())
        if (animator && animator->getType() == scene::ESNAT_COLLISION_RESPONSE)
            return animator;
    return nullptr;
}

// Searches the list again after each removal, because removing an animator changes the list that
// collisionResponse walks.
void removeCollisionResponses(scene::ICameraSceneNode& camera)
{
    while (scene::ISceneNodeAnimator* response = collisionResponse(camera))
        camera.removeAnimator(response);
}

} // namespace

void keSetCameraMode(int kind)
{
    if (IKeSceneNodeAnimatorCamera* animator = rideAnimator())
        animator->setMode(kind == 1   ? EKeCameraMode::RideCursor
                          : kind == 2 ? EKeCameraMode::RideDrag
                                      : EKeCameraMode::Placed);
}

// Without a ride animator the speed is dropped, not remembered for a later one.
void keSetCameraMoveSpeed(float speed)
{
    if (IKeSceneNodeAnimatorCamera* animator = rideAnimator())
        animator->setMoveSpeed(speed);
}

void keSetCameraJumpSpeed(float speed)
{
    if (IKeSceneNodeAnimatorCamera* animator = rideAnimator())
        animator->setJumpSpeed(speed);
}

void kePositionCamera(float x, float y, float z)
{
    scene::ICameraSceneNode* camera = activeCamera();
    if (!camera)
        return;
    const core::vector3df position(x, y, z);
    if (IKeSceneNodeAnimatorCamera* animator = keFindCameraAnimator(camera))
    {
        // The animator holds the position, and placeNow applies it at once unless a ride is on.
        animator->setPosition(position);
        placeNow(*camera, *animator);
        return;
    }
    camera->setPosition(position);
    // Irrlicht otherwise refreshes the absolute position during the next scene update, and code
    // reading it before then would get the old place.
    camera->updateAbsolutePosition();
}

void keRotateCamera(float x, float y, float z)
{
    scene::ICameraSceneNode* camera = activeCamera();
    if (!camera)
        return;
    const core::vector3df rotation(x, y, z);
    if (IKeSceneNodeAnimatorCamera* animator = keFindCameraAnimator(camera))
    {
        animator->setRotation(rotation);
        placeNow(*camera, *animator);
        return;
    }
    // Irrlicht's camera looks at a target, and its rotation steers that target only while the two
    // are bound. The binding therefore has to come before setRotation, or the view direction would
    // not follow.
    camera->bindTargetAndRotation(true);
    camera->setRotation(rotation);
}

void keSetCameraRange(float nearValue, float farValue)
{
    scene::ICameraSceneNode* camera = activeCamera();
    if (!camera)
        return;
    // Equal planes leave no depth range, and the projection divides by far minus near. Both values
    // are replaced, not just one.
    if (nearValue == farValue)
    {
        nearValue = kDefaultNear;
        farValue = kDefaultFar;
    }
    camera->setNearValue(nearValue);
    camera->setFarValue(farValue);
}

void keSetCameraFOV(float degrees)
{
    scene::ICameraSceneNode* camera = activeCamera();
    if (!camera)
        return;
    // The window size in the context is preferred; the driver's screen size stands in when either
    // side is zero.
    core::dimension2du size = keSceneContext().windowSize;
    if (size.Width == 0 || size.Height == 0)
    {
        IrrlichtDevice* device = keSceneContext().device;
        if (device && device->getVideoDriver())
            size = device->getVideoDriver()->getScreenSize();
    }
    // With no usable size the old field of view stays. A zero width would divide by zero below.
    if (size.Width == 0 || size.Height == 0)
        return;
    // Dividing by 360 instead of 180 gives half the angle in radians. Irrlicht wants the vertical
    // angle, so the half width is scaled by height over width: 90 degrees at 1600 x 900 gives tan
    // 45 = 1, then 2 * atan(0.5625), about 58.7 degrees or 1.02 radians.
    const double halfWidth = std::tan(double(degrees) * std::numbers::pi / 360.0);
    camera->setFOV(f32(2.0 * std::atan(halfWidth * size.Height / size.Width)));
}

void keSetCameraDOF(int enabled, float focalDistance, float fStop)
{
    SKeAppRenderSettings* settings = keAppRenderSettings();
    if (!settings)
        return;
    settings->render.dofEnabled = enabled != 0;
    settings->render.dofFocalDistance = focalDistance;
    settings->render.dofFStop = fStop;
}

void keSetCameraAdvancedDOF(int enabled, float rangeMin, float rangeFocused, float rangeMax,
                            float radiusScale)
{
    SKeAppRenderSettings* settings = keAppRenderSettings();
    if (!settings)
        return;
    // This switch is stored as a number, 1 or 0. It is separate from dofEnabled, which
    // keSetCameraDOF sets and this command leaves alone.
    settings->render.dofAdvanced = enabled != 0 ? 1.0f : 0.0f;
    settings->render.dofRangeMin = rangeMin;
    settings->render.dofRangeFocused = rangeFocused;
    settings->render.dofRangeMax = rangeMax;
    settings->render.dofRadiusScale = radiusScale;
}

void keSetCameraStereo(int enabled, float separation, int useConvergencePoint,
                       float convergencePoint)
{
    SKeAppRenderSettings* settings = keAppRenderSettings();
    if (!settings)
        return;
    settings->stereo.enabled = enabled != 0;
    settings->stereo.separation = separation;
    settings->stereo.useConvergencePoint = useConvergencePoint != 0;
    settings->stereo.convergencePoint = convergencePoint;
}

SKeScreenPoint kePositionToScreen(float x, float y, float z)
{
    scene::ISceneManager* manager = sceneManager();
    if (!manager || !manager->getActiveCamera() || !manager->getSceneCollisionManager())
        return {kOffScreen, kOffScreen};
    // No camera is passed, so Irrlicht projects through the active one, which the test above has
    // made sure exists.
    const core::position2di at =
        manager->getSceneCollisionManager()->getScreenCoordinatesFrom3DPosition({x, y, z});
    return {at.X, at.Y};
}

// The node's own triangle selector doubles as the mark that it is in the set. A node that already
// has one is left alone, so repeated calls do not add its triangles twice.
void keSetObjectCollisionOn(int id)
{
    SKeSceneContext& context = keSceneContext();
    scene::ISceneManager* manager = sceneManager();
    if (!manager || !context.objects || !keIdTableGet(*context.objects, id))
        return;
    scene::ISceneNode* node = keGetObjectNode(id);
    if (!node || node->getTriangleSelector())
        return;
    KeIrrPtr<scene::ITriangleSelector> selector;
    if (node->getType() == scene::ESNT_MESH)
    {
        // The node type checked above is what permits this cast. The create call returns a
        // reference owned by the caller, which adopt takes over without adding another.
        auto* meshNode = static_cast<scene::IMeshSceneNode*>(node);
        if (meshNode->getMesh())
            selector = KeIrrPtr<scene::ITriangleSelector>::adopt(
                manager->createTriangleSelector(meshNode->getMesh(), node));
    }
    else if (node->getType() == scene::ESNT_ANIMATED_MESH)
    {
        auto* meshNode = static_cast<scene::IAnimatedMeshSceneNode*>(node);
        if (meshNode->getMesh())
            selector = KeIrrPtr<scene::ITriangleSelector>::adopt(
                manager->createTriangleSelector(meshNode));
    }
    // Other node types, and mesh nodes without a mesh, collide as their bounding box.
    if (!selector)
        selector = KeIrrPtr<scene::ITriangleSelector>::adopt(
            manager->createTriangleSelectorFromBoundingBox(node));
    if (!selector)
        return;
    node->setTriangleSelector(selector.get());
    // The set is made on first use, here or in keAutomaticCameraCollisionOn, so objects and camera
    // may be switched on in either order.
    if (!context.collisionSet)
        context.collisionSet =
            KeIrrPtr<scene::IMetaTriangleSelector>::adopt(manager->createMetaTriangleSelector());
    if (context.collisionSet)
        context.collisionSet->addTriangleSelector(selector.get());
}

void keSetObjectCollisionOff(int id)
{
    SKeSceneContext& context = keSceneContext();
    if (!context.objects || !keIdTableGet(*context.objects, id))
        return;
    scene::ISceneNode* node = keGetObjectNode(id);
    if (!node)
        return;
    // Must run before the selector is cleared, because it finds what to remove from the set
    // through the node.
    keForgetObjectCollision(node);
    // Without its selector the node counts as not colliding, so a later
    // keSetObjectCollisionOn adds it again.
    node->setTriangleSelector(nullptr);
}

// Leaves the selector on the node, so a node that stays in the scene still counts as colliding
// until keSetObjectCollisionOff clears it.
void keForgetObjectCollision(scene::ISceneNode* node)
{
    SKeSceneContext& context = keSceneContext();
    if (node && context.collisionSet && node->getTriangleSelector())
        context.collisionSet->removeTriangleSelector(node->getTriangleSelector());
}

void keAutomaticCameraCollisionOn(float radius, float gravity, float offset)
{
    SKeSceneContext& context = keSceneContext();
    scene::ISceneManager* manager = sceneManager();
    scene::ICameraSceneNode* camera = activeCamera();
    if (!manager || !camera)
        return;
    // Old responses go first, so calling this again with new values replaces the response instead
    // of stacking a second one. If no new one can be made, the camera is left without any.
    removeCollisionResponses(*camera);
    if (!context.collisionSet)
        context.collisionSet =
            KeIrrPtr<scene::IMetaTriangleSelector>::adopt(manager->createMetaTriangleSelector());
    if (!context.collisionSet)
        return;
    // The response refers to the set itself, so objects switched on later collide too. Gravity is
    // given as a positive pull and negated because y points up: 10 becomes (0, -10, 0).
    auto response =
        KeIrrPtr<scene::ISceneNodeAnimator>::adopt(manager->createCollisionResponseAnimator(
            context.collisionSet.get(), camera, {radius, radius, radius}, {0, -gravity, 0},
            {0, offset, 0}, kCollisionSliding));
    if (response)
        camera->addAnimator(response.get());
}

// Only the camera's response goes. The set keeps its objects, and switching collision on again
// uses them.
void keAutomaticCameraCollisionOff()
{
    if (scene::ICameraSceneNode* camera = activeCamera())
        removeCollisionResponses(*camera);
}
