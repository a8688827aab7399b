/*
 * Turns a linked GL program into one flat run of bytes and parses it back. The writer and the
 * reader walk the fields in the same fixed order through mirrored put and read helpers, so a
 * change on one side needs the same change on the other. The reader checks every length, count and
 * number before relying on it, and hands the record over only when the whole input has been
 * accepted. The file name is worked out separately, from the two SPIR-V modules and not from the
 * record.
 */
#include "render/gl/KeGLProgramRecord.h"

#include "core/KeByteReader.h"
#include "shader/KeMacroDigest.h"

#include <cstring>

namespace
{

// Exactly eight characters with no terminator, so it must be copied and compared by size, not as a
// C string.
constexpr char kMagic[8] = {'K', 'E', 'G', 'L', 'P', 'R', 'G', '1'};
// The reader applies these limits before it takes the bytes, so a damaged length is refused rather
// than followed.
constexpr uint32_t kMaxText = 4096;
constexpr uint32_t kMaxBinary = 64u << 20;
constexpr uint32_t kMaxConstants = 4096;
constexpr int32_t kMaxNumber = 1 << 16;

void putU32(std::vector<uint8_t>& out, uint32_t value)
{
    // Shifting makes the order independent of the host: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putBytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes)
{
    putU32(out, static_cast<uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void putText(std::vector<uint8_t>& out, const std::string& text)
{
    putBytes(out, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void putReflection(std::vector<uint8_t>& out, const std::optional<SKeShaderReflection>& stage)
{
    // An absent stage is the single byte 0, while a stage without constants is a 1 followed by a
    // zero count, so the two stay distinct.
    out.push_back(stage ? 1 : 0);
    if (!stage)
        return;
    putU32(out, static_cast<uint32_t>(stage->constants.size()));
    for (const SKeShaderConstant& c : stage->constants)
    {
        putText(out, c.name);
        putText(out, c.glName);
        out.push_back(static_cast<uint8_t>(c.kind));
        // The order here must match the pointer list in readReflection, as the numbers carry no
        // tags.
        for (int value :
             {c.registerIndex, c.registerCount, c.rows, c.columns, c.elements, c.samplerDimension})
            putU32(out, static_cast<uint32_t>(value));
    }
}

bool readText(KeByteReader& in, std::string& out)
{
    uint32_t length = 0;
    if (!in.readLE(length) || length > kMaxText)
        return false;
    const auto bytes = in.bytes(length);
    if (!bytes)
        return false;
    out.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return true;
}

bool readReflection(KeByteReader& in, std::optional<SKeShaderReflection>& out)
{
    uint8_t present = 0;
    if (!in.readU8(present) || present > 1)
        return false;
    if (!present)
    {
        out.reset();
        return true;
    }
    uint32_t count = 0;
    if (!in.readLE(count) || count > kMaxConstants)
        return false;
    SKeShaderReflection reflection;
    for (uint32_t i = 0; i < count; ++i)
    {
        SKeShaderConstant c;
        uint8_t kind = 0;
        // Sampler is the last enumerator, so this bound keeps the cast below within the enum; a
        // kind added after it must move the bound.
        if (!readText(in, c.name) || !readText(in, c.glName) || !in.readU8(kind) ||
            kind > static_cast<uint8_t>(EKeConstantKind::Sampler))
            return false;
        c.kind = static_cast<EKeConstantKind>(kind);
        for (int* value : {&c.registerIndex, &c.registerCount, &c.rows, &c.columns, &c.elements,
                           &c.samplerDimension})
        {
            int32_t number = 0;
            if (!in.readLE(number) || number < 0 || number > kMaxNumber)
                return false;
            *value = number;
        }
        // The upload paths divide and size buffers by these.
        if (c.rows < 1 || c.rows > 4 || c.columns < 1 || c.columns > 4 || c.elements < 1)
            return false;
        reflection.constants.push_back(std::move(c));
    }
    // The caller's table is replaced only once every constant has passed.
    out = std::move(reflection);
    return true;
}

} // namespace

std::vector<uint8_t> keWriteGLProgramRecord(const SKeGLProgramRecord& record)
{
    std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
    putText(out, record.renderer);
    putText(out, record.version);
    putU32(out, record.binaryFormat);
    putBytes(out, record.binary);
    putReflection(out, record.vertex);
    putReflection(out, record.pixel);
    return out;
}

bool keReadGLProgramRecord(std::span<const uint8_t> bytes, SKeGLProgramRecord& out,
                           std::string& error)
{
    KeByteReader in(bytes);
    char magic[8];
    // A short input fails the read first, so the comparison never sees unset characters.
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0)
    {
        error = "not a program record";
        return false;
    }
    SKeGLProgramRecord record;
    uint32_t binarySize = 0;
    if (!readText(in, record.renderer) || !readText(in, record.version) ||
        !in.readLE(record.binaryFormat) || !in.readLE(binarySize) || binarySize > kMaxBinary)
    {
        error = "damaged program record head";
        return false;
    }
    const auto binary = in.bytes(binarySize);
    // A zero length is refused as well, since a record without a binary has nothing to load.
    if (!binary || binary->empty())
    {
        error = "program record binary cut short";
        return false;
    }
    record.binary.assign(binary->begin(), binary->end());
    if (!readReflection(in, record.vertex) || !readReflection(in, record.pixel))
    {
        error = "damaged program record constant table";
        return false;
    }
    if (!in.atEnd())
    {
        error = "bytes after the program record";
        return false;
    }
    // Every failure returns before this line, so the caller's record is then left as it was.
    out = std::move(record);
    return true;
}

std::string keGLProgramRecordName(std::span<const uint8_t> vertexSpirv,
                                  std::span<const uint8_t> pixelSpirv)
{
    std::string name = "program!";
    for (const auto& [bytes, seed] : {std::pair{vertexSpirv, 0u}, std::pair{pixelSpirv, 1u}})
    {
        const auto digest = keDigestBytes(keMacroDigest160(bytes, seed));
        // 160 bits at 5 bits a character make 32 characters, and the fallback has the same length.
        name += keEncodeBase32(digest).value_or(std::string(32, 'X'));
    }
    return name + ".glprog";
}
