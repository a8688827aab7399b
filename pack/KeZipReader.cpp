/*
 * Opens a zip archive held in memory only after two views of it agree and its entries pass the
 * limits. openChecked walks the local headers first, then lets libzip open the same bytes and
 * compares each directory entry with its header, and last checks names, duplicates and unpacked
 * sizes; a failure leaves a message in outError and no open archive. keCheckZipArchive closes the
 * archive at that point, while KeZipReader keeps the handle for reads by index. The archive bytes
 * are not copied, so they must outlive a reader.
 */
#include "pack/KeZipReader.h"

#include "core/KeByteReader.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_map>
#include <zip.h>

namespace
{

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint32_t kZip64Marker = 0xffffffff;

struct LocalEntry
{
    std::string name;
    uint16_t method = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
};

std::string lowerCase(std::string text)
{
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Entry names come from the archive and may hold any byte: one with a newline between a and b is
// shown as 'a?b'.
std::string quoted(const std::string& name)
{
    std::string shown;
    for (const char c : name)
        shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    return "'" + shown + "'";
}

// The entries as Irrlicht's zip reader finds them: local headers one after the
// other from the start of the archive, until something else begins.
bool walkLocalHeaders(std::span<const uint8_t> bytes, const SKeZipLimits& limits,
                      std::vector<LocalEntry>& out, std::string& outError)
{
    KeByteReader reader(bytes);
    // The fixed part of a header takes 30 bytes, so a stored 10-byte entry with a 5-byte name and
    // no extra field puts the next signature 45 bytes further on. The walk normally ends at the
    // central directory. Other bytes at the very start end it with no entries, and the count
    // comparison in openAndCompare then catches any difference.
    while (reader.remaining() >= 4)
    {
        const size_t start = reader.offset();
        uint32_t signature = 0;
        reader.readLE(signature);
        if (signature != kLocalHeaderSignature)
            break;
        uint16_t version = 0, flags = 0, method = 0, time = 0, date = 0, nameLength = 0,
                 extraLength = 0;
        uint32_t crc = 0, compressedSize = 0, size = 0;
        if (!reader.readLE(version) || !reader.readLE(flags) || !reader.readLE(method) ||
            !reader.readLE(time) || !reader.readLE(date) || !reader.readLE(crc) ||
            !reader.readLE(compressedSize) || !reader.readLE(size) || !reader.readLE(nameLength) ||
            !reader.readLE(extraLength))
        {
            outError = "an entry header at offset " + std::to_string(start) + " is cut short";
            return false;
        }
        const auto name = reader.bytes(nameLength);
        if (!name || !reader.skip(extraLength))
        {
            outError = "an entry name at offset " + std::to_string(start) + " is cut short";
            return false;
        }
        LocalEntry entry;
        entry.name.assign(name->begin(), name->end());
        entry.method = method;
        entry.compressedSize = compressedSize;
        entry.size = size;
        if ((flags & kFlagEncrypted) != 0)
        {
            outError = "entry " + quoted(entry.name) + " is encrypted";
            return false;
        }
        // With this flag the header's size fields cannot be relied on, and without the compressed
        // size the walk cannot find the next header.
        if ((flags & kFlagDataDescriptor) != 0)
        {
            outError = "entry " + quoted(entry.name) + " keeps its sizes after its data";
            return false;
        }
        // The marker means the real size sits in the extra field, which the walk skips unread.
        if (compressedSize == kZip64Marker || size == kZip64Marker)
        {
            outError = "entry " + quoted(entry.name) + " needs 64-bit sizes";
            return false;
        }
        if (method != kMethodStored && method != kMethodDeflated)
        {
            outError = "entry " + quoted(entry.name) + " uses compression method " +
                       std::to_string(method);
            return false;
        }
        if (method == kMethodStored && compressedSize != size)
        {
            outError = "stored entry " + quoted(entry.name) + " has two sizes";
            return false;
        }
        if (!reader.skip(compressedSize))
        {
            outError = "the data of entry " + quoted(entry.name) + " runs past the archive";
            return false;
        }
        if (out.size() >= limits.maxEntries)
        {
            outError = "more than " + std::to_string(limits.maxEntries) + " entries";
            return false;
        }
        out.push_back(std::move(entry));
    }
    return true;
}

bool checkEntries(const std::vector<SKeZipEntry>& entries, const SKeZipLimits& limits,
                  std::string& outError)
{
    std::set<std::string> seen;
    uint64_t total = 0;
    for (const SKeZipEntry& entry : entries)
    {
        if (!keIsSafeEntryName(entry.name))
        {
            outError = "entry name " + quoted(entry.name) + " leaves the archive's root";
            return false;
        }
        // The mount looks names up ignoring case: two that differ in case
        // only would leave it to chance which one a file open gets.
        if (!seen.insert(lowerCase(entry.name)).second)
        {
            outError = "entry " + quoted(entry.name) + " is named twice";
            return false;
        }
        if (entry.size > limits.maxEntrySize)
        {
            outError = "entry " + quoted(entry.name) + " would unpack to " +
                       std::to_string(entry.size) + " bytes, more than the limit of " +
                       std::to_string(limits.maxEntrySize);
            return false;
        }
        // The sum is tested at every step, so the loop stops at the first entry that goes over:
        // with a total limit of 100, sizes 60, 30 and 20 fail on the third, at 110.
        total += entry.size;
        if (total > limits.maxTotalSize)
        {
            outError = "the entries would unpack to more than the limit of " +
                       std::to_string(limits.maxTotalSize) + " bytes";
            return false;
        }
    }
    return true;
}

// Opens with libzip and compares its view (the central directory) with the
// local headers.
zip_t* openAndCompare(std::span<const uint8_t> bytes, const std::vector<LocalEntry>& local,
                      std::vector<SKeZipEntry>& out, std::string& outError)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer: it reads from the caller's memory for as long as
    // the archive is open.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive =
        source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive)
    {
        outError = std::string("not a readable zip archive (") + zip_error_strerror(&error) + ")";
        zip_error_fini(&error);
        // An archive that opened owns its source; after a failed open the source still belongs to
        // this function.
        if (source)
            zip_source_free(source);
        return nullptr;
    }
    zip_error_fini(&error);

