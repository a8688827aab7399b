#include "kf/KfBinary.h"

#include "core/KeByteReader.h"
#include "core/KeLog.h"
#include "kf/KfTrack.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <string>

namespace
{

constexpr size_t kHeaderSize = 12;
constexpr size_t kChunkHeaderSize = 8;

struct Chunk
{
    uint32_t id = 0;
    size_t start = 0;
    size_t end = 0; // start + 8 + size
};

class BinaryParser
{
public:
    BinaryParser(std::vector<uint8_t>& buffer, KfDocumentBuilder& builder)
        : buffer_(buffer), reader_(std::span<const uint8_t>(buffer)), builder_(builder)
    {
        nodeEnds_.push_back(buffer.size());
        const size_t sample = std::max(buffer.size() / kSampleShare, kMinSample);
        sampleEnd_ = buffer.size() - kHeaderSize > sample ? kHeaderSize + sample : kNoSample;
    }

    bool run()
    {
        reader_.seek(kHeaderSize);
        for (;;)
        {
            if (reader_.offset() >= sampleEnd_)
                sizePoolsFromSample();
            while (reader_.offset() == nodeEnds_.back())
            {
                if (nodeEnds_.size() == 1)
                    return true;
                nodeEnds_.pop_back();
                builder_.closeNode();
            }
            Chunk chunk;
            if (!readChunkHeader(nodeEnds_.back(), chunk))
            {
                keLog(KE_LOG_ERROR, "exceed chunk size at level %d\n", level());
                return false;
            }
            if (!readChunk(chunk))
                return false;
        }
    }

private:
    // Once the first part of a large file is read, the pools are sized for
    // the whole file at the density seen so far: a scene repeats the same
    // kinds of objects, and pools that grow step by step would move all they
    // hold each time (most of a load's cost next to the swap). A file that
    // turns out denser still grows as usual; the sample is at least 1/32 of
    // the file, so the guess never exceeds 32 times what was actually read.
    static constexpr size_t kSampleShare = 32;
    static constexpr size_t kMinSample = size_t{256} << 10;
    static constexpr size_t kNoSample = ~size_t{0};

    void sizePoolsFromSample()
    {
        sampleEnd_ = kNoSample;
        const double read = static_cast<double>(reader_.offset() - kHeaderSize);
        builder_.reserveScaled(static_cast<double>(buffer_.size() - kHeaderSize) / read);
    }

    int level() const { return static_cast<int>(nodeEnds_.size()) - 1; }

    // Reads an identifier and size and checks that the chunk ends by limit.
    bool readChunkHeader(size_t limit, Chunk& chunk)
    {
        chunk.start = reader_.offset();
        if (limit - chunk.start < kChunkHeaderSize)
            return false;
        // limit never lies past the buffer, so both words are there.
        chunk.id = wordAt(chunk.start);
        const uint32_t size = wordAt(chunk.start + 4);
        reader_.skip(kChunkHeaderSize);
        chunk.end = chunk.start + kChunkHeaderSize + size;
        return chunk.end <= limit;
    }

    // The big-endian word at a checked offset.
    uint32_t wordAt(size_t at) const
    {
        uint32_t word;
        std::memcpy(&word, buffer_.data() + at, 4);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap32(word);
        return word;
    }

    bool readChunk(const Chunk& chunk)
    {
        switch (chunk.id)
        {
        case KF_CHUNK_NODE:
            return readNode(chunk);
        case KF_CHUNK_NVAL:
            return readValue(chunk);
        case KF_CHUNK_NARR:
            return readArray(chunk);
        default:
            keLog(KE_LOG_ERROR, "unknown chunk ID 0x%8x\n", chunk.id);
            return false;
        }
    }

    bool readNode(const Chunk& chunk)
    {
        if (level() >= KF_MAX_NESTING)
        {
            keLog(KE_LOG_ERROR, "NODE at offset %zu nests deeper than %d levels\n", chunk.start,
                  KF_MAX_NESTING);
            return false;
        }
        const char* name = nullptr;
        if (!readName(chunk, name))
            return false;
        builder_.openNode(name);
        nodeEnds_.push_back(chunk.end);
        return true;
    }

    bool readValue(const Chunk& chunk)
    {
        const char* name = nullptr;
        KfValueType type = KF_I4;
        KfBlock value;
        if (!readName(chunk, name) || !readType(chunk, type) || !readBlock(chunk.end, type, value))
            return false;
        builder_.addValue(name, type, std::move(value));
        return true;
    }

    bool readArray(const Chunk& chunk)
    {
        const char* name = nullptr;
        KfValueType type = KF_I4;
        if (!readName(chunk, name) || !readType(chunk, type))
            return false;
        builder_.openArray(name, type);
        while (reader_.offset() < chunk.end)
        {
            Chunk element;
            const bool fits = readChunkHeader(chunk.end, element);
            if (element.id != KF_CHUNK_AVAL && reader_.offset() > element.start)
            {
                keLog(KE_LOG_ERROR, "expected AVAL chunk, found 0x%8x\n", element.id);
                return false;
            }
            if (!fits)
            {
                keLog(KE_LOG_ERROR, "exceed array size at level %d\n", level());
                return false;
            }
            KfBlock block;
            if (!readBlock(element.end, type, block))
                return false;
            builder_.addElement(std::move(block));
        }
        builder_.closeArray();
        return true;
    }

