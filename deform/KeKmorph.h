// Morph-map files (".kmorph"): per morph of an object, its name and the
// position and normal displacement of each point it moves.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct SKeKmorphMorph
{
    std::string name;
    std::vector<uint32_t> points; // source point indices
    std::vector<float> positions; // points × 3
    std::vector<float> normals;   // points × 3
};

struct SKeKmorphFile
{
    uint32_t maxPoints = 0;
    std::vector<SKeKmorphMorph> morphs;
};

// Reads "FORM" "KMOR" <count> <max points> then per morph "VMOR" holding
// "NAME" and "MMAP". Every count is checked against its chunk and against
// `meshPoints` (the number of source points of the mesh the map belongs
// to), every name must end inside its chunk. The error names what failed.
bool keReadKmorph(std::span<const uint8_t> file, uint32_t meshPoints, SKeKmorphFile& out,
                  std::string& outError);
