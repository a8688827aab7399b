/*
 * Turns a list of command records into command objects and runs them in order once per frame on a
 * shared context. init() has to succeed before render() does anything, while buildCommands() may
 * come before or after it and replaces the earlier list. Each frame render() sends the settings to
 * the global effect parameters, refills the node lists and fills one execution context that points
 * at the lists, the context and the flip-flop sets. The commands work through that context alone,
 * so what one leaves in a flip-flop set is what the next one finds. The projection is changed for
 * the frame at most and put back at its end.
 */
#include "render/CKeRendererCmds.h"

#include "core/KeLog.h"
#include "render/CKeRenderCmdAntialias.h"
#include "render/CKeRenderCmdBeginBlock.h"
#include "render/CKeRenderCmdClear.h"
#include "render/CKeRenderCmdCopy.h"
#include "render/CKeRenderCmdDepthOfField.h"
#include "render/CKeRenderCmdDownSample.h"
#include "render/CKeRenderCmdEndBlock.h"
#include "render/CKeRenderCmdGamma.h"
#include "render/CKeRenderCmdGlow.h"
#include "render/CKeRenderCmdLightPass.h"
#include "render/CKeRenderCmdLightVolumetric.h"
#include "render/CKeRenderCmdPostProc.h"
#include "render/CKeRenderCmdRenderObjects.h"
#include "render/CKeRenderCmdShader.h"
#include "render/CKeRenderLightPass.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"
#include "render/CKeRendererLpp.h"
#include "render/IKeLastFrameInfo.h"
#include "render/IKeManager.h"
#include "render/IKeSceneManager.h"
#include "render/gl/IKeVideoDriverExt.h"

using namespace irr;

namespace
{
constexpr s32 kThumbnailWidth = 160;
constexpr s32 kThumbnailHeight = 120;

// Gives each command class a creator with one common signature, so that its address fits the table
// below; std::make_unique<Command> itself returns a pointer of the derived type.
template <class Command> std::unique_ptr<CKeRenderCmd> make()
{
    return std::make_unique<Command>();
}
} // namespace

// The match is exact, in case and spaces too: "Light Pass" makes a command, "LightPass" gives
// null. The caller owns the result and still has to call setup() on it.
std::unique_ptr<CKeRenderCmd> keCreateRenderCmd(const std::string& type)
{
    struct SEntry
    {
        const char* type;
        std::unique_ptr<CKeRenderCmd> (*create)();
    };
    static const SEntry kTypes[] = {
        {"BeginBlock", make<CKeRenderCmdBeginBlock>},
        {"EndBlock", make<CKeRenderCmdEndBlock>},
        {"Clear", make<CKeRenderCmdClear>},
        {"Copy", make<CKeRenderCmdCopy>},
        {"Shader", make<CKeRenderCmdShader>},
        {"Render Objects", make<CKeRenderCmdRenderObjects>},
        {"Gamma", make<CKeRenderCmdGamma>},
        {"DownSample", make<CKeRenderCmdDownSample>},
        {"Glow", make<CKeRenderCmdGlow>},
        {"Depth of Field", make<CKeRenderCmdDepthOfField>},
        {"Antialias", make<CKeRenderCmdAntialias>},
        {"Post Processing", make<CKeRenderCmdPostProc>},
        {"Light Pass", make<CKeRenderCmdLightPass>},
        {"Light Volumetric", make<CKeRenderCmdLightVolumetric>},
    };
    for (const SEntry& entry : kTypes)
        if (type == entry.type)
            return entry.create();
    return nullptr;
}

// A null manager or context is accepted here and only turned down by init(). The driver extension
// is fetched once, so a manager that changes it later is not noticed.
CKeRendererCmds::CKeRendererCmds(IrrlichtDevice* device, IKeManager* manager,
                                 CKeRendererCtxAdv* context, IKeSceneManager* sceneExt,
                                 IKeLastFrameInfo* lastFrameInfo)
    : device_(device), manager_(manager),
      driverExt_(manager ? manager->getVideoDriverExt() : nullptr),
      context_(KeIrrPtr<CKeRendererCtxAdv>::share(context)), sceneExt_(sceneExt),
      lastFrameInfo_(lastFrameInfo),
      drawList_(KeIrrPtr<CKeSceneDrawList>::adopt(new CKeSceneDrawList(device)))
{
}

// Defined here because the header only declares CKeRendererCtxAdv, and releasing context_ needs
// the full type.
CKeRendererCmds::~CKeRendererCmds() = default;

