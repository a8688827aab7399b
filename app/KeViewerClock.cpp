/*
 * Scene time is the caller's now minus base_ while the clock runs, and the stored pausedTime_
 * while it is paused. Each frame picks the time to show, with the music's position going before
 * the caller's clock, then applies the keys and, if still running, checks both ends. start must
 * come first, as it sets base_. userSeek_ and dirty_ stay set until a take call reads and clears
 * them.
 */
#include "app/KeViewerClock.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kSeekPaused = 5;
constexpr int kSeekPausedShift = 50;
constexpr int kSeekRunning = 10;
constexpr int kSeekRunningShift = 100;
} // namespace

// With frameStart 10 and 30 fps, frame 40 gives (40 - 10) * 1000 / 30 = 1000 ms. A result that
// overflows to infinity also becomes 0.
double keViewerFrameToMs(double frame, int frameStart, float fps)
{
    if (!(std::isfinite(fps) && fps != 0.0f))
        return 0.0;
    const double ms = (frame - frameStart) * 1000.0 / fps;
    return std::isfinite(ms) ? ms : 0.0;
}

double keViewerMsToFrame(int ms, int frameStart, float fps)
{
    if (!std::isfinite(fps))
        return frameStart;
    return frameStart + double(fps) * ms / 1000.0;
}

KeViewerClock::KeViewerClock(int length, KeViewerMusic* music, int musicOffset)
    : length_(std::max(0, length)), music_(music), musicOffset_(musicOffset)
{
}

int KeViewerClock::clamp(int ms) const
{
    return std::clamp(ms, 0, length_);
}

void KeViewerClock::start(int now, int t0, bool paused)
{
    base_ = now - clamp(t0);
    if (paused)
    {
        paused_ = true;
        pausedTime_ = now - base_;
    }
    else if (music_)
    {
        music_->setPosition(now + musicOffset_ - base_);
        music_->play();
    }
    shownTime_ = clamp(now - base_);
}

bool KeViewerClock::takeUserSeek()
{
    const bool seek = userSeek_;
    userSeek_ = false;
    return seek;
}

bool KeViewerClock::takeDirty()
{
    const bool dirty = dirty_;
    dirty_ = false;
    return dirty;
}

void KeViewerClock::frame(int now, const SKeViewerKeys& keys)
{
    int t = now - base_;
    if (music_ && !paused_)
    {
        const int p = music_->position();
        // A position of -1 leaves t on the caller's clock, so the scene runs on without the
        // music's answer.
        if (p != -1)
            t = p - musicOffset_;
    }
    shownTime_ = clamp(paused_ ? pausedTime_ : t);

    if (keys.toggleLoop)
        loop_ = !loop_;
    // The pause toggles before the seeks, so a seek in the same frame uses the new state and its
    // step size.
    if (keys.togglePause)
        togglePause(now);
    if (keys.forward)
        seek(now, keys.shift ? kSeekPausedShift : kSeekPaused,
             keys.shift ? kSeekRunningShift : kSeekRunning);
    if (keys.backward)
        seek(now, -(keys.shift ? kSeekPausedShift : kSeekPaused),
             -(keys.shift ? kSeekRunningShift : kSeekRunning));
    pausedTime_ = clamp(pausedTime_);
    // A paused frame shows where the keys just put it, not a frame late:
    // the scene is animated only when the paused time changes.
    shownTime_ = clamp(paused_ ? pausedTime_ : shownTime_);
    if (!paused_)
        holdAtEnds(now);
}

void KeViewerClock::togglePause(int now)
{
    if (paused_)
    {
        userSeek_ = true;
        // Resuming at the very end would stop again in the same frame, so it starts over from 0.
        if (pausedTime_ == length_)
            pausedTime_ = 0;
        base_ = now - pausedTime_;
        paused_ = false;
        if (music_)
        {
            music_->setPosition(pausedTime_ + musicOffset_);
            // Music that was never paused, as after a paused start, has nothing to resume and must
            // be played.
            if (musicPaused_)
                music_->resume();
            else
                music_->play();
            musicPaused_ = false;
        }
        return;
    }
    pauseMusic();
    // shownTime_ may come from the music, so the pause freezes the frame on screen rather than now
    // - base_.
    pausedTime_ = shownTime_;
    paused_ = true;
}

// Forward and backward alike: a seek is the user's, whichever way it goes.
void KeViewerClock::seek(int now, int step, int runningStep)
{
    userSeek_ = true;
    if (paused_)
    {
        pausedTime_ += step;
        return;
    }
    // An earlier base_ means a later time: at now 1500, base_ 1000 and step 100, the time goes
    // from 500 to 600.
    base_ -= runningStep;
    if (music_)
        music_->setPosition(now + musicOffset_ - base_);
}

void KeViewerClock::pauseMusic()
{
    if (!music_)
        return;
    music_->pause();
    musicPaused_ = true;
}

void KeViewerClock::holdAtEnds(int now)
{
    // A backward seek past the start puts base_ after now; the clock then pauses at 0.
    if (now < base_)
    {
        base_ = now;
        dirty_ = true;
        paused_ = true;
        pausedTime_ = 0;
        pauseMusic();
        return;
    }
    if (now - base_ < length_)
        return;
    if (loop_)
    {
        // Adding the length keeps the overshoot: with length 1000, time 1010 becomes 10.
        base_ += length_;
        // The music goes round with the clock; left alone it would run on
        // past the end and hold the clock there.
        if (music_)
            music_->setPosition(now - base_ + musicOffset_);
        return;
    }
    pausedTime_ = length_;
    base_ = now - length_;
    paused_ = true;
    pauseMusic();
}

void KeViewerClock::moveTo(int now, int t)
{
    if (paused_)
    {
        // t is stored as given; the next frame holds it to the scene.
        pausedTime_ = t;
    }
    else
    {
        base_ = now - t;
        if (music_)
            music_->setPosition(musicOffset_ + t);
    }
    dirty_ = true;
}
