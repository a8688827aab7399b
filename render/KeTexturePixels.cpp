/*
 * Computes texture contents and layouts in plain memory, leaving the upload to the caller. The
 * random textures restart their generator from seed 0, so each call repeats the same texels as
 * long as the order of draws is kept. For meshes, the vertex count feeds the layout, and the
 * layout sizes and addresses the texels; both steps must get the same withNormals.
 */
#include "render/KeTexturePixels.h"

#include "render/images/KeArgbPicture.h"

#include <bit>
#include <cmath>
#include <irrlicht/IMeshBuffer.h>

namespace
{

// -1..1 to 0..255, rounded.
uint8_t signedUnitToByte(double value)
{
    // -1 gives 0, 0 gives 128 and 1 gives 255.
    return static_cast<uint8_t>(std::floor((0.5 * value + 0.5) * 255.0 + 0.5));
}

} // namespace

std::string SKeSixFaceSet::faceFile(int face) const
{
    return base + "0" + std::to_string(face) + "." + extension;
}

std::optional<SKeSixFaceSet> keSixFaceSet(std::string_view name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size() || dot < 3)
        return std::nullopt;
    // One '0' is enough, and both characters are dropped: sky00.png and sky10.png both give base
    // "sky".
    if (name[dot - 1] != '0' && name[dot - 2] != '0')
        return std::nullopt;
    return SKeSixFaceSet{std::string(name.substr(0, dot - 2)), std::string(name.substr(dot + 1))};
}

std::vector<uint32_t> keRandRotTexels()
{
    constexpr uint32_t side = KE_RAND_ROT_SIDE;
    std::vector<uint32_t> texels(size_t{side} * side);
    KeTextureRandom random(0);
    // Swapping the loops would hand the same draws to different texels.
    for (uint32_t x = 0; x < side; ++x)
        for (uint32_t y = 0; y < side; ++y)
        {
            // Scales 0..32767 to a full turn. The first draw is 38, about 0.0073 radians, so the
            // first texel has red 255 and green 128.
            const float angle = static_cast<float>(random.next()) * 6.2831855f / 32767.f;
            const double c = std::cos(static_cast<double>(angle));
            const double s = std::sin(static_cast<double>(angle));
            texels[y * side + x] = keArgb(255, signedUnitToByte(c), signedUnitToByte(s), 0);
        }
    return texels;
}

std::vector<uint32_t> keRandVecTexels()
{
    constexpr uint32_t side = KE_RAND_VEC_SIDE;
    std::vector<uint32_t> texels(size_t{side} * side);
    KeTextureRandom random(0);
    const auto draw = [&] { return static_cast<float>(random.next()) / 32767.f * 2.f - 1.f; };
    for (uint32_t x = 0; x < side; ++x)
        for (uint32_t y = 0; y < side; ++y)
        {
            float a, b, c;
            // Points of the cube outside the unit ball are redrawn whole, which keeps directions
            // even. The number of draws varies, so each texel depends on all those before it.
            do
            {
                // Separate statements fix the draw order; as function arguments it would be
                // unspecified.
                a = draw();
                b = draw();
                c = draw();
            } while (a * a + b * b + c * c > 1.f);
            texels[y * side + x] =
                keArgb(255, signedUnitToByte(a), signedUnitToByte(b), signedUnitToByte(c));
        }
    return texels;
}

std::vector<uint32_t> keCurlNoiseTexels(const KeCurlNoise& noise)
{
    const auto data = noise.data();
    std::vector<uint32_t> texels(data.size() / 3);
    for (size_t i = 0; i < texels.size(); ++i)
    {
        // -128 becomes 0, 0 becomes 128 and 127 becomes 255.
        const auto excess = [&](size_t c) { return static_cast<uint8_t>(data[3 * i + c] + 128); };
        texels[i] = keArgb(255, excess(0), excess(1), excess(2));
    }
    return texels;
}

std::optional<SKeMeshVertexLayout> keMeshVertexLayout(uint64_t vertexCount, uint32_t width,
                                                      bool withNormals)
{
    // An odd width leaves each row's last texel unused; width 1 with normals holds no vertex and
    // is refused below.
    const uint32_t perRow = withNormals ? width / 2 : width;
    if (vertexCount == 0 || perRow == 0)
        return std::nullopt;
    // Rounds up: 1000 vertices at width 256 with normals, 128 a row, need 8 rows.
    const uint64_t height = (vertexCount + perRow - 1) / perRow;
    // Beyond any texture a driver makes; also keeps the texel count in range.
    if (height > 16384 || width > 16384)
        return std::nullopt;
    return SKeMeshVertexLayout{width, static_cast<uint32_t>(height), perRow};
}

uint64_t keMeshVertexCount(const irr::scene::IMesh& mesh)
{
    uint64_t count = 0;
    for (irr::u32 b = 0; b < mesh.getMeshBufferCount(); ++b)
        count += mesh.getMeshBuffer(b)->getVertexCount();
    return count;
}

std::vector<float> keMeshVertexTexels(const irr::scene::IMesh& mesh,
                                      const SKeMeshVertexLayout& layout, bool withNormals)
{
    std::vector<float> texels(size_t{layout.width} * layout.height * 4, 0.f);
    const uint32_t step = withNormals ? 2 : 1;
    // Runs on across mesh buffers, so a buffer's vertices start after those of all earlier
    // buffers.
    uint64_t k = 0;
    const auto put = [&](size_t texel, const irr::core::vector3df& v)
    {
        texels[texel * 4 + 0] = v.X;
        texels[texel * 4 + 1] = v.Y;
        texels[texel * 4 + 2] = v.Z;
    };
    for (irr::u32 b = 0; b < mesh.getMeshBufferCount(); ++b)
    {
        const irr::scene::IMeshBuffer* buffer = mesh.getMeshBuffer(b);
        for (irr::u32 i = 0; i < buffer->getVertexCount(); ++i, ++k)
        {
            // At width 256 with normals, vertex 130 falls in row 1, column 4: position in texel
            // 260, normal in 261.
            const size_t row = k / layout.verticesPerRow;
            const size_t column = (k % layout.verticesPerRow) * step;
            const size_t texel = row * layout.width + column;
            put(texel, buffer->getPosition(i));
            if (withNormals)
                put(texel + 1, buffer->getNormal(i));
        }
    }
    return texels;
}

uint16_t keFloatToHalfTruncated(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const auto sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t exponent = (bits >> 23) & 0xffu;
    const uint32_t mantissa = bits & 0x7fffffu;
    if (exponent == 255)
    {
        // A NaN whose payload lies in the low bits stays a NaN.
        uint32_t top = mantissa >> 13;
        // A zero mantissa here would turn the NaN into infinity.
        if (mantissa != 0 && top == 0)
            top = 1;
        return static_cast<uint16_t>(sign | 0x7c00u | top);
    }
    if (exponent < 102)
        return sign;
    // 65536 and above; 65535 still truncates to 65504.
    if (exponent > 142)
        return static_cast<uint16_t>(sign | 0x7c00u);
    // Rebiases the exponent from 127 to 15: 1.0 has exponent 127 and gives 0x3c00.
    if (exponent >= 113)
        return static_cast<uint16_t>(sign | (exponent - 112) << 10 | mantissa >> 13);
    // Subnormal half: the implicit leading bit is made explicit, then shifted into place. 2^-24
    // has exponent 103 and gives 1.
    return static_cast<uint16_t>(sign | ((mantissa | 0x800000u) >> (113 - exponent)) >> 13);
}