// Needs no init(), and without a context it leaves the velocity macro out. Whatever outMacros held
// is dropped. Each path has its own velocity switch: type 12 looks at velocityForward, type 16 at
// velocityDeferred.
bool CKeRendererCmds::getMaterialEffect(core::stringc& outEffectFile, SShaderMacroList& outMacros,
                                        int materialType)
{
    const bool forward = materialType >= 12 && materialType <= 15;
    outEffectFile = forward ? forwardEffect_.c_str() : deferredEffect_.c_str();
    outMacros.clear();
    outMacros.push_back({"USE_OUTDEPTH", ""});
    if (context_)
    {
        const SKeRenderSettings& settings = context_->getRenderSettings();
        if (forward ? settings.velocityForward : settings.velocityDeferred)
            outMacros.push_back({"USE_OUTVELOCITY", ""});
    }
    return true;
}

// After a success a second call returns false and changes nothing; after a failure it may be tried
// again, since initialised_ is still false.
bool CKeRendererCmds::init()
{
    if (initialised_)
        return false;
    video::IVideoDriver* driver = device_->getVideoDriver();
    bool found = context_ && context_->isInitialised() && driverExt_ && manager_ &&
                 manager_->getRenderServices();
    // Looks a name up without loading it and notes a miss. The search goes on after a miss, so
    // each slot is overwritten on each attempt. The pointers are not grabbed: the textures have to
    // outlive their use here.
    const auto take = [&](video::ITexture*& slot, const std::string& name)
    {
        slot = driver->findTexture(name.c_str());
        found = found && slot;
    };
    take(targets_.depth, "DepthRTT");
    take(targets_.normal, "NormalRTT");
    take(targets_.light, "LightRTT");
    for (size_t i = 0; i < targets_.half.size(); ++i)
        take(targets_.half[i], "HalfScreen[" + std::to_string(i) + "]");
    for (size_t i = 0; i < targets_.quarter.size(); ++i)
        take(targets_.quarter[i], "QuarterScreen[" + std::to_string(i) + "]");
    if (!found)
    {
        keLog(KE_LOG_ERROR, "CKeRendererCmds failed to find render targets");
        return false;
    }
    // render() and its helpers use the context, manager and driver extension without null checks,
    // relying on this flag being set only once all of them were found.
    initialised_ = true;
    return true;
}

// The build context lives for this call only, and effects and lights may be temporaries, so
// setup() has to take what it needs from them before it returns. The old commands go first: after
// a failure render() still works but runs no commands.
bool CKeRendererCmds::buildCommands(const std::vector<SKeRenderCommand>& commands,
                                    const std::vector<CKeEffect*>& effects,
                                    const std::vector<scene::ILightSceneNode*>& lights)
{
    commands_.clear();
    flipFlops_.clear();
    CKeRenderCmd::SBuildContext build;
    build.driver = device_->getVideoDriver();
    build.flipFlops = &flipFlops_;
    build.effects = &effects;
    build.lights = &lights;
    // Names are only gathered in the loop, because the sets they refer to may be added by later
    // records. For the base "Acc" the match compares four characters, "Acc[", so "Acc[1]" counts
    // and "Accum[0]" does not.
    std::vector<std::string> keptSets;
    for (const SKeRenderCommand& record : commands)
    {
        if (record.type == "Create Texture")
        {
            const SKeCommandParameter* name = record.find("Name");
            const SKeCommandParameter* keep = record.find("DoNotReset");
            // Only an integer parameter equal to 1 keeps a set; a missing one, another kind or
            // another value leaves it to be reset each frame.
            if (name && keep && keep->kind == KE_CMD_PARAM_INT && keep->intValue == 1)
                keptSets.push_back(name->text);
            // Has to skip the creation below, which knows no such type and would make the whole
            // build fail.
            continue;
        }
        std::unique_ptr<CKeRenderCmd> command = keCreateRenderCmd(record.type);
        if (!command)
        {
            keLog(KE_LOG_ERROR, "CKeRendererCmds command '%s' is not supported",
                  record.type.c_str());
            commands_.clear();
            flipFlops_.clear();
            return false;
        }
        if (!command->setup(build, record))
        {
            commands_.clear();
            flipFlops_.clear();
            return false;
        }
        commands_.push_back(std::move(command));
    }
    // "Create Texture" names the set's textures ("Acc[0]") or its base
    // ("Acc"); either keeps the set's index from frame to frame.
    for (CKeRenderCmd::SFlipFlopEntry& set : flipFlops_)
        for (const std::string& kept : keptSets)
            if (kept == set.base || kept.compare(0, set.base.size() + 1, set.base + "[") == 0)
                set.doNotReset = true;
    return true;
}

