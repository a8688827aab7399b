// The process's audio output: one OpenAL device and its current context.
// Without a sound card it is OpenAL Soft's silent backend, which still mixes
// at real-time pace, so positions advance as on a sound card.
#pragma once

#include <memory>
#include <string>

class KeAudioOutput
{
public:
    // The default output; null (with the reason) when none opens.
    static std::unique_ptr<KeAudioOutput> open(std::string& outError);
    ~KeAudioOutput();
    KeAudioOutput(const KeAudioOutput&) = delete;
    KeAudioOutput& operator=(const KeAudioOutput&) = delete;

    const std::string& deviceName() const { return deviceName_; }
    // The mixing rate of the device.
    int mixRate() const { return mixRate_; }

private:
    KeAudioOutput() = default;
    void* device_ = nullptr;  // ALCdevice
    void* context_ = nullptr; // ALCcontext
    std::string deviceName_;
    int mixRate_ = 0;
};
