/*
 * Implements what render commands share: reading a record's switches and condition, turning
 * texture references into bindings, and choosing the texture a binding means in the current frame.
 * References are looked up once, in bind(), while resolve() only picks among the textures found
 * then. Flip-flop sets live in one table that commands share and bindings index, so building and
 * execution must use the same table with its entries in the same order. advance() moves a set on
 * for every later command that uses it. A separate scope object swaps the driver's view and
 * projection for a command and restores them.
 */
#include "render/CKeRenderCmd.h"

#include "core/KeLog.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"
#include "render/KeLightView.h"
#include "render/KeTextureReference.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <cmath>
#include <cstdlib>

using namespace irr;

namespace
{
// The % operator keeps the sign of the index, so wrap(-1, 4) first gives -1 and then 3. The size
// must be above zero.
int wrap(int index, int size)
{
    const int r = index % size;
    return r < 0 ? r + size : r;
}

// The number after a slot's letters ("s12" → 12, "Color3" → 3); -1 when the
// rest is not all digits.
int slotNumber(const std::string& slot, size_t prefix)
{
    // One or two digits are accepted: a bare "s" and "s123" both give -1.
    if (slot.size() <= prefix || slot.size() > prefix + 2)
        return -1;
    int value = 0;
    for (size_t i = prefix; i < slot.size(); ++i)
    {
        if (slot[i] < '0' || slot[i] > '9')
            return -1;
        value = value * 10 + (slot[i] - '0');
    }
    return value;
}
} // namespace

// A slot shorter than the prefix fails the comparison, and a -1 from slotNumber() passes through
// unchanged. With prefix "Color" and highest 7, "Color3" gives 3 and "Color9" gives -1.
int keCmdSlotNumber(const std::string& slot, const char* prefix, int highest)
{
    const std::string head(prefix);
    if (slot.compare(0, head.size(), head) != 0)
        return -1;
    const int number = slotNumber(slot, head.size());
    return number > highest ? -1 : number;
}

bool CKeRenderCmd::setup(SBuildContext& build, const SKeRenderCommand& record)
{
    (void)build;
    // Set before anything is bound, because bind() names the command in its error messages.
    name_ = record.name;
    type_ = record.type;
    disabledWhenBaking_ = intParameter(record, "DisabledWhenBaking", 0) != 0;
    disabledWhenDisplay_ = intParameter(record, "DisabledWhenDisplay", 0) != 0;
    std::string expression;
    // A name without a condition leaves condition_ uncompiled, which isEnabled() takes as on.
    if (keCommandCondition(record.name, expression))
    {
        const int error = condition_.compile(expression);
        // A broken condition rejects the whole command; otherwise it would run unconditionally.
        if (error != 0)
        {
            keLog(KE_LOG_ERROR, "Error %d when compiling expression of command '%s' : Expr = '%s' ",
                  error, record.name.c_str(), expression.c_str());
            return false;
        }
    }
    return true;
}

bool CKeRenderCmd::isEnabled(const SExecContext& exec) const
{
    // Only the switch for the current mode counts: while baking, disabledWhenDisplay_ has no
    // effect.
    if (exec.baking ? disabledWhenBaking_ : disabledWhenDisplay_)
        return false;
    if (!condition_.compiled())
        return true;
    // NaN compares unequal to zero: it counts as on.
    return condition_.evaluate(exec.baking ? 1.0 : 0.0) != 0.0;
}

void CKeRenderCmd::readTimeWindow(const SKeRenderCommand& record)
{
    // A missing "UseStartEnd" gives 0, which inTimeWindow() treats as no window at all.
    useStartEnd_ = intParameter(record, "UseStartEnd", 0);
    startTime_ = floatParameter(record, "StartTime", 0);
    endTime_ = floatParameter(record, "EndTime", 0);
}

