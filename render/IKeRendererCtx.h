// What a renderer shares between frames. The simple context holds only the
// frame information; richer contexts derive from this one.
#pragma once

#include "render/SKeRenderSettings.h"

#include <irrlicht/IReferenceCounted.h>

class IKeRendererCtx : public irr::IReferenceCounted
{
public:
    ~IKeRendererCtx() override = default;

    // The record itself, for in-place update before each frame.
    virtual SKeFrameInfo& getFrameInfo() = 0;
};
