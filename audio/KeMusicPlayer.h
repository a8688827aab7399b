// One piece of music on the audio output: its decoded samples in one output
// buffer and a source that plays them. The position is the count of sample
// frames played, so it runs at the pace of the output and never of the wall
// clock, and a position set is exactly the frame that plays next.
// Main thread only; the output mixes on its own thread.
#pragma once

#include "audio/KeMp3Decoder.h"

#include <cstdint>
#include <memory>
#include <string>

class KeMusicPlayer
{
public:
    // Needs a current audio output (KeAudioOutput); null with the reason when
    // the samples cannot be handed to it.
    static std::unique_ptr<KeMusicPlayer> create(const SKePcm& pcm, std::string& outError);
    ~KeMusicPlayer();
    KeMusicPlayer(const KeMusicPlayer&) = delete;
    KeMusicPlayer& operator=(const KeMusicPlayer&) = delete;

    // Plays from the current position (a stopped or paused player goes on
    // where it stood; at the end it stays there).
    void play();
    // Holds the position; play() goes on from it.
    void pause();
    // Stops the output; the position stays where it was, as after pause().
    void stop();
    bool isRunning() const { return state_ == State::Running; }

    // Sample frames played since the start; the length once it ran to the end.
    int64_t positionFrames() const;
    // Moves to the frame, limited to [0, length]; a running player goes on
    // from there.
    void setPositionFrames(int64_t frame);

    // Milliseconds: the position's frame count converted down, and the first
    // frame at or after the given time, so setting a time and reading it back
    // gives the same time. False for a negative time.
    int64_t positionMs() const;
    bool setPositionMs(int64_t ms);

    // Hundredths of a decibel, 0 (full) to -10000 (silent).
    void setLevel(int level);
    int level() const { return level_; }

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    int64_t lengthFrames() const { return lengthFrames_; }

private:
    enum class State
    {
        Stopped,
        Paused,
        Running,
    };

    KeMusicPlayer() = default;
    // The output's own state: playing, paused, or stopped (never started or
    // ran to its end).
    int outputState() const;
    void startAt(int64_t frame);

    unsigned buffer_ = 0;
    unsigned source_ = 0;
    int sampleRate_ = 0;
    int channels_ = 0;
    int64_t lengthFrames_ = 0;
    State state_ = State::Stopped;
    int64_t heldFrame_ = 0; // the position while not running
    int level_ = 0;
};
