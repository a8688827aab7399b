/*
 * Plays a loaded demo step by step. Each keDemoStep works out the demo time, enters the next part
 * when its time has come, runs that part's extras, shaders and faders, animates the main scene and
 * presents the frame. SKeDemoClock carries the state between steps: current part, scene, music and
 * the base of the clock. keDemoPlay loads the demo, sets the clock base and repeats the step until
 * the window closes, Escape is pressed or the last part is reached.
 */
#include "demo/KeDemoTimeline.h"

#include "app/KeEngine.h"
#include "app/KeFrameCommands.h"
#include "app/KeInput.h"
#include "audio/KeMusic.h"
#include "core/KeLog.h"
#include "overlay/KeOverlay.h"
#include "render/KeRendering.h"
#include "scene/KeCamera.h"
#include "scene/KeLights.h"
#include "scene/KeSceneRegistry.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{

constexpr int kSeekForward = 30;
constexpr int kSeekForwardShift = 120;
constexpr int kSeekBackward = 2;
constexpr int kSeekBackwardShift = 20;

// The demo time at which a part's music starts. A part that also restarts
// the clock starts its music at the restarted clock's 0: the music's
// position then reads as that clock, so music and clock stay in step.
int musicStartOf(const SKeDemoPart& part)
{
    return part.timeReset != 0 ? 0 : part.time;
}

// An extra is out of view until its window opens.
void putOutOfView(SKeDemoExtra& extra)
{
    keHideScene(extra.ids.scene);
    extra.active = false;
}

// Hides the extras of the part being left and deletes the scenes marked for flushing; the others
// stay loaded until keDemoUnload.
void leavePart(SKeDemoPart& old)
{
    for (SKeDemoExtra& extra : old.extras)
    {
        if (extra.ids.scene == -1)
            continue;
        putOutOfView(extra);
        if (extra.flushObjects != 0)
        {
            keDeleteScene(extra.ids.scene);
            extra.ids.scene = -1; // deleted once: unloading skips it
        }
    }
    if (old.flushObjects != 0 && old.ids.scene != -1)
    {
        keDeleteScene(old.ids.scene);
        old.ids.scene = -1;
    }
}

// 0 when the step goes on, 1 when the end marker was reached.
int switchPart(SKeDemo& demo, SKeDemoClock& clock, int now, int& t)
{
    const int next = clock.part + 1;
    // At most one part is entered per step, so after a jump over several parts each is still
    // entered in turn, one per step.
    if (next >= int(demo.parts.size()) || t < demo.parts[size_t(next)].time)
        return 0;
    clock.part = next;
    // The last part is only the end marker: its time ends the demo and its scene is not shown.
    if (next == int(demo.parts.size()) - 1)
    {
        clock.finished = true;
        return 1;
    }
    SKeDemoPart& part = demo.parts[size_t(next)];
    SKeDemoPart* old = next > 0 ? &demo.parts[size_t(next - 1)] : nullptr;
    if (part.musicId != -1 && clock.musicId != -1)
        keStopMusic(clock.musicId);
    // A part without a scene of its own leaves the current one on show, so nothing is hidden or
    // flushed for it.
    if (part.ids.scene != -1 && clock.sceneId != -1)
    {
        keHideScene(clock.sceneId);
        if (old)
        {
            // The old scene may be the one shown: it is no longer.
            if (old->flushObjects != 0 && old->ids.scene == clock.sceneId)
                clock.sceneId = -1;
            leavePart(*old);
        }
    }
    if (part.musicId != -1)
    {
        clock.musicId = part.musicId;
        kePlayMusic(clock.musicId);
        clock.musicStart = musicStartOf(part);
    }
    if (part.timeReset != 0)
    {
        // Restarts the clock: if now is 90000, a timer value of 90500 later gives 500. t is
        // cleared as well, so the rest of this step already runs on the new clock.
        clock.base = now;
        t = 0;
    }
    keSetCameraRange(part.cameraNear, part.cameraFar);
    if (part.ids.scene != -1)
    {
        clock.sceneId = part.ids.scene;
        keShowScene(clock.sceneId);
        for (SKeDemoExtra& extra : part.extras)
            if (extra.ids.scene != -1)
                putOutOfView(extra);
    }
    return 0;
}

