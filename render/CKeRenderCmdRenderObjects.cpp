/*
 * Turns a command record into a draw of one node list. The setup step maps slot names to target
 * indices and stores the pass, technique, overrides and selection sets. Execution resolves the
 * outputs, sets them as targets, opens the view and hands the list to the services. For a mirrored
 * draw it changes the nodes' own materials, so that change has to be undone before it returns.
 */
#include "render/CKeRenderCmdRenderObjects.h"

#include "core/KeLog.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"

#include <algorithm>
#include <array>
#include <utility>

using namespace irr;
namespace
{
// Exchanges the two culling flags in place, through references into the nodes; a second call on
// the same list restores them.
void swapCulling(const IKeSceneDrawList::NodeArray& nodes)
{
    for (u32 i = 0; i < nodes.size(); ++i)
        for (u32 m = 0; m < nodes[i]->getMaterialCount(); ++m)
        {
            video::SMaterial& material = nodes[i]->getMaterial(m);
            const bool back = material.BackfaceCulling;
            material.BackfaceCulling = material.FrontfaceCulling;
            material.FrontfaceCulling = back;
        }
}
} // namespace

bool CKeRenderCmdRenderObjects::setup(SBuildContext& build, const SKeRenderCommand& record)
{
    if (!CKeRenderCmd::setup(build, record) || !needOutputs(record))
        return false;
    for (const SKeCommandConnect& connect : record.outputs)
    {
        SBinding binding;
        const int number = keCmdSlotNumber(connect.slot, "Color", 4);
        if (number < 0)
        {
            keLog(KE_LOG_ERROR, "Invalid name of output '%s' of command '%s' ",
                  connect.slot.c_str(), record.name.c_str());
            return false;
        }
        if (!bind(build, connect, true, binding))
            return false;
        // Written after bind(), so the slot index stands whatever bind() leaves in the field.
        binding.number = number;
        outputs_.push_back(std::move(binding));
    }
    const int list = intParameter(record, "RenderList", -1);
    // The default of -1 makes a missing RenderList fail here. The check also guards the cast to
    // EList and the later index into exec.lists.
    if (list < 0 || list > 4)
    {
        keLog(KE_LOG_ERROR, "Missing node list of command '%s' ", record.name.c_str());
        return false;
    }
    list_ = EList(list);
    // A missing or unlisted RenderPass, such as 3, gets the same value as 0.
    switch (intParameter(record, "RenderPass", 0))
    {
    case 1:
        pass_ = 16;
        break;
    case 2:
        pass_ = 32;
        break;
    default:
        pass_ = 8;
        break;
    }
    if (const SKeCommandParameter* p = record.find("Technique");
        p && p->kind == KE_CMD_PARAM_STRING)
        technique_ = p->text;
    overrides_.depthTest = intParameter(record, "ZBuffer", 0);
    overrides_.depthWrite = intParameter(record, "ZWrite", 0);
    overrides_.backFaceCulling = intParameter(record, "BackFaceCulling", 0);
    overrides_.frontFaceCulling = intParameter(record, "FrontFaceCulling", 0);
    hideSet_ = u32(intParameter(record, "HideSet", 0));
    showSet_ = u32(intParameter(record, "ShowSet", 0));
    separateAlpha_ = intParameter(record, "SeparateAlpha", 0);
    view_ = intParameter(record, "View", 0);
    viewNode_ = viewLight(build, record);
    readTimeWindow(record);
    return true;
}

bool CKeRenderCmdRenderObjects::isEnabled(const SExecContext& exec) const
{
    return CKeRenderCmd::isEnabled(exec) && inTimeWindow(exec);
}

void CKeRenderCmdRenderObjects::execute(SExecContext& exec)
{
    // Indexed by slot number, with count one past the highest slot: Color0 and Color2 give a count
    // of 3 and a null at index 1.
    std::array<video::ITexture*, 5> targets{};
    u32 count = 0;
    for (const SBinding& output : outputs_)
    {
        targets[size_t(output.number)] = resolve(output, exec);
        count = std::max(count, u32(output.number + 1));
    }
    // Returns before any target is set, so a null list leaves the current render target as it was.
    const IKeSceneDrawList::NodeArray* nodes = exec.lists[int(list_)];
    if (!nodes)
        return;
    if (count == 1 && !targets[0])
        count = 0;
    exec.services->setRenderTargets(targets.data(), count, false, false, video::SColor(0));
    KeCmdViewScope view(exec.driver, exec.smgr, view_, viewNode_);
    // A mirrored view turns the winding of every face: the culled faces
    // swap for the draw, the overrides with them.
    const bool mirrored = exec.mirrored != view.mirrored();
    // Swapped in a copy, so overrides_ keeps its setup values for the next execution.
    SKeNodeOverrides overrides = overrides_;
    if (mirrored)
    {
        std::swap(overrides.backFaceCulling, overrides.frontFaceCulling);
        swapCulling(*nodes);
    }
    exec.services->drawNodes(*nodes, pass_, technique_.empty() ? nullptr : technique_.c_str(),
                             overrides, hideSet_, showSet_, separateAlpha_, nullptr);
    // Puts the materials back; a return added between the two swaps would leave them reversed for
    // later draws.
    if (mirrored)
        swapCulling(*nodes);
}
