#include "render/CKeLastFrameInfo.h"

#include "core/KeIrrlicht.h"
#include "render/IKeSceneManager.h"

#include <algorithm>
#include <cmath>

using namespace irr;

namespace
{
core::vector3df cameraPosition(const core::matrix4& view)
{
    core::matrix4 inverse;
    if (!view.getInverse(inverse))
        return {};
    return inverse.getTranslation();
}

// Where the camera looks, in world space. Irrlicht's view matrix keeps the
// camera axes in its columns, so the forward axis is elements 2, 6 and 10;
// the third row (8, 9, 10) is the world's z axis seen from the camera, which
// stays put when the camera turns about that axis, so a cut would go unseen.
core::vector3df viewDirection(const core::matrix4& view)
{
    return {view[2], view[6], view[10]};
}
} // namespace

CKeLastFrameInfo::CKeLastFrameInfo(IrrlichtDevice* device, IKeSceneManager* sceneExt)
    : device_(device), sceneExt_(sceneExt)
{
}

void CKeLastFrameInfo::recordDuration(u32 now)
{
    const u32 duration = previousTime_ == 0 ? 0 : now - previousTime_;
    previousTime_ = now;
    durationTotal_ -= durations_[size_t(ringPosition_)];
    durations_[size_t(ringPosition_)] = duration;
    durationTotal_ += duration;
    ringPosition_ = (ringPosition_ + 1) % kRingSize;
    if (validDurations_ < kRingSize)
        ++validDurations_;
    averageFrameTime_ = float(durationTotal_) / (float(validDurations_) * 1000.0f);
    // A first frame has no duration yet: no rate rather than an infinite one.
    fps_ = averageFrameTime_ > 0 ? 1.0f / averageFrameTime_ : 0.0f;
}

void CKeLastFrameInfo::frameUpdate(bool updateNodes)
{
    recordDuration(device_->getTimer()->getTime());
    video::IVideoDriver* driver = device_->getVideoDriver();
    prevProjection_ = driver->getTransform(video::ETS_PROJECTION);
    prevView_ = driver->getTransform(video::ETS_VIEW);
    if (sceneExt_)
        lastSceneTime_ = sceneExt_->getSceneTime();
    if (updateNodes)
        nodeHistory_.record(device_->getSceneManager()->getRootSceneNode());
    ++frameCount_;
    cut_ = false;
}

bool CKeLastFrameInfo::isCameraCut(const core::matrix4& view, float maxDistance,
                                   float maxAngleDegrees) const
{
    if (cut_)
        return true;
    if (cameraPosition(view).getDistanceFrom(cameraPosition(prevView_)) > maxDistance)
        return true;
    const core::vector3df a = viewDirection(view);
    const core::vector3df b = viewDirection(prevView_);
    const double lengths = a.getLength() * b.getLength();
    if (lengths <= 0)
        return false;
    const double cosine = std::clamp(double(a.dotProduct(b)) / lengths, -1.0, 1.0);
    return std::fabs(std::acos(cosine) * 57.295776) > maxAngleDegrees;
}
