/*
 * Walks nested IFF chunks by handing out a bounded reader for a chunk's body. enter() either moves
 * the parent past the whole chunk or rewinds it, so a caller can try one id after another at the
 * same place. A successful enter() raises the depth and needs a matching leave().
 */
#include "deform/KeIffChunks.h"

#include <cstring>

std::optional<KeByteReader> KeIffChunks::enter(KeByteReader& parent, const char* id)
{
    if (depth_ >= KE_IFF_MAX_DEPTH)
        return std::nullopt;
    const size_t start = parent.offset();
    char found[4] = {};
    uint32_t size = 0;
    std::optional<KeByteReader> body;
    if (parent.read(found, 4) && std::memcmp(found, id, 4) == 0 && parent.readBE(size))
        body = parent.sub(size);
    if (!body)
    {
        parent.seek(start);
        return std::nullopt;
    }
    uint8_t pad = 1;
    const size_t end = parent.offset();
    // A body of 5 bytes is followed by a pad byte. If the next byte is missing or not zero it is
    // left for the next chunk, so files without padding can be read too.
    if ((size & 1) != 0 && (!parent.readU8(pad) || pad != 0))
        parent.seek(end);
    ++depth_;
    return body;
}

std::optional<KeByteReader> KeIffChunks::enterForm(KeByteReader& file, const char* type,
                                                   std::string& outError)
{
    auto form = enter(file, "FORM");
    if (!form)
    {
        outError = "ID_FORM not found";
        return std::nullopt;
    }
    char tag[4] = {};
    if (!form->read(tag, 4) || std::memcmp(tag, type, 4) != 0)
    {
        outError = std::string("ID_") + type + " not found";
        return std::nullopt;
    }
    return form;
}