bool CKeRenderCmd::inTimeWindow(const SExecContext& exec) const
{
    // Scene times are in milliseconds, the window in seconds.
    const double now = exec.sceneTime / 1000.0;
    const double before = exec.lastSceneTime / 1000.0;
    switch (useStartEnd_)
    {
    // The end is excluded, so a window from 2 to 5 is on at 2000 ms and off at 5000 ms, and one
    // starting at 5 follows without overlap.
    case 1:
        return startTime_ <= now && now < endTime_;
    // With a start of 2 s, frames at 1990 and 2006 ms fire on the second. If a frame falls exactly
    // on 2000 ms, it does not fire but the next one does, so the start is still crossed once. The
    // end time is not used.
    case 2:
        // The one frame that crossed the start, or the first after a cut
        // (a seek) once the start has passed.
        return (before <= startTime_ && startTime_ < now) || (exec.cameraCut && now >= startTime_);
    default:
        return true;
    }
}

bool CKeRenderCmd::postEffectsOn(const SExecContext& exec)
{
    // Without a renderer context there are no settings to ask, and post effects count as off.
    return exec.context && !exec.context->getRenderSettings().noPostEffects;
}

const SKeCommandConnect* CKeRenderCmd::findSlot(const std::vector<SKeCommandConnect>& list,
                                                const char* slot)
{
    // The first match wins. The pointer refers into the list, so it is valid only while the
    // record's list stays unchanged.
    for (const SKeCommandConnect& connect : list)
        if (connect.slot == slot)
            return &connect;
    return nullptr;
}

int CKeRenderCmd::intParameter(const SKeRenderCommand& record, const char* parameter,
                               int fallback) const
{
    const SKeCommandParameter* p = record.find(parameter);
    if (!p)
        return fallback;
    // Floats are cut towards zero, so 2.9 becomes 2; a three-part value gives its first part.
    // Kinds other than these and integers give the fallback.
    if (p->kind == KE_CMD_PARAM_FLOAT || p->kind == KE_CMD_PARAM_FLOAT3)
        return int(p->value[0]);
    return p->kind == KE_CMD_PARAM_INT ? p->intValue : fallback;
}

irr::scene::ILightSceneNode* CKeRenderCmd::viewLight(const SBuildContext& build,
                                                      const SKeRenderCommand& record)
{
    const SKeCommandParameter* node = record.find("ViewNode");
    // The sign is tested before the cast to size_t, which would turn a negative index into a huge
    // one.
    if (node && node->kind == KE_CMD_PARAM_LIGHT_NODE && build.lights && node->lightNode >= 0 &&
        size_t(node->lightNode) < build.lights->size())
        return (*build.lights)[size_t(node->lightNode)];
    return nullptr;
}

float CKeRenderCmd::floatParameter(const SKeRenderCommand& record, const char* parameter,
                                   float fallback) const
{
    const SKeCommandParameter* p = record.find(parameter);
    if (!p)
        return fallback;
    if (p->kind == KE_CMD_PARAM_INT)
        return float(p->intValue);
    return p->kind == KE_CMD_PARAM_FLOAT || p->kind == KE_CMD_PARAM_FLOAT3 ? p->value[0] : fallback;
}

bool CKeRenderCmd::needInputs(const SKeRenderCommand& record) const
{
    if (!record.inputs.empty())
        return true;
    keLog(KE_LOG_ERROR, "Missing input for command '%s' ", record.name.c_str());
    return false;
}

bool CKeRenderCmd::needOutputs(const SKeRenderCommand& record) const
{
    if (!record.outputs.empty())
        return true;
    keLog(KE_LOG_ERROR, "Missing output for command '%s' ", record.name.c_str());
    return false;
}

