// The render targets a command list declares with "Create Texture": made
// once, reused by later lists that declare them alike, refused when a later
// list declares them otherwise (a driver texture outlives the scene that
// asked for it, so it is never silently changed under another scene).
//
// Irrlicht 1.8 reports a target's format, size, mip maps and whether it is a
// render target, but not a depth surface of its own nor a sample count, and
// its OpenGL targets always get a depth attachment (shared by the targets of
// one size) and are never multisampled. What a "Create Texture" asked for is
// therefore recorded by name when the target is made, and a later
// declaration is compared against that record. A target the engine made
// itself ("BackRTT[0]", …) has no own depth surface, one sample and no mip
// maps. A declaration asking for several samples gets a single-sampled
// target and a warning.
#pragma once

#include "core/KeIrrlicht.h"
#include "render/SKeRenderCommand.h"

#include <map>
#include <optional>
#include <string>

class IKeVideoDriverExt;

// One "Create Texture" command resolved against the screen.
struct SKeRendererTextureSpec
{
    std::string name;
    irr::video::ECOLOR_FORMAT format = irr::video::ECF_A8R8G8B8;
    irr::core::dimension2du size;
    bool ownZBuffer = false;
    bool mipMap = false;
    int samples = 0; // 0 and 1 both mean one sample
    bool doNotReset = false;
};

// Resolves the format (0: backFormat, A8R8G8B8 without one) and the size
// (0 explicit, 1 to 6 the screen shifted by 0 to 5, a side never below 1).
// False when a required parameter is missing (every one but "MipMap"; an
// integer given as a float counts, "Name" must be a non-empty string).
bool keRendererTextureSpec(const SKeRenderCommand& command, irr::core::dimension2du screen,
                           std::optional<irr::video::ECOLOR_FORMAT> backFormat,
                           SKeRendererTextureSpec& out);

class KeRendererTextures
{
public:
    // Every "Create Texture" of the list in order, through driver (textures
    // are looked up through ext when there is one). Logs the first failure's
    // message and stops there; the caller reports the summary.
    bool create(irr::video::IVideoDriver* driver, IKeVideoDriverExt* ext,
                const SKeRenderCommandList& commands);

private:
    struct STargetRecord
    {
        bool ownZBuffer = false;
        int samples = 0;
        bool mipMap = false;
    };

    bool createOne(irr::video::IVideoDriver* driver, IKeVideoDriverExt* ext,
                   const SKeRenderCommand& command);

    std::map<std::string, STargetRecord> made_;
};

// The engine's renderer manager creates the list's targets; false (after the
// failure's own message) when one cannot be made or reused, or when there is
// no engine.
bool keCreateRendererTextures(const SKeRenderCommandList& commands);
