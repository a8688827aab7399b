/*
 * Reads the index list of a points file into a vector, which is only resized once the count has
 * been checked, so a failed read leaves it as it was.
 */
#include "deform/KeKpnts.h"

#include "deform/KeIffChunks.h"

bool keReadKpnts(std::span<const uint8_t> file, std::vector<uint32_t>& out, std::string& outError)
{
    KeByteReader reader(file);
    KeIffChunks chunks;
    auto form = chunks.enterForm(reader, "KPNT", outError);
    if (!form)
        return false;
    uint32_t count = 0;
    // Four bytes per index, multiplied in 64 bits so that a large count cannot wrap.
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
