/*
 * Hands each entry to libzip as a buffer that is not copied, and leaves reading, deflating and
 * writing to zip_close. The held buffers must therefore outlive the libzip archive, so they are
 * cleared only after it is closed or discarded. A null archive pointer marks the writer as closed.
 * Whether to deflate is settled when an entry is added, by a trial on its first bytes.
 */
#include "pack/KeZipWriter.h"

#include <algorithm>
#include <fstream>
#include <zip.h>
#include <zlib.h>

namespace
{

constexpr zip_uint32_t kDeflateLevel = 6;

// Music, JPEG and PNG files do not shrink: stored, the mount reads them in
// place instead of inflating a copy. A sample from the start decides.
bool worthDeflating(const std::vector<uint8_t>& bytes)
{
    constexpr size_t kSample = 16 << 10;
    const size_t sample = std::min(bytes.size(), kSample);
    // Short files, empty ones included, are deflated without a trial.
    if (sample < 256)
        return true;
    uLongf packed = compressBound(sample);
    std::vector<Bytef> out(packed);
    if (compress2(out.data(), &packed, bytes.data(), sample, static_cast<int>(kDeflateLevel)) !=
        Z_OK)
        return true;
    // Deflate must save more than 1/32 of the sample: a full 16384 bytes must pack below 15872.
    return packed < sample - sample / 32;
}

std::string archiveError(zip_t* archive)
{
    const char* text = zip_strerror(archive);
    return text ? text : "unknown libzip error";
}

} // namespace

std::unique_ptr<KeZipWriter> KeZipWriter::create(const std::string& path, std::string& outError)
{
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
    {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        outError = path + ": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        return nullptr;
    }
    return std::unique_ptr<KeZipWriter>(new KeZipWriter(archive, path));
}

KeZipWriter::~KeZipWriter()
{
    // Runs before the members are destroyed, so the buffers still exist while libzip lets go of
    // them.
    if (archive_)
        zip_discard(archive_);
}

bool KeZipWriter::contains(const std::string& entryName) const
{
    return archive_ && zip_name_locate(archive_, entryName.c_str(), 0) >= 0;
}

bool KeZipWriter::add(const std::string& entryName, std::vector<uint8_t> bytes,
                      std::string& outError)
{
    if (!archive_)
    {
        outError = "the archive is closed";
        return false;
    }
    // A std::list never moves its elements as it grows, so the pointers libzip holds for earlier
    // entries stay valid.
    const std::vector<uint8_t>& kept = held_.emplace_back(std::move(bytes));
    zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
    if (!source)
    {
        held_.pop_back();
        outError = archiveError(archive_);
        return false;
    }
    // Without ZIP_FL_OVERWRITE a name already present fails here. On success the archive owns the
    // source; on failure it must be freed here, before its buffer goes.
    const zip_int64_t index = zip_file_add(archive_, entryName.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0)
    {
        zip_source_free(source);
        held_.pop_back();
        outError = archiveError(archive_);
        return false;
    }
    const zip_int32_t method = worthDeflating(kept) ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
    if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), method,
                                 kDeflateLevel) != 0)
    {
        outError = archiveError(archive_);
        return false;
    }
    ++entryCount_;
    bytesIn_ += kept.size();
    return true;
}

bool KeZipWriter::close(std::string& outError, std::function<void(double)> progress)
{
    if (!archive_)
    {
        outError = "the archive is closed";
        return false;
    }
    // Kept in a member because libzip stores only a plain function and `this`, and calls them from
    // inside zip_close.
    progress_ = std::move(progress);
    if (progress_)
        zip_register_progress_callback_with_state(
            archive_, 0.01,
            [](zip_t*, double done, void* self)
            { static_cast<KeZipWriter*>(self)->progress_(done); },
            nullptr, this);
    // A failed zip_close leaves the archive open, so it has to be discarded before the buffers are
    // cleared.
    if (zip_close(archive_) != 0)
    {
        outError = archiveError(archive_);
        zip_discard(archive_);
        archive_ = nullptr;
        held_.clear();
        return false;
    }
    archive_ = nullptr;
    held_.clear();
    // libzip writes no file for an archive without entries; an empty
    // archive is still an archive (only its end record).
    if (entryCount_ == 0)
    {
        // The 18 bytes not listed are zero, which reads as no entries, an empty directory and no
        // comment.
        const char endRecord[22] = {'P', 'K', 5, 6};
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        if (!out.write(endRecord, sizeof endRecord))
        {
            outError = path_ + ": cannot write the empty archive";
            return false;
        }
    }
    return true;
}