    std::unordered_map<std::string, const LocalEntry*> byName;
    for (const LocalEntry& entry : local)
        byName.emplace(entry.name, &entry);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // Equal counts and a match for each directory entry, together with the refusal of repeated
    // names in checkEntries, mean that headers and directory pair off one to one.
    if (count < 0 || static_cast<size_t>(count) != local.size())
    {
        outError = "its directory lists " + std::to_string(count) + " entries, its headers " +
                   std::to_string(local.size());
        zip_close(archive);
        return nullptr;
    }
    for (zip_int64_t i = 0; i < count; ++i)
    {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        // Raw names can be compared byte for byte with the headers; libzip could otherwise convert
        // them to UTF-8.
        const char* rawName = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        if (!rawName || zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0)
        {
            outError = "entry " + std::to_string(i) + " cannot be read";
            zip_close(archive);
            return nullptr;
        }
        // rawName ends at its first zero byte while the header's name keeps its full length, so a
        // name with a zero inside finds no match.
        const auto match = byName.find(rawName);
        if (match == byName.end() || match->second->size != stat.size ||
            match->second->compressedSize != stat.comp_size ||
            match->second->method != stat.comp_method)
        {
            outError = "entry " + quoted(rawName) + " differs between directory and headers";
            zip_close(archive);
            return nullptr;
        }
        // Entries are pushed in directory order, so a position in the list is also the libzip
        // index, which read() relies on.
        SKeZipEntry entry;
        entry.name = rawName;
        entry.size = stat.size;
        entry.compressedSize = stat.comp_size;
        entry.isDirectory = !entry.name.empty() && entry.name.back() == '/';
        out.push_back(std::move(entry));
    }
    return archive;
}