    // The padded name at the start of a chunk's payload.
    bool readName(const Chunk& chunk, const char*& out)
    {
        std::string_view name;
        if (!reader_.readCString(name, chunk.end - reader_.offset()))
        {
            keLog(KE_LOG_ERROR, "name of the chunk at offset %zu is not terminated in the chunk\n",
                  chunk.start);
            return false;
        }
        const size_t padding = ((name.size() + 4) & ~size_t{3}) - (name.size() + 1);
        if (padding > chunk.end - reader_.offset() || !reader_.skip(padding))
        {
            keLog(KE_LOG_ERROR, "padded name of the chunk at offset %zu exceeds the chunk\n",
                  chunk.start);
            return false;
        }
        out = name.data();
        return true;
    }

    bool readType(const Chunk& chunk, KfValueType& out)
    {
        uint32_t type = 0;
        if (chunk.end - reader_.offset() < sizeof type || !reader_.readBE(type))
        {
            keLog(KE_LOG_ERROR, "chunk at offset %zu has no room for its value type\n",
                  chunk.start);
            return false;
        }
        if (type >= KF_VALUE_TYPE_COUNT)
        {
            keLog(KE_LOG_ERROR, "unknown value type %u in the chunk at offset %zu\n", type,
                  chunk.start);
            return false;
        }
        out = static_cast<KfValueType>(type);
        return true;
    }

    // The data from the cursor up to end, which is the chunk's end.
    bool readBlock(size_t end, KfValueType type, KfBlock& block)
    {
        const size_t start = reader_.offset();
        const bool ok = type == KF_STR ? readString(end, block) : readWords(end, block);
        reader_.seek(end);
        if (!ok)
            return false;
        return type != KF_FP_C || checkTrack(start, block);
    }

    bool readString(size_t end, KfBlock& block)
    {
        std::string_view text;
        if (!reader_.readCString(text, end - reader_.offset()))
        {
            keLog(KE_LOG_ERROR, "STR data at offset %zu is not terminated in its chunk\n",
                  reader_.offset());
            return false;
        }
        block.borrowed = text.data();
        block.count = static_cast<uint32_t>(text.size());
        return true;
    }

    bool readWords(size_t end, KfBlock& block)
    {
        const size_t start = reader_.offset();
        const size_t count = (end - start) / 4;
        block.words = static_cast<uint32_t>(count);
        block.count = block.words;
        if (start % 4 != 0)
            return relocateWords(count, block);
        auto bytes = reader_.bytes(count * 4);
        if (!bytes)
            return false;
        std::span<uint8_t> words = std::span<uint8_t>(buffer_).subspan(start, bytes->size());
        if constexpr (std::endian::native == std::endian::little)
            kfSwapWords(words.data(), count);
        block.borrowed = words.data();
        return true;
    }

    // A block that follows a STR payload of odd size: copied to aligned
    // storage so that nothing reads words across a word boundary.
    bool relocateWords(size_t count, KfBlock& block)
    {
        block.owned = true;
        block.ownedWords.resize(count);
        for (auto& word : block.ownedWords)
            if (!reader_.readBE(word))
                return false;
        return true;
    }

    bool checkTrack(size_t start, KfBlock& block)
    {
        std::span<const uint32_t> words =
            block.owned ? std::span<const uint32_t>(block.ownedWords)
                        : std::span<const uint32_t>(static_cast<const uint32_t*>(block.borrowed),
                                                    block.words);
        KfTrackShape shape;
        std::string error;
        if (!kfAddTrack(words, builder_.trackIndex(), shape, block.indexAt, error))
        {
            keLog(KE_LOG_ERROR, "FP_C data at offset %zu: %s\n", start, error.c_str());
            return false;
        }
        block.count = shape.frames;
        block.indexedGroups = shape.coveringGroups;
        return true;
    }

    std::vector<uint8_t>& buffer_;
    KeByteReader reader_;
    KfDocumentBuilder& builder_;
    std::vector<size_t> nodeEnds_; // the root's first
    size_t sampleEnd_ = kNoSample;
};

} // namespace

void kfSwapWords(uint8_t* bytes, size_t words)
{
    // Two words per step: a 64-bit swap reverses all eight bytes, and the
    // rotation puts each word's bytes back in its own half.
    size_t at = 0;
    for (; at + 2 <= words; at += 2)
    {
        uint64_t pair;
        std::memcpy(&pair, bytes + at * 4, 8);
        pair = std::rotl(__builtin_bswap64(pair), 32);
        std::memcpy(bytes + at * 4, &pair, 8);
    }
    if (at < words)
    {
        uint32_t word;
        std::memcpy(&word, bytes + at * 4, 4);
        word = __builtin_bswap32(word);
        std::memcpy(bytes + at * 4, &word, 4);
    }
}

bool kfParseBinary(std::vector<uint8_t>& buffer, KfDocumentBuilder& builder)
{
    return BinaryParser(buffer, builder).run();
}
