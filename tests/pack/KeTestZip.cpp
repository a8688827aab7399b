/*
 * Builds small zip files with libzip and provides the temporary directories that the tests keep
 * them in. The byte form goes through a file on disk, which it removes again.
 */
#include "tests/pack/KeTestZip.h"

#include <fstream>
#include <iterator>
#include <random>
#include <zip.h>

bool keTestWriteZip(const std::filesystem::path& path, const KeZipEntries& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto& [name, content] : entries)
    {
        // The final 0 leaves the buffer with the caller, and libzip reads it only in zip_close, so
        // entries must stay alive until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0)
        {
            // zip_file_add takes over the source only on success, so after a failure it is still
            // ours to free.
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

std::vector<uint8_t> keTestZipBytes(const std::filesystem::path& dir, const KeZipEntries& entries)
{
    const auto path = dir / "bytes.zip";
    if (!keTestWriteZip(path, entries))
        return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

std::filesystem::path keTestTempDir(const std::string& prefix)
{
    std::random_device random;
    for (;;)
    {
        auto dir = std::filesystem::temp_directory_path() /
                   (prefix + "-" + std::to_string(random()) + std::to_string(random()));
        // Returns false if the name already exists; the loop then draws another, so no directory
        // is ever shared.
        if (std::filesystem::create_directory(dir))
            return dir;
    }
}
