// What the previous visible frame was: its camera, the frame rate over the
// last frames, the scene time, and whether the camera cut since.
#pragma once

#include <irrlicht/IReferenceCounted.h>
#include <irrlicht/ISceneNode.h>
#include <irrlicht/matrix4.h>

class IKeLastFrameInfo : public irr::IReferenceCounted
{
public:
    ~IKeLastFrameInfo() override = default;

    virtual void frameUpdate(bool updateNodes) = 0;
    virtual float getFps() const = 0;
    virtual const irr::core::matrix4& getPrevProjection() const = 0;
    virtual const irr::core::matrix4& getPrevView() const = 0;
    virtual bool isCameraCut(const irr::core::matrix4& view, float maxDistance,
                             float maxAngleDegrees) const = 0;
    virtual irr::s32 getLastSceneTime() const = 0;
    virtual void forceCut() = 0;
    virtual bool isCut() const = 0;
    virtual irr::u32 getFrameCount() const = 0;
    // The node's world matrix of the previous frame, kept by frameUpdate
    // (updateNodes) for nodes with an extension; null for any other node.
    virtual const irr::core::matrix4* getPrevWorld(const irr::scene::ISceneNode* node) const = 0;
};
