/*
 * Opens the default OpenAL device, makes a context on it current and reads the device's name and
 * rate. The object owns both handles, and its destructor gives them back in reverse order, since a
 * device cannot be closed while it still has a context.
 */
#include "audio/KeAudioOutput.h"

#include "platform/KeSoundOutput.h"

#include <AL/al.h>
#include <AL/alc.h>

std::unique_ptr<KeAudioOutput> KeAudioOutput::open(std::string& outError)
{
    // The backend is chosen at the library's first call: decide before it.
    static const bool silent = keChooseSilentAudioWhenNoOutput();
    (void)silent;
    std::unique_ptr<KeAudioOutput> output(new KeAudioOutput());
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device)
    {
        outError = "no audio output device opens";
        return nullptr;
    }
    // Stored at once, so that the failure return below closes the device through the destructor.
    output->device_ = device;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE)
    {
        outError = "the audio output device gives no context";
        // Not yet stored in output, so the destructor would not destroy it.
        if (context)
            alcDestroyContext(context);
        return nullptr;
    }
    output->context_ = context;
    if (const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER))
        output->deviceName_ = name;
    ALCint rate = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    output->mixRate_ = rate;
    return output;
}

KeAudioOutput::~KeAudioOutput()
{
    if (context_)
    {
        // A current context cannot be destroyed; another one that is current is left alone.
        if (alcGetCurrentContext() == static_cast<ALCcontext*>(context_))
            alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context_));
    }
    if (device_)
        alcCloseDevice(static_cast<ALCdevice*>(device_));
}