void runExtras(SKeDemoPart& part, int t)
{
    for (SKeDemoExtra& extra : part.extras)
    {
        if (extra.ids.scene == -1)
            continue;
        // The window includes its start and excludes its end: time 2000 and length 3000 cover 2000
        // to 4999. At 2500 the extra is animated at its own time 500.
        const bool inside = extra.time <= t && t < extra.time + extra.length;
        if (inside && !extra.active)
        {
            keShowScene(extra.ids.scene);
            extra.active = true;
        }
        if (inside)
            keAnimateScene(extra.ids.scene, t - extra.time);
        else if (extra.active)
            putOutOfView(extra);
    }
}

void endShader(const SKeDemoCameraEffects& effects, SKeDemoShader& shader)
{
    effects.hide(shader.cameraEffect);
    shader.active = false;
    shader.done = true;
}

// A starting shader ends whichever one is still showing, also one started
// in an earlier step: overlapping windows hand over, they never stack.
void runShaders(SKeDemoPart& part, int t)
{
    const SKeDemoCameraEffects effects = keDemoCameraEffectsInUse();
    for (SKeDemoShader& shader : part.shaders)
    {
        if (shader.cameraEffect == -1)
            continue;
        const bool inside = shader.time <= t && t < shader.time + shader.length;
        // The done flag keeps a shader that was handed over from returning: with windows 0 to 5000
        // and 3000 to 8000, the first ends at 3000 and would otherwise start again in the next
        // step.
        if (inside && !shader.active && !shader.done)
        {
            for (SKeDemoShader& other : part.shaders)
                if (other.active && &other != &shader)
                    endShader(effects, other);
            effects.show(shader.cameraEffect);
            shader.active = true;
        }
        else if (shader.active && t >= shader.time + shader.length)
        {
            endShader(effects, shader);
        }
    }
}

void runFaders(SKeDemoPart& part, int t)
{
    SKeDemoFader* started = nullptr;
    for (SKeDemoFader& fader : part.faders)
    {
        const bool inside = fader.time <= t && t < fader.time + fader.length;
        if (inside && !fader.active && !fader.done)
        {
            // Of several faders that open in the same step, the last in the list wins; the ones
            // before it are marked done.
            if (started && started->active)
            {
                keStopFade();
                started->active = false;
                started->done = true;
            }
            if (fader.fadeIn)
                keFadeIn(fader.fadeLength, fader.colour);
            else
                keFadeOut(fader.fadeLength, fader.colour);
            fader.active = true;
            started = &fader;
        }
        else if (fader.active && t >= fader.time + fader.length)
        {
            keStopFade();
            fader.active = false;
            fader.done = true;
        }
    }
}

void present(const SKeDemoStepOptions& options)
{
    if (options.present == EKeDemoPresent::Skip)
    {
        // Nothing is drawn: the queued 2D draws are dropped as a drawn frame
        // would have used them up.
        keFlushOverlay();
        return;
    }
    keRenderFrame(options.beforePresent);
}

// Moving the music moves the whole demo, because keDemoTime reads the music's position. Right wins
// when both keys are down.
void seekMusic(const SKeDemoClock& clock)
{
    if (clock.musicId == -1)
        return;
    const bool right = keRightKey();
    const bool left = keLeftKey();
    if (!right && !left)
        return;
    const bool shift = keShiftKey();
    const int step = right ? (shift ? kSeekForwardShift : kSeekForward)
                           : -(shift ? kSeekBackwardShift : kSeekBackward);
    const int position = keGetMusicPosition(clock.musicId);
    if (position < 0)
        return;
    // Stops at the beginning: position 15 with a step of -20 becomes 0.
    keSetMusicPosition(clock.musicId, std::max(0, position + step));
}

} // namespace

// An explicit time takes precedence, then the music's position, so that picture and sound stay
// together. The timer serves when there is no music or its position is -1.
int keDemoTime(const SKeDemoClock& clock, int time)
{
    if (time != -1)
        return time - clock.base;
    if (clock.musicId != -1)
        if (const int position = keGetMusicPosition(clock.musicId); position != -1)
            return position + clock.musicStart;
    return keTimer() - clock.base;
}