bool CKeRenderCmd::bind(SBuildContext& build, const SKeCommandConnect& connect, bool output,
                        SBinding& out) const
{
    const char* what = output ? "output" : "input";
    // Clears whatever an earlier use left in the binding, above all a flip-flop index that would
    // be mistaken for a match below.
    out = SBinding();
    out.slot = connect.slot;
    std::string error;
    if (!keParseTextureReference(connect.texture, output, out.ref, error))
    {
        keLog(KE_LOG_ERROR, "%s for %s '%s' of command '%s' ", error.c_str(), what,
              connect.slot.c_str(), name_.c_str());
        return false;
    }
    switch (out.ref.kind)
    {
    // No texture is stored, as the final target is known only when the command runs.
    case KE_TEXREF_DISPLAY:
        return true;
    case KE_TEXREF_PLAIN:
        out.texture = build.driver->findTexture(out.ref.base.c_str());
        if (!out.texture)
            keLog(KE_LOG_ERROR, "failed find texture '%s' for %s '%s' of command '%s' ",
                  connect.texture.c_str(), what, connect.slot.c_str(), name_.c_str());
        return out.texture != nullptr;
    case KE_TEXREF_FLIPFLOP:
    {
        // Both ends count: "[0-3]" has 4 members.
        const int size = out.ref.last - out.ref.first + 1;
        std::vector<SFlipFlopEntry>& table = *build.flipFlops;
        // Commands naming the same set must share one entry, because the current index lives there
        // and sameFlipFlop() compares entry numbers. A different range of the same base is a
        // separate set with its own index.
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].base == out.ref.base && table[i].first == out.ref.first &&
                table[i].size == size)
                out.flipFlop = int(i);
        if (out.flipFlop >= 0)
            return true;
        SFlipFlopEntry entry;
        entry.base = out.ref.base;
        entry.first = out.ref.first;
        entry.size = size;
        for (int i = 0; i < size && size > 0; ++i)
        {
            video::ITexture* texture =
                build.driver->findTexture(keTextureSetMemberName(out.ref, i).c_str());
            if (!texture)
                break;
            entry.textures.push_back(texture);
        }
        // An incomplete set never enters the table, so resolve() can index its textures by any
        // wrapped value.
        if (size <= 0 || int(entry.textures.size()) != size)
        {
            keLog(KE_LOG_ERROR,
                  "Failed to find flip flop textures '%s' for %s '%s' of command '%s' ",
                  connect.texture.c_str(), what, connect.slot.c_str(), name_.c_str());
            return false;
        }
        // The position is kept rather than a pointer, since the table may reallocate as later
        // commands add sets.
        out.flipFlop = int(table.size());
        table.push_back(std::move(entry));
        return true;
    }
    case KE_TEXREF_ROTATING:
    {
        // The textures stay in the binding itself: the member is worked out from the frame count,
        // so commands have no state to share.
        const int size = out.ref.last - out.ref.first + 1;
        for (int i = 0; i < size; ++i)
        {
            video::ITexture* texture =
                build.driver->findTexture(keTextureSetMemberName(out.ref, i).c_str());
            if (!texture)
                break;
            out.rotating.push_back(texture);
        }
        // resolve() divides by the period and by the size, so neither may be zero.
        if (size <= 0 || out.ref.period <= 0 || int(out.rotating.size()) != size)
        {
            keLog(KE_LOG_ERROR,
                  "Failed to create rotating textures '%s' for %s '%s' of command '%s'",
                  connect.texture.c_str(), what, connect.slot.c_str(), name_.c_str());
            return false;
        }
        return true;
    }
    }
    return false;
}

video::ITexture* CKeRenderCmd::resolve(const SBinding& binding, const SExecContext& exec)
{
    switch (binding.ref.kind)
    {
    case KE_TEXREF_DISPLAY:
        return exec.finalTarget;
    case KE_TEXREF_PLAIN:
        return binding.texture;
    case KE_TEXREF_FLIPFLOP:
    {
        const SFlipFlopEntry& set = (*exec.flipFlops)[size_t(binding.flipFlop)];
        // With 4 textures, current 0 and offset -1, this picks texture 3, the one before the
        // current in the ring.
        return set.textures[size_t(wrap(set.current + binding.ref.offset, set.size))];
    }
    case KE_TEXREF_ROTATING:
    {
        const int size = int(binding.rotating.size());
        // The choice moves on once every period frames. With period 10, offset 1 and 3 textures,
        // frame 25 gives 1 + 2 = 3, which wraps to texture 0.
        const long long step = binding.ref.offset + exec.framesShown / u32(binding.ref.period);
        return binding.rotating[size_t(wrap(int(step % size), size))];
    }
    }
    return nullptr;
}

