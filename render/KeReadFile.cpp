/*
 * Reads a file's bytes from its start, whole or just the head, then puts the read position back
 * where the caller had it.
 */
#include "render/KeReadFile.h"

bool keReadWholeFile(irr::io::IReadFile* file, std::vector<uint8_t>& out)
{
    out.clear();
    if (!file || file->getSize() < 0)
        return false;
    const long position = file->getPos();
    file->seek(0);
    out.resize(static_cast<size_t>(file->getSize()));
    const irr::s32 read =
        out.empty() ? 0 : file->read(out.data(), static_cast<irr::u32>(out.size()));
    file->seek(position);
    // An empty file succeeds with no bytes. A short read fails but leaves the buffer at full size.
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
    head.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return head;
}
