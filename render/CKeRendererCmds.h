// The renderer of a scene's render command list: each frame it collects
// the visible nodes into lists and runs the commands in order on the
// advanced context (its light renderers, post effects and settings). Blocks
// skip their commands when their switches or conditions are off; flip-flop
// sets start each frame at their first texture unless told not to.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "render/CKeRenderCmd.h"
#include "render/CKeSceneDrawList.h"
#include "render/IKeRenderer.h"
#include "render/KeJitter.h"
#include "render/SKeRenderCommand.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CKeEffect;
class CKeRendererCtxAdv;
class IKeLastFrameInfo;
class IKeManager;
class IKeSceneManager;
class IKeVideoDriverExt;

class CKeRendererCmds final : public IKeRenderer
{
public:
    // None of them is owned but the context, which is held. The scene
    // extension (may be null) gives the scene time of time windows; the
    // last-frame information (may be null) camera cuts and frame counts.
    CKeRendererCmds(irr::IrrlichtDevice* device, IKeManager* manager, CKeRendererCtxAdv* context,
                    IKeSceneManager* sceneExt, IKeLastFrameInfo* lastFrameInfo);
    ~CKeRendererCmds() override;

    bool render(irr::video::ITexture* target) override;
    // As the light pre-pass renderer: types 12 to 15 forward with
    // "Forward.hlsl", the others "Lpp.hlsl"; depth always, velocity when
    // the settings ask.
    bool getMaterialEffect(irr::core::stringc& outEffectFile, SShaderMacroList& outMacros,
                           int materialType) override;
    // Finds the named targets; false ("CKeRendererCmds failed to find render
    // targets") when one is missing or the context is not initialised.
    bool init() override;
    // Builds the command objects from the records; effects and lights are
    // what "Effect" and light-node parameters index (null entries: missing).
    // False, with nothing built, at the first record that fails.
    bool buildCommands(const std::vector<SKeRenderCommand>& commands,
                       const std::vector<CKeEffect*>& effects = {},
                       const std::vector<irr::scene::ILightSceneNode*>& lights = {});
    void drawDebug();
    void drawThumbnail(irr::video::ITexture* texture, irr::s32 x, irr::s32 y, irr::s32 width,
                       irr::s32 height);

    size_t commandCount() const { return commands_.size(); }
    const std::vector<CKeRenderCmd::SFlipFlopEntry>& flipFlops() const { return flipFlops_; }

private:
    void setGlobalParameters();
    void collectLists();
    void runCommands(CKeRenderCmd::SExecContext& exec);

    irr::IrrlichtDevice* device_;
    IKeManager* manager_;
    IKeVideoDriverExt* driverExt_;
    KeIrrPtr<CKeRendererCtxAdv> context_;
    IKeSceneManager* sceneExt_;
    IKeLastFrameInfo* lastFrameInfo_;
    std::string deferredEffect_ = "Lpp.hlsl";
    std::string forwardEffect_ = "Forward.hlsl";

    struct STargets
    {
        irr::video::ITexture* depth = nullptr;
        irr::video::ITexture* normal = nullptr;
        irr::video::ITexture* light = nullptr;
        std::array<irr::video::ITexture*, 3> half{};
        std::array<irr::video::ITexture*, 2> quarter{};
    } targets_;
    bool initialised_ = false;

    std::vector<std::unique_ptr<CKeRenderCmd>> commands_;
    std::vector<CKeRenderCmd::SFlipFlopEntry> flipFlops_;
    KeIrrPtr<CKeSceneDrawList> drawList_;
    std::array<IKeSceneDrawList::NodeArray, size_t(CKeRenderCmd::EList::Count)> lists_;
    KeJitter jitter_;
};

// The command object of a record's type, null for a type the renderer does
// not know (and for "Create Texture", which makes no command).
std::unique_ptr<CKeRenderCmd> keCreateRenderCmd(const std::string& type);
