// The scene viewer's clock: the time of the shown frame, paused, scrubbed by
// keys, looped, and driven by the scene's music while it plays. Kept apart
// from the window so it can be run frame by frame with any inputs.
#pragma once

#include <cstdint>

// What the clock asks of the scene's music (music 1 in the viewer).
class KeViewerMusic
{
public:
    virtual ~KeViewerMusic() = default;
    // The position in ms, or -1 when the music cannot tell.
    virtual int position() = 0;
    virtual void setPosition(int ms) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
};

// What the keys asked of the clock in one frame.
struct SKeViewerKeys
{
    bool toggleLoop = false;
    bool togglePause = false;
    bool forward = false;
    bool backward = false;
    bool shift = false;
};

// Frame numbers and milliseconds of a scene; a frame rate of 0 (or one that
// is not a number) maps every frame to 0 ms instead of dividing by it.
double keViewerFrameToMs(double frame, int frameStart, float fps);
double keViewerMsToFrame(int ms, int frameStart, float fps);

class KeViewerClock
{
public:
    // length: the scene's length in ms; music: null when the scene plays
    // without; musicOffset: the music's position at scene time 0.
    KeViewerClock(int length, KeViewerMusic* music, int musicOffset);

    // Starts at t0 (ms, held to the scene); paused or playing the music
    // from there.
    void start(int now, int t0, bool paused);
    // One frame: reads the music, applies the keys, wraps or stops at the
    // ends. The shown time is then up to date.
    void frame(int now, const SKeViewerKeys& keys);
    // Moves to t (a Layout frame, a reloaded scene), keeping the pause.
    void moveTo(int now, int t);

    // The scene changed under the clock: new length and music offset.
    void setLength(int length) { length_ = length; }
    void setMusicOffset(int offset) { musicOffset_ = offset; }

    int shownTime() const { return shownTime_; }
    int pausedTime() const { return pausedTime_; }
    bool isPaused() const { return paused_; }
    bool isLooping() const { return loop_; }
    int musicOffset() const { return musicOffset_; }
    // Set by a key that moved the clock or resumed it; taking it clears it.
    bool takeUserSeek();
    // The scene must be animated again although the clock stands still;
    // taking it clears it.
    bool takeDirty();
    void setDirty() { dirty_ = true; }
    bool isDirty() const { return dirty_; }

private:
    int clamp(int ms) const;
    void togglePause(int now);
    void seek(int now, int step, int runningStep);
    void pauseMusic();
    void holdAtEnds(int now);

    int length_;
    KeViewerMusic* music_;
    int musicOffset_;
    int base_ = 0;
    bool paused_ = false;
    int pausedTime_ = 0;
    int shownTime_ = 0;
    bool dirty_ = false;
    bool loop_ = false;
    bool musicPaused_ = false;
    bool userSeek_ = false;
};
