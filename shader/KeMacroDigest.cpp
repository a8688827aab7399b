/*
 * Hashes bytes into five 32-bit words and turns bytes into text that fits in a file name. Input is
 * consumed as four-byte little-endian blocks, then as a tail of up to three bytes, and each lane
 * is finalised before the lanes are folded together. The five words pass through keDigestBytes
 * into keEncodeBase32, which makes 32 symbols of them. Any change to a constant or to the order of
 * steps gives existing cache files different names.
 */
#include "shader/KeMacroDigest.h"

#include "core/KeByteReader.h"

namespace
{

constexpr uint32_t kMulA = 0x5BD1E995u;
constexpr uint32_t kMulB = 0x16118B03u;
constexpr uint32_t kMulC = 0x19D699A5u;
constexpr uint32_t kMulD = 0xB11924E1u;
constexpr uint32_t kMulE = 0x53C93455u;

struct Lanes
{
    uint32_t a, b, c, d, e;

    void mixBlock(uint32_t k)
    {
        k *= kMulA;
        k ^= k >> 24;
        k *= kMulA;
        // The new values are worked out from the old lanes before any is stored, except newE,
        // which takes newA; updating the lanes in place would change the digest.
        const uint32_t newA = (a * kMulA) ^ k ^ c;
        const uint32_t newC = (c * kMulC) ^ k ^ d;
        const uint32_t newD = (d * kMulD) ^ k ^ b;
        const uint32_t newB = (b * kMulB) ^ k ^ e;
        const uint32_t newE = (e * kMulE) ^ k ^ newA;
        a = newA;
        b = newB;
        c = newC;
        d = newD;
        e = newE;
    }

    void xorAll(uint32_t value)
    {
        a ^= value;
        b ^= value;
        c ^= value;
        d ^= value;
        e ^= value;
    }

    // Packs the leftover bytes little-endian: 11 22 33 (hex) go in as 0x330000, 0x2200 and 0x11,
    // together 0x332211. An empty tail skips the multiplications too.
    void mixTail(std::span<const uint8_t> tail)
    {
        if (tail.empty())
            return;
        if (tail.size() >= 3)
            xorAll(uint32_t{tail[2]} << 16);
        if (tail.size() >= 2)
            xorAll(uint32_t{tail[1]} << 8);
        xorAll(tail[0]);
        a *= kMulA;
        b *= kMulB;
        c *= kMulC;
        d *= kMulD;
        e *= kMulE;
    }
};

uint32_t finalise(uint32_t x, uint32_t multiplier)
{
    x ^= x >> 13;
    x *= multiplier;
    x ^= x >> 15;
    return x;
}

constexpr char kAlphabet[] = "123456789ABCDEFGHJKMNPQRSTUVWXYZ";

} // namespace

SKeDigest160 keMacroDigest160(std::span<const uint8_t> bytes, uint32_t seed)
{
    // The length is part of the start value, so a 4-byte and a 5-byte input begin with different
    // lanes even if the extra byte is zero.
    const uint32_t h = seed ^ static_cast<uint32_t>(bytes.size());
    Lanes lanes{h, h ^ kMulB, h ^ kMulC, h ^ kMulD, h ^ kMulE};
    KeByteReader reader(bytes);
    uint32_t block = 0;
    while (reader.remaining() >= 4 && reader.readLE(block))
        lanes.mixBlock(block);
    lanes.mixTail(reader.rest());

    const uint32_t a = finalise(lanes.a, kMulA);
    const uint32_t b = finalise(lanes.b, kMulB);
    const uint32_t c = finalise(lanes.c, kMulC);
    const uint32_t d = finalise(lanes.d, kMulD);
    const uint32_t e = finalise(lanes.e, kMulE);
    return {a ^ b ^ c ^ d ^ e, c ^ a, d ^ a, b ^ a, e ^ a};
}

SKeDigest160 keMacroDigest160(std::string_view text, uint32_t seed)
{
    return keMacroDigest160(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                            seed);
}

std::array<uint8_t, 20> keDigestBytes(const SKeDigest160& digest)
{
    std::array<uint8_t, 20> bytes{};
    for (size_t word = 0; word < digest.size(); ++word)
        for (size_t i = 0; i < 4; ++i)
            bytes[word * 4 + i] = static_cast<uint8_t>(digest[word] >> (8 * i));
    return bytes;
}

std::optional<std::string> keEncodeBase32(std::span<const uint8_t> bytes)
{
    if (bytes.size() % 5 != 0)
        return std::nullopt;
    std::string symbols;
    symbols.reserve(bytes.size() / 5 * 8);
    for (size_t group = 0; group < bytes.size(); group += 5)
    {
        uint64_t bits = 0;
        for (size_t i = 0; i < 5; ++i)
            bits = (bits << 8) | bytes[group + i];
        // Five bytes are 40 bits, read from the top as eight 5-bit indexes: 00 00 00 00 21 (hex)
        // becomes 11111122.
        for (int shift = 35; shift >= 0; shift -= 5)
            symbols += kAlphabet[(bits >> shift) & 31u];
    }
    return symbols;
}
