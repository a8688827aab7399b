/*
 * Writes and reads whole files as bytes, and edits zip archives in memory so that their headers
 * make false claims. Reads and patches go through two little-endian helpers, at the fixed field
 * offsets of the zip format.
 */
#include "tests/package/KePackageTestSupport.h"

#include "tests/pack/KeTestZip.h"

#include <fstream>
#include <iterator>

namespace
{

uint32_t load(const std::vector<uint8_t>& b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

// Only the low 32 bits of v are stored, the width of a zip size field.
void store32(std::vector<uint8_t>& b, size_t at, uint64_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

void keTestWriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> keTestReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> keTestZipBomb(const std::filesystem::path& dir, int count,
                                   uint64_t declaredSize)
{
    KeZipEntries entries;
    for (int i = 0; i < count; ++i)
        entries.emplace_back("bomb" + std::to_string(i) + ".bin", std::string(1000, '\0'));
    std::vector<uint8_t> zip = keTestZipBytes(dir, entries);
    // The scan steps byte by byte and patches at each signature. The unpacked size sits 22 bytes
    // into a local header and 24 into a central one, whose fixed part is 46 bytes.
    for (size_t at = 0; at + 46 <= zip.size(); ++at)
    {
        const uint32_t signature = load(zip, at, 4);
        if (signature == 0x04034b50)
            store32(zip, at + 22, declaredSize);
        else if (signature == 0x02014b50)
            store32(zip, at + 24, declaredSize);
    }
    return zip;
}

// The index must name an existing entry, since the walk has no other end.
size_t keTestEntryDataOffset(const std::vector<uint8_t>& zip, int index)
{
    size_t at = 0;
    for (int i = 0;; ++i)
    {
        const size_t nameLength = load(zip, at + 26, 2);
        const size_t extraLength = load(zip, at + 28, 2);
        const size_t data = at + 30 + nameLength + extraLength;
        if (i == index)
            return data;
        // The packed size at 18 leads to the next header.
        at = data + load(zip, at + 18, 4);
    }
}
