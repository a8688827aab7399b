// The texels and names behind the texture manager's textures, computed
// without a device: face-set names, the procedural random textures, the
// curl-noise volume, mesh vertex layouts and half floats.
#pragma once

#include "render/KeCurlNoise.h"

#include <cstdint>
#include <irrlicht/IMesh.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A name such as sky00.png that stands for six face files sky00.png to
// sky05.png: the dot at index 3 or later and not last, and a '0' among the
// two characters before it.
struct SKeSixFaceSet
{
    std::string base;      // "sky"
    std::string extension; // "png"

    // Face 0 to 5: base + "00" ... "05" + "." + extension.
    std::string faceFile(int face) const;
};
std::optional<SKeSixFaceSet> keSixFaceSet(std::string_view name);

// The generator the procedural textures draw from, seeded with 0 for each:
// state * 214013 + 2531011, bits 16 to 30 out (0 to 32767).
class KeTextureRandom
{
public:
    explicit KeTextureRandom(uint32_t seed = 0) : state_(seed) {}
    int next()
    {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7fffu);
    }

private:
    uint32_t state_;
};

constexpr uint32_t KE_RAND_ROT_SIDE = 64;
constexpr uint32_t KE_RAND_VEC_SIDE = 512;

// 0xAARRGGBB texels, rows top first. Both are drawn column by column.
// "RandRot": a random angle per texel, its cosine and sine mapped from -1..1
// to 0..255 in red and green.
std::vector<uint32_t> keRandRotTexels();
// "RandVec": a random vector inside the unit ball per texel, each component
// mapped from -1..1 to 0..255 in red, green and blue.
std::vector<uint32_t> keRandVecTexels();
// The "CurlNoise3D" volume: slice after slice, components in excess-128 form.
std::vector<uint32_t> keCurlNoiseTexels(const KeCurlNoise& noise);

// A mesh's vertices as texels: W vertices a row (width, or width / 2 with a
// normal texel after each position), as many rows as they need.
struct SKeMeshVertexLayout
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t verticesPerRow = 0;
};
std::optional<SKeMeshVertexLayout> keMeshVertexLayout(uint64_t vertexCount, uint32_t width,
                                                      bool withNormals);
uint64_t keMeshVertexCount(const irr::scene::IMesh& mesh);
// RGBA floats of the whole texture (texels past the last vertex stay zero).
std::vector<float> keMeshVertexTexels(const irr::scene::IMesh& mesh,
                                      const SKeMeshVertexLayout& layout, bool withNormals);

// Single to half precision by truncating the mantissa; below the smallest
// subnormal gives zero, beyond the largest finite value infinity.
uint16_t keFloatToHalfTruncated(float value);
