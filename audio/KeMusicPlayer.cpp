/*
 * Plays one decoded piece through an OpenAL source and keeps its position in sample frames. While
 * state_ is Running the position is read from the source; otherwise heldFrame_ has it, and play()
 * hands that frame to startAt. Reaching the end does not change state_: a source found stopped
 * while Running means the piece is finished, and several methods rely on that reading.
 */
#include "audio/KeMusicPlayer.h"

#include "audio/KeMusicVolume.h"

#include <AL/al.h>
#include <algorithm>
#include <limits>

namespace
{
std::string alErrorText(ALenum error)
{
    const ALchar* text = alGetString(error);
    // A null text would be invalid input for std::string.
    return text ? text : "unknown error";
}
} // namespace

std::unique_ptr<KeMusicPlayer> KeMusicPlayer::create(const SKePcm& pcm, std::string& outError)
{
    const size_t bytes = pcm.samples.size() * sizeof(int16_t);
    // OpenAL takes the byte count as an ALsizei, so a larger buffer is refused before the cast
    // below could cut it.
    if (pcm.frames() <= 0 || (pcm.channels != 1 && pcm.channels != 2) || pcm.sampleRate <= 0 ||
        bytes > size_t(std::numeric_limits<ALsizei>::max()))
    {
        outError = "the decoded music has no playable format";
        return nullptr;
    }
    std::unique_ptr<KeMusicPlayer> player(new KeMusicPlayer());
    player->sampleRate_ = pcm.sampleRate;
    player->channels_ = pcm.channels;
    player->lengthFrames_ = pcm.frames();
    // Clears any error left by earlier calls, so the next check reports this one's.
    alGetError();
    alGenBuffers(1, &player->buffer_);
    if (ALenum error = alGetError(); error != AL_NO_ERROR)
    {
        player->buffer_ = 0;
        outError = "no output buffer: " + alErrorText(error);
        return nullptr;
    }
    alBufferData(player->buffer_, pcm.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                 pcm.samples.data(), ALsizei(bytes), pcm.sampleRate);
    alGenSources(1, &player->source_);
    // Also catches a failed alBufferData, since OpenAL keeps the first error until it is read. On
    // return the destructor frees whatever was made.
    if (ALenum error = alGetError(); error != AL_NO_ERROR)
    {
        outError = "the output takes no music: " + alErrorText(error);
        return nullptr;
    }
    // Music is not placed in the 3D scene: it plays as it was mixed.
    alSourcei(player->source_, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(player->source_, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcei(player->source_, AL_BUFFER, ALint(player->buffer_));
    if (ALenum error = alGetError(); error != AL_NO_ERROR)
    {
        outError = "the output takes no music: " + alErrorText(error);
        return nullptr;
    }
    return player;
}

KeMusicPlayer::~KeMusicPlayer()
{
    if (source_)
    {
        // The source goes first: OpenAL refuses to delete a buffer still attached to a source.
        alSourceStop(source_);
        alDeleteSources(1, &source_);
    }
    if (buffer_)
        alDeleteBuffers(1, &buffer_);
}

int KeMusicPlayer::outputState() const
{
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state;
}

void KeMusicPlayer::startAt(int64_t frame)
{
    // An offset set on a stopped source takes effect at the next alSourcePlay, so the order stop,
    // offset, play starts exactly at the frame.
    alSourceStop(source_);
    if (frame >= lengthFrames_)
        return; // at the end: nothing left to play, the position stays there
    alSourcei(source_, AL_SAMPLE_OFFSET, ALint(frame));
    alSourcePlay(source_);
}

void KeMusicPlayer::play()
{
    if (state_ == State::Running)
        return;
    startAt(heldFrame_);
    state_ = State::Running;
}

void KeMusicPlayer::pause()
{
    if (state_ != State::Running)
        return;
    // Read while state_ is still Running; afterwards positionFrames() would just return the old
    // held frame.
    heldFrame_ = positionFrames();
    alSourcePause(source_);
    state_ = State::Paused;
}

void KeMusicPlayer::stop()
{
    // Must come before alSourceStop: once stopped, the source would look finished and the held
    // frame would become the full length.
    if (state_ == State::Running)
        heldFrame_ = positionFrames();
    alSourceStop(source_);
    state_ = State::Stopped;
}

int64_t KeMusicPlayer::positionFrames() const
{
    if (state_ != State::Running)
        return heldFrame_;
    switch (outputState())
    {
    case AL_PLAYING:
    case AL_PAUSED:
    {
        ALint offset = 0;
        alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
        return offset;
    }
    default:
        // Running but stopped: it played to the end.
        return lengthFrames_;
    }
}

void KeMusicPlayer::setPositionFrames(int64_t frame)
{
    frame = std::clamp<int64_t>(frame, 0, lengthFrames_);
    heldFrame_ = frame;
    if (state_ != State::Running)
        return;
    // A playing source can jump in place. One that ran out has to be started again, and a target
    // at the end has to stop it; startAt does both.
    if (outputState() == AL_PLAYING && frame < lengthFrames_)
        alSourcei(source_, AL_SAMPLE_OFFSET, ALint(frame));
    else
        startAt(frame);
}

int64_t KeMusicPlayer::positionMs() const
{
    return positionFrames() * 1000 / sampleRate_;
}

bool KeMusicPlayer::setPositionMs(int64_t ms)
{
    if (ms < 0)
        return false;
    // Rounded up: the frame at or after the time reads back as the same time.
    const int64_t limit = lengthFrames_ * 1000 / sampleRate_ + 1;
    // Keeps the product below from overflowing on huge times; setPositionFrames then limits the
    // frame to the length.
    const int64_t clamped = std::min(ms, limit);
    // At 44100 Hz, 1 ms gives (44100 + 999) / 1000 = frame 45, which reads back as 1 ms; frame 44
    // would read back as 0.
    setPositionFrames((clamped * sampleRate_ + 999) / 1000);
    return true;
}

void KeMusicPlayer::setLevel(int level)
{
    // The limited value is what level() returns. Level -2000 gives a gain of 0.1.
    level_ = std::clamp(level, KE_MUSIC_LEVEL_SILENT, 0);
    alSourcef(source_, AL_GAIN, keMusicLevelGain(level_));
}
