// Wavefront OBJ meshes and their MTL materials, parsed from bytes into plain
// records: positions, texture coordinates, normals and faces by material.
// Every index is checked against what the file has defined so far.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct SKeObjCorner
{
    uint32_t position = 0;
    int64_t uv = -1;     // none: -1
    int64_t normal = -1; // none: -1
};

struct SKeObjFace
{
    uint32_t material = 0; // index into SKeObjModel::materialNames
    uint32_t firstCorner = 0;
    uint32_t cornerCount = 0;
};

struct SKeObjModel
{
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::array<float, 3>> normals;
    std::vector<SKeObjCorner> corners;
    std::vector<SKeObjFace> faces;
    // Names as "usemtl" gives them; the first is "" for faces before any.
    std::vector<std::string> materialNames{""};
    std::vector<std::string> materialLibraries;
};

struct SKeObjMaterial
{
    std::string name;
    std::array<float, 3> ambient{0.2f, 0.2f, 0.2f};
    std::array<float, 3> diffuse{0.8f, 0.8f, 0.8f};
    std::array<float, 3> specular{1.f, 1.f, 1.f};
    std::array<float, 3> emissive{0.f, 0.f, 0.f};
    float shininess = 0.f;
    float alpha = 1.f;
    std::string diffuseMap;
    std::string bumpMap;
};

bool keParseObj(std::span<const uint8_t> bytes, SKeObjModel& out, std::string& outError);
bool keParseMtl(std::span<const uint8_t> bytes, std::vector<SKeObjMaterial>& out,
                std::string& outError);