std::optional<std::pair<zip_t*, std::vector<SKeZipEntry>>>
openChecked(std::span<const uint8_t> bytes, const SKeZipLimits& limits, std::string& outError)
{
    // The smallest archive is its end record alone.
    constexpr size_t kEndRecordSize = 22;
    if (bytes.size() < kEndRecordSize)
    {
        outError = "not a readable zip archive (" + std::to_string(bytes.size()) + " bytes)";
        return std::nullopt;
    }
    std::vector<LocalEntry> local;
    if (!walkLocalHeaders(bytes, limits, local, outError))
        return std::nullopt;
    std::vector<SKeZipEntry> entries;
    zip_t* archive = openAndCompare(bytes, local, entries, outError);
    if (!archive)
        return std::nullopt;
    if (!checkEntries(entries, limits, outError))
    {
        zip_close(archive);
        return std::nullopt;
    }
    return std::make_pair(archive, std::move(entries));
}

} // namespace

// Goes through the name one component at a time. In "a/../b" the second component is "..", which
// refuses the name; "a..b" is a single component and passes. A backslash is refused anywhere, and
// so is a colon in second place, as in "c:x".
bool keIsSafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

std::optional<KeZipReader> KeZipReader::open(std::span<const uint8_t> bytes,
                                             const SKeZipLimits& limits, std::string& outError)
{
    auto opened = openChecked(bytes, limits, outError);
    if (!opened)
        return std::nullopt;
    return KeZipReader(opened->first, std::move(opened->second));
}

bool keCheckZipArchive(std::span<const uint8_t> bytes, const SKeZipLimits& limits,
                       std::string& outError)
{
    auto opened = openChecked(bytes, limits, outError);
    if (!opened)
        return false;
    zip_close(opened->first);
    return true;
}

KeZipReader::~KeZipReader()
{
    if (archive_)
        zip_close(archive_);
}

// The source gives up its handle, so its destructor closes nothing and its read() answers "no such
// entry".
KeZipReader::KeZipReader(KeZipReader&& other) noexcept
    : archive_(other.archive_), entries_(std::move(other.entries_))
{
    other.archive_ = nullptr;
}

KeZipReader& KeZipReader::operator=(KeZipReader&& other) noexcept
{
    if (this != &other)
    {
        if (archive_)
            zip_close(archive_);
        archive_ = other.archive_;
        entries_ = std::move(other.entries_);
        other.archive_ = nullptr;
    }
    return *this;
}

std::optional<std::vector<uint8_t>> KeZipReader::read(size_t index, std::string& outError) const
{
    if (!archive_ || index >= entries_.size())
    {
        outError = "no such entry";
        return std::nullopt;
    }
    const SKeZipEntry& entry = entries_[index];
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (!file)
    {
        outError = quoted(entry.name) + ": " + zip_strerror(archive_);
        return std::nullopt;
    }
    // The size was held against maxEntrySize when the archive was opened, which bounds this
    // allocation.
    std::vector<uint8_t> bytes(static_cast<size_t>(entry.size));
    size_t done = 0;
    bool failed = false;
    while (done < bytes.size())
    {
        // One call may return fewer bytes than asked for. A result of 0 here means the data ended
        // before the listed size, and a negative one that reading or unpacking failed.
        const zip_int64_t n = zip_fread(file, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
        {
            failed = true;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // One more read reaches the end, where libzip compares the CRC.
    uint8_t extra = 0;
    // Anything but 0 fails the entry: -1 is an error such as a wrong CRC, 1 is data beyond the
    // listed size. An empty entry skips the loop and still gets this check.
    if (!failed && zip_fread(file, &extra, 1) != 0)
        failed = true;
    // The message is taken before zip_fclose, which frees the file it is read from.
    if (failed)
        outError = quoted(entry.name) + ": " + zip_file_strerror(file);
    zip_fclose(file);
    if (failed)
        return std::nullopt;
    return bytes;
}