void CKeRenderCmd::advance(const SBinding& binding, SExecContext& exec)
{
    if (binding.flipFlop < 0)
        return;
    SFlipFlopEntry& set = (*exec.flipFlops)[size_t(binding.flipFlop)];
    set.current = wrap(set.current + 1, set.size);
}

bool CKeRenderCmd::copyInto(SExecContext& exec, video::ITexture* source, video::ITexture* target)
{
    // resolve() gives null for the back buffer, so it cannot serve as a source here; as a target,
    // null is accepted.
    if (!source || source == target || !exec.services)
        return false;
    // The target is set first because copyTexture() is given only the source.
    exec.driverExt->setRenderTarget(target, false, false, video::SColor(0));
    return exec.services->copyTexture(source);
}

void CKeRenderCmd::passThrough(SExecContext& exec, const SBinding& source, const SBinding& output)
{
    // The set is not advanced either, so the next command still reads the same image.
    if (sameFlipFlop(source, output))
        return;
    copyInto(exec, resolve(source, exec), resolve(output, exec));
}

void CKeRenderCmd::resolvePair(SExecContext& exec, const SBinding& source, const SBinding& output,
                               video::ITexture*& outSource, video::ITexture*& outOutput)
{
    outSource = resolve(source, exec);
    // Without this step both sides could be the same texture. In a set of 2 at current 0 with zero
    // offsets, the source is texture 0, the index moves to 1 and the output is texture 1, which
    // the next command then reads.
    if (sameFlipFlop(source, output))
        advance(source, exec);
    outOutput = resolve(output, exec);
}

bool CKeRenderCmd::bindInput(SBuildContext& build, const SKeRenderCommand& record, const char* slot,
                             SBinding& out) const
{
    const SKeCommandConnect* connect = findSlot(record.inputs, slot);
    if (!connect)
    {
        keLog(KE_LOG_ERROR, "Missing input for command '%s' ", record.name.c_str());
        return false;
    }
    return bind(build, *connect, false, out);
}

bool CKeRenderCmd::bindFirstOutput(SBuildContext& build, const SKeRenderCommand& record,
                                   SBinding& out) const
{
    // The emptiness check must come first, as front() on an empty list is undefined.
    return needOutputs(record) && bind(build, record.outputs.front(), true, out);
}

KeCmdViewScope::KeCmdViewScope(video::IVideoDriver* driver, scene::ISceneManager* smgr, int view,
                               scene::ILightSceneNode* light)
    : driver_(driver), view_(driver->getTransform(video::ETS_VIEW)),
      projection_(driver->getTransform(video::ETS_PROJECTION))
{
    if (view == 1)
    {
        core::matrix4 mirror;
        mirror(1, 1) = -1;
        // Irrlicht's product applies its right operand first: the mirror
        // comes after the view.
        driver_->setTransform(video::ETS_VIEW, mirror * view_);
        changed_ = true;
        // Negating Y reverses the winding of triangles on screen, which drawing code can learn
        // from mirrored(). The projection is left alone.
        mirrored_ = true;
        return;
    }
    // Other view numbers, and view 2 without a light, keep the camera's transforms.
    if (view != 2 || !light)
        return;
    const std::optional<SKeLightView> lightView =
        keLightShadowView(light, smgr ? smgr->getActiveCamera() : nullptr);
    if (!lightView)
        return;
    driver_->setTransform(video::ETS_VIEW, lightView->view);
    driver_->setTransform(video::ETS_PROJECTION, lightView->projection);
    changed_ = true;
}

KeCmdViewScope::~KeCmdViewScope()
{
    // If the constructor changed nothing, nothing is put back, so transforms set by code inside
    // the scope remain. Otherwise both matrices are restored, even after a mirror that replaced
    // only the view.
    if (!changed_)
        return;
    driver_->setTransform(video::ETS_VIEW, view_);
    driver_->setTransform(video::ETS_PROJECTION, projection_);
}
