/*
 * Gives the shader code its file access: reads and existence tests go to the engine's file layer,
 * while replacing, removing and dating use the standard library. Failures come back as return
 * values, and the filesystem calls take an error_code so that they do not throw.
 */
#include "shader/KeShaderFiles.h"

#include "pack/KeFileSystem.h"

#include <fstream>
#include <random>

namespace
{

std::string temporaryNameFor(const std::string& path)
{
    // Several processes may warm one cache folder at once: each writes its
    // own temporary file and the last rename wins with a whole file. One
    // generator for the process: its state is only randomness, never engine
    // state.
    static std::mt19937_64 generator{std::random_device{}()};
    return path + ".tmp" + std::to_string(generator() & 0xffffffffu);
}

EKeFileWrite writeWhole(const std::string& path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return EKeFileWrite::OpenFailed;
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may reach the disk only on close, so the stream is tested afterwards; testing
    // sooner could report a full disk as Written.
    out.close();
    return out ? EKeFileWrite::Written : EKeFileWrite::WriteFailed;
}

void removeQuietly(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace

std::optional<std::vector<uint8_t>> keShaderFileRead(const std::string& path)
{
    return keFileReadAll(path);
}

bool keShaderFileExists(const std::string& path)
{
    return keFileExist(path);
}

EKeFileWrite keShaderFileReplace(const std::string& path, std::span<const uint8_t> bytes)
{
    const std::string temporary = temporaryNameFor(path);
    if (const EKeFileWrite written = writeWhole(temporary, bytes); written != EKeFileWrite::Written)
    {
        removeQuietly(temporary);
        return written;
    }
    std::error_code ec;
    // The temporary file lies in the same folder because a rename cannot cross file systems.
    // Readers find the old file under this path until the rename succeeds.
    std::filesystem::rename(temporary, path, ec);
    if (ec)
    {
        removeQuietly(temporary);
        return EKeFileWrite::WriteFailed;
    }
    return EKeFileWrite::Written;
}

bool keShaderFileRemove(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
    // Removing a file that does not exist sets no error, so that counts as success.
    return !ec;
}

std::optional<std::filesystem::file_time_type> keShaderFileTime(const std::string& path)
{
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec)
        return std::nullopt;
    return time;
}
