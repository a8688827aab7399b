/*
 * Turns the bytes of a morph-map file into one record per morph. The entry point enters the outer
 * form, reads the morph count and the file-wide maximum, then passes the same chunk tracker and
 * form reader to a helper for each morph in file order. The helper must leave the chunks it
 * entered before the next morph is read. The first failure stops the reading with the error set,
 * and the output may then be partly filled.
 */
#include "deform/KeKmorph.h"

#include "deform/KeIffChunks.h"

#include <string_view>

namespace
{
constexpr size_t kMaxNameBytes = 128;

bool readMorph(KeIffChunks& chunks, KeByteReader& form, uint32_t meshPoints, uint32_t maxPoints,
               size_t number, SKeKmorphMorph& out, std::string& outError)
{
    const std::string which = "morph " + std::to_string(number) + ": ";
    auto vmor = chunks.enter(form, "VMOR");
    if (!vmor)
    {
        outError = which + "ID_VMOR not found";
        return false;
    }
    auto name = chunks.enter(*vmor, "NAME");
    std::string_view text;
    if (!name)
    {
        outError = which + "ID_NAME not found";
        return false;
    }
    if (!name->readCString(text, kMaxNameBytes))
    {
        outError = which + "its name does not end inside its chunk and 128 bytes";
        return false;
    }
    out.name = std::string(text);
    chunks.leave();
    auto map = chunks.enter(*vmor, "MMAP");
    if (!map)
    {
        outError = which + "ID_MMAP not found";
        return false;
    }
    uint32_t count = 0;
    // A point takes 28 bytes: 4 for its index, 12 for its position and 12 for its normal, so 10
    // points need 280. The product is 64-bit because a large count would wrap in 32. The unchecked
    // reads below rely on this test.
    if (!map->readBE(count) || uint64_t(count) * 28 > map->remaining())
    {
        outError = which + "its point count " + std::to_string(count) + " runs past its chunk";
        return false;
    }
    if (count > meshPoints || count > maxPoints)
    {
        outError = which + "its " + std::to_string(count) + " points are more than the mesh's " +
                   std::to_string(meshPoints) + " or the file's maximum " +
                   std::to_string(maxPoints);
        return false;
    }
    out.points.resize(count);
    out.positions.resize(size_t(count) * 3);
    out.normals.resize(size_t(count) * 3);
    // The chunk holds three runs, all indices, then all positions, then all normals, so the three
    // loops must keep this order.
    for (uint32_t& p : out.points)
    {
        map->readBE(p);
        if (p >= meshPoints)
        {
            outError = which + "point " + std::to_string(p) + " is not one of the mesh's " +
                       std::to_string(meshPoints) + " points";
            return false;
        }
    }
    for (float& v : out.positions)
        map->readBE(v);
    for (float& v : out.normals)
        map->readBE(v);
    chunks.leave();
    chunks.leave();
    return true;
}
} // namespace

bool keReadKmorph(std::span<const uint8_t> file, uint32_t meshPoints, SKeKmorphFile& out,
                  std::string& outError)
{
    KeByteReader reader(file);
    KeIffChunks chunks;
    auto form = chunks.enterForm(reader, "KMOR", outError);
    if (!form)
        return false;
    uint32_t count = 0;
    if (!form->readBE(count) || !form->readBE(out.maxPoints))
    {
        outError = "Failed to open Lightwave Load";
        return false;
    }
    // Each morph takes at least its three chunk headers.
    if (uint64_t(count) * 24 > form->remaining())
    {
        outError = "its morph count " + std::to_string(count) + " runs past the file";
        return false;
    }
    out.morphs.resize(count);
    for (size_t i = 0; i < count; ++i)
        if (!readMorph(chunks, *form, meshPoints, out.maxPoints, i, out.morphs[i], outError))
            return false;
    return true;
}
