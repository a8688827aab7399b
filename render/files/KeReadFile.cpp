/*
 * Both readers save the position, seek to the start, read and seek back; the whole-file one fails
 * on a short read, while the head one returns what it got.
 */
#include "render/files/KeReadFile.h"

#include <algorithm>
#include <cctype>
#include <string_view>

bool keReadWholeFile(irr::io::IReadFile* file, std::vector<uint8_t>& out)
{
    out.clear();
    if (!file || file->getSize() < 0)
        return false;
    const long position = file->getPos();
    file->seek(0);
    out.resize(static_cast<size_t>(file->getSize()));
    // An empty file skips the read and counts as success.
    const irr::s32 read =
        out.empty() ? 0 : file->read(out.data(), static_cast<irr::u32>(out.size()));
    file->seek(position);
    return read >= 0 && static_cast<size_t>(read) == out.size();
}

std::vector<uint8_t> keReadFileHead(irr::io::IReadFile* file, size_t count)
{
    std::vector<uint8_t> head(count);
    if (!file)
        return {};
    const long position = file->getPos();
    file->seek(0);
    const irr::s32 read = file->read(head.data(), static_cast<irr::u32>(count));
    file->seek(position);
    // Trimmed to the bytes read: asking 16 of a 10-byte file returns 10.
    head.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return head;
}

std::optional<std::string> keFileExtension(const irr::io::path& fileName)
{
    const std::string_view name(fileName.c_str(), fileName.size());
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::string extension(name.substr(dot + 1));
    // tolower is undefined for negative values, hence the unsigned char parameter.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}
