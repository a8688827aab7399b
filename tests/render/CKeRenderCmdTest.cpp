// The rules of render commands that need no device: which texture a
// flip-flop or rotating set names, how a set moves on, and when a command's
// switches, condition and time window let it run.
#include "render/CKeRenderCmd.h"

#include <gtest/gtest.h>
#include <vector>

using namespace irr;

namespace
{

// Stand-ins for textures: only their identity matters, they are never used.
video::ITexture* fake(int i)
{
    // Static, so the addresses stay valid and distinct for the whole run; i must lie between 0 and
    // 7.
    static char slots[8];
    return reinterpret_cast<video::ITexture*>(&slots[i]);
}

// A command with nothing of its own: the common rules only.
class CKeRenderCmdProbe final : public CKeRenderCmd
{
public:
    // The common setup goes first and its refusal is passed on; the time window is read only from
    // a record that it accepted.
    bool setup(SBuildContext& build, const SKeRenderCommand& record) override
    {
        if (!CKeRenderCmd::setup(build, record))
            return false;
        readTimeWindow(record);
        return true;
    }
    bool isEnabled(const SExecContext& exec) const override
    {
        // Both must hold: the common rules and the time window that setup read from the record.
        return CKeRenderCmd::isEnabled(exec) && inTimeWindow(exec);
    }
    void execute(SExecContext& exec) override { (void)exec; }
};

// Fills the integer and the float field alike, whatever the kind, so either can be read. The
// integer is truncated: 2.5 would be stored as 2.
SKeCommandParameter param(const char* name, float value, bool integer = true)
{
    SKeCommandParameter p;
    p.name = name;
    p.kind = integer ? KE_CMD_PARAM_INT : KE_CMD_PARAM_FLOAT;
    p.intValue = int(value);
    p.value[0] = value;
    return p;
}

TEST(RenderCmd, FlipFlopSetsWrapTheirOffsetAndMoveOnByOne)
{
    std::vector<CKeRenderCmd::SFlipFlopEntry> sets(1);
    sets[0].size = 3;
    sets[0].textures = {fake(0), fake(1), fake(2)};
    CKeRenderCmd::SExecContext exec;
    exec.flipFlops = &sets;
    CKeRenderCmd::SBinding binding;
    binding.ref.kind = KE_TEXREF_FLIPFLOP;
    binding.flipFlop = 0;
    struct SCase
    {
        int current;
        int offset;
        int texture;
    };
    // The expected index is current plus offset, wrapped into 0 to 2 for negative sums too.
    // Current 1 with offset -5 gives -4, and two sets of three further on that is 2; a plain %
    // would give -1. Current 1 with offset 7 gives 8, which wraps to 2.
    for (const SCase& c : {SCase{0, 0, 0}, SCase{2, 0, 2}, SCase{2, 1, 0}, SCase{0, -1, 2},
                           SCase{1, -5, 2}, SCase{1, 7, 2}})
    {
        sets[0].current = c.current;
        binding.ref.offset = c.offset;
        EXPECT_EQ(CKeRenderCmd::resolve(binding, exec), fake(c.texture))
            << "current " << c.current << " offset " << c.offset;
    }
    // From the last of three textures the step wraps to 0. The binding still has offset 7 from the
    // last case, which plays no part in the step.
    sets[0].current = 2;
    CKeRenderCmd::advance(binding, exec);
    EXPECT_EQ(sets[0].current, 0);
}

TEST(RenderCmd, RotatingSetsMoveOnOncePerPeriodOfShownFrames)
{
    CKeRenderCmd::SBinding binding;
    binding.ref.kind = KE_TEXREF_ROTATING;
    binding.ref.period = 4;
    binding.ref.offset = 1;
    binding.rotating = {fake(0), fake(1), fake(2)};
    CKeRenderCmd::SExecContext exec;
    struct SCase
    {
        u32 frames;
        int texture;
    };
    // The expected index is (frames / 4 + 1) % 3. Frame 3 gives 0 + 1 = 1, frame 4 gives 1 + 1 =
    // 2, and frame 8 gives 2 + 1 = 3, which wraps to 0. The last count does not fit a signed
    // 32-bit integer: divided by 4 it is 1000000000, which leaves 1 after division by 3, so
    // texture 2 is expected.
    for (const SCase& c : {SCase{0, 1}, SCase{3, 1}, SCase{4, 2}, SCase{8, 0}, SCase{12, 1},
                           SCase{4000000000u, 1 + int(4000000000u / 4 % 3) % 3}})
    {
        exec.framesShown = c.frames;
        EXPECT_EQ(CKeRenderCmd::resolve(binding, exec), fake(c.texture)) << c.frames << " frames";
    }
}

TEST(RenderCmd, SwitchesConditionsAndTimeWindowsDecideWhetherACommandRuns)
{
    struct SCase
    {
        const char* what;
        SKeRenderCommand record;
        bool baking;
        // Scene times are in milliseconds, while StartTime and EndTime in a record are in seconds:
        // a start of 2 is reached at 2000.
        int sceneMs;
        int lastSceneMs;
        bool cut;
        bool runs;
    };
    // A condition travels inside the command's name, after #if, and not as a parameter.
    const auto record = [](const char* name, std::vector<SKeCommandParameter> parameters) {
        return SKeRenderCommand{name, "Probe", {}, {}, std::move(parameters)};
    };
    // In the cases below, mode 1 runs from the start up to but not including the end: with 2 and
    // 4, time 2000 runs and 4000 does not. Mode 2 runs in the one frame that passes the start:
    // with 5, the step from 5000 to 5010 runs, but the step from 4990 to 5000 only arrives there
    // and does not. Its end of 0 does not hold it back.
    const auto window = [&](int mode, float start, float end)
    {
        return record("W", {param("UseStartEnd", float(mode)), param("StartTime", start, false),
                            param("EndTime", end, false)});
    };
    const std::vector<SCase> cases = {
        {"plain", record("C", {}), true, 0, 0, false, true},
        {"disabled when baking, baking", record("C", {param("DisabledWhenBaking", 1)}), true, 0, 0,
         false, false},
        {"disabled when baking, display", record("C", {param("DisabledWhenBaking", 1)}), false, 0,
         0, false, true},
        {"disabled when display", record("C", {param("DisabledWhenDisplay", 1)}), false, 0, 0,
         false, false},
        {"condition true", record("C #if !baking", {}), false, 0, 0, false, true},
        {"condition false", record("C #if !baking", {}), true, 0, 0, false, false},
        {"a NaN condition runs", record("C #if sqrt(-1)", {}), false, 0, 0, false, true},
        {"window 1 before", window(1, 2, 4), false, 1999, 1900, false, false},
        {"window 1 at start", window(1, 2, 4), false, 2000, 1900, false, true},
        {"window 1 at end", window(1, 2, 4), false, 4000, 3900, false, false},
        {"window 2 crossing", window(2, 5, 0), false, 5010, 4990, false, true},
        {"window 2 from the start", window(2, 5, 0), false, 5010, 5000, false, true},
        {"window 2 arriving at the start", window(2, 5, 0), false, 5000, 4990, false, false},
        {"window 2 after", window(2, 5, 0), false, 5050, 5010, false, false},
        {"window 2 after a cut past the start", window(2, 5, 0), false, 9000, 100, true, true},
        {"window 2 after a cut before the start", window(2, 5, 0), false, 4000, 100, true, false},
    };
    for (const SCase& c : cases)
    {
        // A new command and new contexts for each case, so no switch, condition or window carries
        // over from the case before.
        CKeRenderCmdProbe command;
        CKeRenderCmd::SBuildContext build;
        ASSERT_TRUE(command.setup(build, c.record)) << c.what;
        CKeRenderCmd::SExecContext exec;
        exec.baking = c.baking;
        exec.sceneTime = c.sceneMs;
        exec.lastSceneTime = c.lastSceneMs;
        exec.cameraCut = c.cut;
        EXPECT_EQ(command.isEnabled(exec), c.runs) << c.what;
    }
}

} // namespace