// Does nothing when the context has no global parameters. With its override off, bloom is sent a
// threshold of 100000 and an intensity of 0 rather than skipped, so that an earlier frame's values
// do not linger.
void CKeRendererCmds::setGlobalParameters()
{
    CKeEffectBindSemanticMap* globals = context_->getGlobalParameters();
    if (!globals)
        return;
    const SKeRenderSettings& settings = context_->getRenderSettings();
    const auto set = [&](const char* name, f32 value)
    { globals->setSemanticValue(name, &value, sizeof value); };
    set("BloomThreshold", settings.bloomOverride ? settings.bloomThreshold : 100000.0f);
    set("BloomIntensity", settings.bloomOverride ? settings.bloomIntensity : 0.0f);
    set("GlowSurfaceIntensity", settings.glowSurfaceIntensity);
    set("FocalDistance", settings.dofFocalDistance);
    set("FStop", settings.dofFStop);
    set("DofFocalRangeMin", settings.dofRangeMin);
    set("DofFocalRangeFocused", settings.dofRangeFocused);
    set("DofFocalRangeMax", settings.dofRangeMax);
    // The setting counts in steps of 0.00001: the default of 5 reaches the shaders as 0.00005. The
    // light buffer is given the unscaled number in render().
    const f32 epsilon = settings.shadowEpsilonOverride ? settings.shadowEpsilon : 5.0f;
    set("ShadowEpsilon", epsilon * 0.00001f);
}

void CKeRendererCmds::collectLists()
{
    using EList = CKeRenderCmd::EList;
    // Has to come before the getters, which hand out what it gathered.
    drawList_->collect();
    drawList_->getLights(lists_[size_t(EList::Lights)]);
    drawList_->getSolidNodes(lists_[size_t(EList::Solid)]);
    drawList_->getTransparentNodes(lists_[size_t(EList::Transparent)]);
    drawList_->getTransparentEffectNodes(lists_[size_t(EList::TransparentEffects)]);
    drawList_->getVisibleNodes(lists_[size_t(EList::Visible)]);
    // Works on the visible list, so that one must already be filled for this frame.
    drawList_->filterShadowCasters(lists_[size_t(EList::ShadowCasters)],
                                   lists_[size_t(EList::Visible)]);
    // Forward materials read the scene's lights from the driver.
    video::IVideoDriver* driver = device_->getVideoDriver();
    // An Irrlicht light node adds itself to the driver when rendered; without this the lights of
    // earlier calls would pile up.
    driver->deleteAllDynamicLights();
    const IKeSceneDrawList::NodeArray& lights = lists_[size_t(EList::Lights)];
    for (u32 i = 0; i < lights.size(); ++i)
        lights[i]->render();
}

void CKeRendererCmds::runCommands(CKeRenderCmd::SExecContext& exec)
{
    for (size_t i = 0; i < commands_.size(); ++i)
    {
        CKeRenderCmd& command = *commands_[i];
        if (command.kind() == CKeRenderCmd::EKind::EndBlock)
            continue;
        if (command.kind() != CKeRenderCmd::EKind::BeginBlock)
        {
            if (command.isEnabled(exec))
                command.execute(exec);
            continue;
        }
        // An enabled block needs no more work: its commands run as the loop reaches them, and its
        // "EndBlock" is passed over above.
        if (command.isEnabled(exec))
            continue;
        // Past the matching "EndBlock"; inner blocks are not looked at.
        int depth = 1;
        // Stops on the matching "EndBlock", and the outer loop then steps past it. With
        // Begin(off), A, Begin, B, End, End, C the depth goes 1, 2, 1, 0 and C is the next to run.
        // A block without an end skips the rest of the list.
        while (depth > 0 && ++i < commands_.size())
        {
            if (commands_[i]->kind() == CKeRenderCmd::EKind::BeginBlock)
                ++depth;
            else if (commands_[i]->kind() == CKeRenderCmd::EKind::EndBlock)
                --depth;
        }
    }
}

