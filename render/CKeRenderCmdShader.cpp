/*
 * Draws an effect as a quad, pass by pass, with the inputs as textures and the outputs as targets.
 * The setup step checks the slot names and picks the effect from the build's list. Execution
 * resolves inputs first, then outputs, moving on a flip-flop set that both share, so that the
 * effect reads one texture of the set and writes another.
 */
#include "render/CKeRenderCmdShader.h"

#include "core/KeLog.h"
#include "effects/CKeEffect.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"

#include <algorithm>
#include <array>

using namespace irr;
bool CKeRenderCmdShader::setup(SBuildContext& build, const SKeRenderCommand& record)
{
    if (!CKeRenderCmd::setup(build, record) || !needOutputs(record))
        return false;
    for (const SKeCommandConnect& connect : record.inputs)
    {
        SBinding binding;
        binding.number = keCmdSlotNumber(connect.slot, "s", 19);
        if (binding.number < 0)
        {
            keLog(KE_LOG_ERROR, "Invalid name of input '%s' of command '%s' ", connect.slot.c_str(),
                  record.name.c_str());
            return false;
        }
        // Kept aside because bind() receives the whole binding; the index is written back
        // afterwards.
        const int number = binding.number;
        if (!bind(build, connect, false, binding))
            return false;
        binding.number = number;
        inputs_.push_back(std::move(binding));
    }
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
        binding.number = number;
        outputs_.push_back(std::move(binding));
    }
    const SKeCommandParameter* shader = record.find("Shader");
    // The index is checked against the build's list. If a test fails, effect_ stays empty, setup
    // still succeeds, and execute() draws nothing.
    if (shader && shader->kind == KE_CMD_PARAM_EFFECT && build.effects && shader->effect >= 0 &&
        size_t(shader->effect) < build.effects->size())
        effect_ = KeIrrPtr<CKeEffect>::share((*build.effects)[size_t(shader->effect)]);
    view_ = intParameter(record, "View", 0);
    readTimeWindow(record);
    return true;
}

bool CKeRenderCmdShader::isEnabled(const SExecContext& exec) const
{
    return CKeRenderCmd::isEnabled(exec) && inTimeWindow(exec);
}

void CKeRenderCmdShader::execute(SExecContext& exec)
{
    // Slots may have gaps: s0 and s3 give a textureCount of 4, with nulls at 1 and 2. The 20
    // entries match the highest slot, 19.
    std::array<video::ITexture*, 20> textures{};
    u32 textureCount = 0;
    for (const SBinding& input : inputs_)
    {
        textures[size_t(input.number)] = resolve(input, exec);
        textureCount = std::max(textureCount, u32(input.number + 1));
    }
    std::array<video::ITexture*, 5> targets{};
    u32 targetCount = 0;
    // Has to follow the input loop, since advancing a shared set first would change what the
    // inputs resolve to. The break keeps it to one advance per output, even if several inputs use
    // the same set.
    for (const SBinding& output : outputs_)
    {
        for (const SBinding& input : inputs_)
            if (sameFlipFlop(input, output))
            {
                advance(output, exec);
                break;
            }
        targets[size_t(output.number)] = resolve(output, exec);
        targetCount = std::max(targetCount, u32(output.number + 1));
    }
    if (!effect_)
        return;
    // A lone "Display" output is the back buffer, which the services take
    // from a null first target.
    if (targetCount == 1 && !targets[0])
        targetCount = 0;
    exec.services->setRenderTargets(targets.data(), targetCount, false, false, video::SColor(0));
    KeCmdViewScope view(exec.driver, exec.smgr, view_, nullptr);
    // The same index 0 goes to the pass count and to each draw. The passes run in order into the
    // same targets, with the same textures.
    const int passes = effect_->getPassCount(0);
    for (int pass = 0; pass < passes; ++pass)
        exec.services->drawEffectQuadTextures(effect_.get(), 0, pass, textures.data(),
                                              textureCount);
}
