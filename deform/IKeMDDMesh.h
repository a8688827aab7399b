// A mesh animated by a point cache: every frame decoded at load, each frame
// value shown by blending two of them into a private copy of the mesh.
#pragma once

#include "core/KeIrrlicht.h"

class IKeMDDMesh : public virtual irr::IReferenceCounted
{
public:
    ~IKeMDDMesh() override = default;

    // The copy whose positions follow the frame value.
    virtual irr::scene::IMesh* getMesh() = 0;
    // F + 1: the rest frame and the cache's frames.
    virtual irr::s32 getFrameCount() const = 0;
    // Time in seconds of entry k (0 the rest frame, k the cache's frame k - 1);
    // 0 outside the entries.
    virtual irr::f32 getFrameTime(irr::s32 entry) const = 0;
    // Shows frame value x (x = 0 the cache's first frame).
    virtual void setFrame(irr::f32 x) = 0;
    virtual void setLoop(bool loop) = 0;
    virtual bool getLoop() const = 0;
};