// False only before init(). A null target is treated as the frame on screen: only then are jitter,
// camera cuts and the debug thumbnails used.
bool CKeRendererCmds::render(video::ITexture* target)
{
    if (!initialised_)
        return false;
    video::IVideoDriver* driver = device_->getVideoDriver();
    const SKeRenderSettings& settings = context_->getRenderSettings();
    setGlobalParameters();
    CKeRenderLightBuffer* lightBuffer = context_->getLightBuffer();
    if (lightBuffer)
    {
        lightBuffer->setDebug(context_->getFrameInfo().debugDisplay != 0);
        // Set each frame, with nullopt when off, so that switching the override off also reaches
        // the buffer.
        lightBuffer->setShadowEpsilonOverride(settings.shadowEpsilonOverride
                                                  ? std::optional<f32>(settings.shadowEpsilon)
                                                  : std::nullopt);
    }
    collectLists();

    scene::ICameraSceneNode* camera = device_->getSceneManager()->getActiveCamera();
    CKeRenderCmd::SExecContext exec;
    exec.driver = driver;
    exec.smgr = device_->getSceneManager();
    exec.driverExt = driverExt_;
    exec.lastFrame = lastFrameInfo_;
    exec.context = context_.get();
    exec.services = manager_->getRenderServices();
    exec.flipFlops = &flipFlops_;
    // The commands get pointers to the lists, not copies, so the lists must stay as they are until
    // runCommands() returns.
    for (size_t i = 0; i < lists_.size(); ++i)
        exec.lists[i] = &lists_[i];
    exec.finalTarget = target;
    exec.baking = settings.noPostEffects;
    exec.mirrored = camera && CKeRendererLpp::isMirrored(camera->getViewMatrix());
    exec.cameraCut = !target && camera && lastFrameInfo_ &&
                     lastFrameInfo_->isCameraCut(camera->getViewMatrix(), 1.0f, 20.0f);
    exec.framesShown = lastFrameInfo_ ? lastFrameInfo_->getFrameCount() : 0;
    exec.sceneTime = sceneExt_ ? sceneExt_->getSceneTime() : 0;
    exec.lastSceneTime = lastFrameInfo_ ? lastFrameInfo_->getLastSceneTime() : 0;

    // Taken before any jitter, both to give the antialiasing a steady matrix and to restore at the
    // end. Left jittered, the matrix would gather a further offset each frame unless the caller
    // set it anew.
    const core::matrix4 savedProjection = driver->getTransform(video::ETS_PROJECTION);
    const SKeAntialiasSettings& aa = context_->getAntialiasSettings();
    if (context_->getAntialias() && aa.temporalMode == 2 && camera && lastFrameInfo_)
        context_->getAntialias()->setCamera(
            camera->getViewMatrix(), savedProjection,
            lastFrameInfo_->getPrevProjection() * lastFrameInfo_->getPrevView(), targets_.depth);
    // Patterns 1 to 3 are taken as they are, 0 means no jitter, and any other value, such as 7,
    // falls back to Random. The jitter stands left of the projection, so it is applied after it.
    if (!target && aa.jitterPattern != 0)
    {
        jitter_.setPattern(aa.jitterPattern >= 1 && aa.jitterPattern <= 3
                               ? EKeJitterPattern(aa.jitterPattern)
                               : EKeJitterPattern::Random);
        const core::dimension2du screen = driver->getScreenSize();
        driver->setTransform(video::ETS_PROJECTION,
                             jitter_.nextFrameMatrix(screen.Width, screen.Height) *
                                 savedProjection);
    }

    // The pool belongs to the context and outlives the frame, so last frame's assignments have to
    // go before the first command runs.
    CKeRenderLightPass::clearAssignments(context_->getShadowPool());
    for (CKeRenderCmd::SFlipFlopEntry& set : flipFlops_)
        if (!set.doNotReset)
            set.current = 0;
    runCommands(exec);

    // Whatever the last command left set, the frame ends on the target.
    driverExt_->setRenderTarget(target, false, false, video::SColor(0));
    // Comes after the target is set again, since the thumbnails go to whatever target is current.
    if (context_->getFrameInfo().debugDisplay != 0 && !target)
        drawDebug();
    driver->setTransform(video::ETS_PROJECTION, savedProjection);
    return true;
}

// A null texture is skipped. A 1024 by 768 source gets the rectangle (0, 768, 1024, 0); putting
// its corners in order, as repair() does, would undo the flip.
void CKeRendererCmds::drawThumbnail(video::ITexture* texture, s32 x, s32 y, s32 width, s32 height)
{
    if (!texture)
        return;
    const core::dimension2du size = texture->getSize();
    // Targets hold their top row first, which Irrlicht's 2D draw turns
    // upside down: the source rectangle is given bottom up.
    device_->getVideoDriver()->draw2DImage(texture, core::recti(x, y, x + width, y + height),
                                           core::recti(0, s32(size.Height), s32(size.Width), 0));
}

// Needs a successful init(), as it reads the context and the found targets. Columns are 180 apart
// and rows 130 or 140, which leaves gaps between thumbnails of 160 by 120.
void CKeRendererCmds::drawDebug()
{
    const std::vector<SKeShadowTexBind>& pool = context_->getShadowPool();
    drawThumbnail(targets_.normal, 0, 0, kThumbnailWidth, kThumbnailHeight);
    drawThumbnail(targets_.depth, 180, 0, kThumbnailWidth, kThumbnailHeight);
    drawThumbnail(targets_.light, 360, 0, kThumbnailWidth, kThumbnailHeight);
    // The second pool entry is the one shown, so a pool of one or none leaves this place empty.
    if (pool.size() > 1)
        drawThumbnail(pool[1].texture, 540, 0, kThumbnailWidth, kThumbnailHeight);
    drawThumbnail(targets_.half[1], 0, 140, kThumbnailWidth, kThumbnailHeight);
    drawThumbnail(targets_.quarter[0], 0, 270, kThumbnailWidth, kThumbnailHeight);
    drawThumbnail(targets_.quarter[1], 0, 400, kThumbnailWidth, kThumbnailHeight);
}
