/*
 * Decodes a whole MPEG audio stream held in memory into one buffer of interleaved 16-bit samples.
 * keDecodeMp3 wraps the bytes in a MemoryReader, has openHandle set up an mpg123 handle that pulls
 * from it through readMemory and seekMemory, then appends decoded chunks until the stream ends.
 * The reader has to outlive the handle, which keeps a pointer to it. A failure gives nullopt with
 * the reason in outError, and the samples decoded up to then are dropped.
 */
#include "audio/KeMp3Decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mpg123.h>

namespace
{

// The bytes as a seekable stream for mpg123's reader hooks: seeking lets it
// read the encoder's gapless header and trim the padding at both ends.
struct MemoryReader
{
    std::span<const uint8_t> bytes;
    // Stays within [0, bytes.size()]: readMemory advances it by no more than what is left and
    // seekMemory refuses targets outside, so the subtraction in readMemory cannot wrap.
    size_t cursor = 0;
};

ssize_t readMemory(void* handle, void* buffer, size_t size)
{
    auto& reader = *static_cast<MemoryReader*>(handle);
    const size_t count = std::min(size, reader.bytes.size() - reader.cursor);
    if (count > 0)
        std::memcpy(buffer, reader.bytes.data() + reader.cursor, count);
    reader.cursor += count;
    // Zero at the end of the bytes, which mpg123 takes as end of file.
    return static_cast<ssize_t>(count);
}

off_t seekMemory(void* handle, off_t offset, int whence)
{
    auto& reader = *static_cast<MemoryReader*>(handle);
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = int64_t(reader.cursor);
    else if (whence == SEEK_END)
        base = int64_t(reader.bytes.size());
    else if (whence != SEEK_SET)
        return -1;
    const int64_t target = base + int64_t(offset);
    // The end itself is a valid target: with 1000 bytes, SEEK_END with offset 0 gives 1000 and the
    // next read returns 0; offset 1 is refused and the cursor stays.
    if (target < 0 || target > int64_t(reader.bytes.size()))
        return -1;
    reader.cursor = size_t(target);
    return off_t(target);
}

struct HandleDelete
{
    void operator()(mpg123_handle* handle) const
    {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};
using HandlePtr = std::unique_ptr<mpg123_handle, HandleDelete>;

// Signed 16-bit output at the stream's own rate, mono or stereo.
bool acceptSigned16(mpg123_handle* handle)
{
    // Clears the default formats first, so that signed 16-bit is the one encoding left and
    // keDecodeMp3 may copy the output straight into int16_t samples.
    if (mpg123_format_none(handle) != MPG123_OK)
        return false;
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        if (mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) !=
            MPG123_OK)
            return false;
    return true;
}

HandlePtr openHandle(MemoryReader& reader, std::string& outError)
{
    int error = MPG123_OK;
    HandlePtr handle(mpg123_new(nullptr, &error));
    if (!handle)
    {
        outError = std::string("cannot create the mp3 decoder: ") + mpg123_plain_strerror(error);
        return nullptr;
    }
    mpg123_param(handle.get(), MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // The reader hooks must be in place before the handle is opened on them. No cleanup hook is
    // given, as the reader belongs to the caller.
    if (!acceptSigned16(handle.get()) ||
        mpg123_replace_reader_handle(handle.get(), readMemory, seekMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle.get(), &reader) != MPG123_OK)
    {
        outError = std::string("cannot open the mp3 stream: ") + mpg123_strerror(handle.get());
        return nullptr;
    }
    return handle;
}

} // namespace

std::optional<SKePcm> keDecodeMp3(std::span<const uint8_t> bytes, std::string& outError,
                                  size_t maxDecodedBytes)
{
    // Runs once, on the first call; later calls see the same result, so a failed initialisation is
    // not retried.
    static const int initialised = mpg123_init();
    if (initialised != MPG123_OK)
    {
        outError = "the mp3 decoder does not initialise";
        return std::nullopt;
    }
    MemoryReader reader{bytes};
    HandlePtr handle = openHandle(reader, outError);
    if (!handle)
        return std::nullopt;

    SKePcm pcm;
    std::vector<unsigned char> chunk(64 * 1024);
    for (;;)
    {
        size_t done = 0;
        const int result = mpg123_read(handle.get(), chunk.data(), chunk.size(), &done);
        if (result == MPG123_NEW_FORMAT)
        {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(handle.get(), &rate, &channels, &encoding);
            // The output buffer has one format: a stream that changes it midway is refused.
            if (pcm.channels != 0 && (rate != pcm.sampleRate || channels != pcm.channels))
            {
                outError = "the stream changes its sample rate or channels midway";
                return std::nullopt;
            }
            pcm.sampleRate = int(rate);
            pcm.channels = channels;
        }
        if (done > 0)
        {
            // Counted in bytes and tested before the vector grows, so the samples never pass the
            // limit.
            if ((pcm.samples.size() * 2 + done) > maxDecodedBytes)
            {
                outError = "the decoded music is larger than " +
                           std::to_string(maxDecodedBytes >> 20) + " MiB";
                return std::nullopt;
            }
            const size_t first = pcm.samples.size();
            pcm.samples.resize(first + done / 2);
            std::memcpy(pcm.samples.data() + first, chunk.data(), (done / 2) * 2);
        }
        // Tested after the append, since the last read may deliver bytes along with its result.
        if (result == MPG123_DONE)
            break;
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
        {
            outError =
                std::string("the mp3 stream cannot be decoded: ") + mpg123_strerror(handle.get());
            return std::nullopt;
        }
    }
    if (pcm.channels < 1 || pcm.channels > 2 || pcm.sampleRate <= 0 || pcm.frames() == 0)
    {
        outError = "no audio frame found";
        return std::nullopt;
    }
    // Drops a trailing partial frame: 5 stereo samples count as 2 frames and become 4 samples.
    pcm.samples.resize(size_t(pcm.frames()) * size_t(pcm.channels));
    return pcm;
}
