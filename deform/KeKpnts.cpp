#include "deform/KeKpnts.h"

#include "deform/KeIffChunks.h"

#include <cstring>

bool keReadKpnts(std::span<const uint8_t> file, std::vector<uint32_t>& out, std::string& outError)
{
    KeByteReader reader(file);
    KeIffChunks chunks;
    auto form = chunks.enter(reader, "FORM");
    if (!form)
    {
        outError = "ID_FORM not found";
        return false;
    }
    char type[4] = {};
    if (!form->read(type, 4) || std::memcmp(type, "KPNT", 4) != 0)
    {
        outError = "ID_KPNT not found";
        return false;
    }
    uint32_t count = 0;
    if (!form->readBE(count) || uint64_t(count) * 4 > form->remaining())
    {
        outError = "its point count " + std::to_string(count) + " runs past its chunk";
        return false;
    }
    out.resize(count);
    for (uint32_t& index : out)
        form->readBE(index);
    return true;
}
