// The previous frame as the renderers compare against it. The frame rate is
// a running average over a fixed ring, so each update costs the same.
#pragma once

#include "core/KeIrrlicht.h"
#include "render/IKeLastFrameInfo.h"
#include "render/KeNodeHistory.h"

#include <array>

class IKeSceneManager;

class CKeLastFrameInfo final : public IKeLastFrameInfo
{
public:
    static constexpr int kRingSize = 30;

    // Neither is owned; the scene-manager extension may be null.
    CKeLastFrameInfo(irr::IrrlichtDevice* device, IKeSceneManager* sceneExt);

    void frameUpdate(bool updateNodes) override;
    float getFps() const override { return fps_; }
    const irr::core::matrix4& getPrevProjection() const override { return prevProjection_; }
    const irr::core::matrix4& getPrevView() const override { return prevView_; }
    bool isCameraCut(const irr::core::matrix4& view, float maxDistance,
                     float maxAngleDegrees) const override;
    irr::s32 getLastSceneTime() const override { return lastSceneTime_; }
    void forceCut() override { cut_ = true; }
    bool isCut() const override { return cut_; }
    irr::u32 getFrameCount() const override { return frameCount_; }
    const irr::core::matrix4* getPrevWorld(const irr::scene::ISceneNode* node) const override
    {
        return nodeHistory_.previousWorld(node);
    }

private:
    void recordDuration(irr::u32 now);

    irr::IrrlichtDevice* device_;
    IKeSceneManager* sceneExt_;
    irr::core::matrix4 prevProjection_;
    irr::core::matrix4 prevView_;
    irr::u32 previousTime_ = 0;
    std::array<irr::u32, kRingSize> durations_{};
    int ringPosition_ = 0;
    int validDurations_ = 0;
    irr::u32 durationTotal_ = 0;
    float averageFrameTime_ = 0;
    float fps_ = 0;
    irr::s32 lastSceneTime_ = 0;
    bool cut_ = true;
    irr::u32 frameCount_ = 0;
    KeNodeHistory nodeHistory_;
};