int keDemoStep(SKeDemo& demo, SKeDemoClock& clock, int time, const SKeDemoStepOptions& options)
{
    int t = keDemoTime(clock, time);
    // Taken from the given time or the timer, not from the music, because switchPart may store it
    // as the new clock base.
    const int now = time != -1 ? time : keTimer();
    if (switchPart(demo, clock, now, t) != 0)
        return 0;
    if (clock.part >= 0)
    {
        SKeDemoPart& part = demo.parts[size_t(clock.part)];
        runExtras(part, t);
        if (part.paletteId != -1 && part.paletteId != clock.paletteId)
            clock.paletteId = part.paletteId;
        runShaders(part, t);
        runFaders(part, t);
    }
    if (clock.sceneId != -1)
    {
        const SKeDemoPart& part = demo.parts[size_t(clock.part)];
        // With an offset of 10000, demo time 12500 shows the scene at 2500.
        keAnimateScene(clock.sceneId, t - part.sceneTimeOffset);
    }
    else
        keColorBackdrop(0);
    present(options);
    return 0;
}

int keDemoStartAt(SKeDemo& demo, SKeDemoClock& clock, int startPart)
{
    if (startPart >= int(demo.parts.size()))
        return -1;
    if (startPart <= 0)
        return 0;
    const SKeDemoPart& start = demo.parts[size_t(startPart)];
    // One part before the wanted one, so that the first step enters it through switchPart and does
    // the usual work of showing its scene and starting its music.
    clock.part = startPart - 1;
    // Makes the timer read the part's start time: base 1000 and start 60000 give base -59000, so
    // timer 1000 reads as 60000.
    clock.base -= start.time;
    for (int j = startPart - 1; j >= 0; --j)
    {
        const SKeDemoPart& part = demo.parts[size_t(j)];
        if (part.musicId == -1)
            continue;
        clock.musicId = part.musicId;
        kePlayMusic(part.musicId);
        clock.musicStart = musicStartOf(part);
        // The music is placed where it would have been by then: started at 45000, it stands at
        // 15000 for a part starting at 60000. keDemoTime adds the 45000 back.
        keSetMusicPosition(part.musicId, start.time - musicStartOf(part));
        break;
    }
    return 0;
}

int keDemoLoadForPlaying(SKeDemo& demo, const char* path)
{
    SKeDemoIds ids;
    const int loaded = keDemoLoad(demo, path, ids);
    if (loaded != 0)
    {
        // A failed or interrupted load may already have made scenes or music, which are deleted
        // here.
        keDemoUnload(demo);
        return loaded;
    }
    for (const SKeDemoPart& part : demo.parts)
        if (part.ids.scene != -1)
            kePrepareSceneRender(part.ids.scene);
    keRenderDummy();
    // Lets the driver finish the first uploads before the clock starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
}

int keDemoPlay(const char* path, int startPart)
{
    KeEngineDevice* engine = keEngineDevice();
    if (!engine || !engine->device)
    {
        keReport(KE_LOG_ERROR | KE_REPORT_BOX, -1, "Fail to load %s", path ? path : "(no path)");
        return -1;
    }
    SKeDemo demo;
    if (const int loaded = keDemoLoadForPlaying(demo, path); loaded != 0)
        return loaded == 1 ? 0 : -1; // closing the window while loading is no failure

    SKeDemoClock clock;
    // Taken after loading, so the loading time does not count as demo time.
    clock.base = keTimer();
    if (startPart > 0 && keDemoStartAt(demo, clock, startPart) != 0)
    {
        keReport(KE_LOG_ERROR | KE_REPORT_BOX, -1, "Start part %d: the demo has %d parts",
                 startPart, int(demo.parts.size()));
        keDemoUnload(demo);
        return -1;
    }
    while (engine->device->run())
    {
        if (keEscapeKeyEverPressed() || clock.finished)
            break;
        keDemoStep(demo, clock, -1);
        // Seeking needs an explicit start part: 0 plays from the beginning with the arrow keys
        // active, -1 without them.
        if (startPart >= 0)
            seekMusic(clock);
    }
    // The loop can end in the middle of a fade, which would otherwise outlive the demo.
    keStopFade();
    keDemoUnload(demo);
    return 0;
}
