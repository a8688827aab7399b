// The simple renderer's context: one frame-information record.
#pragma once

#include "render/IKeRendererCtx.h"

class CKeRendererCtx final : public IKeRendererCtx
{
public:
    SKeFrameInfo& getFrameInfo() override { return frameInfo_; }

private:
    SKeFrameInfo frameInfo_;
};
