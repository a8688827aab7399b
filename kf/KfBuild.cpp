/*
 * Packs a temporary KF tree into one document whose nodes point into shared pools. A first walk
 * over the tree counts what each pool will hold; a second, depth first, moves owned data into the
 * pools and links the nodes, while borrowed names and in-place blocks keep their pointers. Both
 * walks must agree on what goes where, so a change to what packing appends needs the same change
 * in the counting.
 */
#include "kf/KfBuild.h"

#include "kf/KfTrack.h"

#include <span>
#include <string>

namespace
{

struct PoolSizes
{
    size_t entries = 0;
    size_t children = 0;
    size_t elements = 0;
    size_t tracks = 0;
    size_t trackIndex = 0;
    size_t texts = 0;
    size_t blocks = 0;
};

std::span<const uint32_t> blockWords(const KfTempBlock& block)
{
    if (block.owned)
        return block.words;
    return {static_cast<const uint32_t*>(block.inPlace), block.wordCount};
}

// Mirrors packBlock: an owned string takes a slot in texts, any other owned block one in blocks,
// and an in-place block neither.
void countBlock(const KfTempBlock& block, KfValueType type, PoolSizes& sizes)
{
    if (block.owned)
        ++(type == KF_STR ? sizes.texts : sizes.blocks);
    if (type != KF_FP_C)
        return;
    KfTrackShape shape;
    std::string ignored;
    kfCheckTrack(blockWords(block), shape, ignored);
    ++sizes.tracks;
    // Each covering group needs two index words, its first frame and its offset, so a track with 3
    // groups adds 6.
    sizes.trackIndex += 2 * size_t{shape.coveringGroups};
}

void countTree(const KfTempEntry& entry, PoolSizes& sizes)
{
    ++sizes.entries;
    if (!entry.borrowedName)
        ++sizes.texts;
    sizes.children += entry.children.size();
    sizes.elements += entry.elements.size();
    if (entry.kind == KF_VALUE)
        countBlock(entry.value, entry.type, sizes);
    for (const auto& element : entry.elements)
        countBlock(element, entry.type, sizes);
    for (const auto& child : entry.children)
        countTree(child, sizes);
}

// Every pool is reserved to its final size before filling, so the pointers
// handed out while filling never move.
class Packer
{
public:
    explicit Packer(KfDocument& document) : doc_(document) {}

    void reserve(const PoolSizes& sizes)
    {
        doc_.entries.reserve(sizes.entries);
        doc_.children.reserve(sizes.children);
        doc_.elements.reserve(sizes.elements);
        doc_.tracks.reserve(sizes.tracks);
        doc_.trackIndex.reserve(sizes.trackIndex);
        doc_.texts.reserve(sizes.texts);
        doc_.blocks.reserve(sizes.blocks);
    }

    // Consumes the entry, as owned names and blocks are moved out of it. The node reference stays
    // usable while descendants are appended to the same pool only because entries was reserved for
    // the whole tree.
    const KfNode* pack(KfTempEntry& entry)
    {
        KfNode& node = doc_.entries.emplace_back();
        node.kind = entry.kind;
        node.type = entry.type;
        node.name = entry.borrowedName ? entry.borrowedName : keepText(std::move(entry.name));
        switch (entry.kind)
        {
        case KF_NODE:
            packChildren(node, entry);
            break;
        case KF_VALUE:
            packValue(node, entry);
            break;
        case KF_ARRAY:
            packElements(node, entry);
            break;
        }
        return &node;
    }

private:
    void packChildren(KfNode& node, KfTempEntry& entry)
    {
        const size_t first = doc_.children.size();
        // All slots of this node are claimed before descending, so its children stay adjacent. If
        // a root has two children and the first has three, the root holds slots 0 and 1 and that
        // child slots 2 to 4; appending one by one would mix the levels.
        doc_.children.resize(first + entry.children.size());
        node.count = static_cast<uint32_t>(entry.children.size());
        node.children = doc_.children.data() + first;
        for (size_t i = 0; i < entry.children.size(); ++i)
            doc_.children[first + i] = pack(entry.children[i]);
    }

    void packValue(KfNode& node, KfTempEntry& entry)
    {
        KfElement block = packBlock(entry.value, entry.type);
        node.count = block.count;
        node.words = block.words;
        node.data = block.data;
        node.track = block.track;
    }

    void packElements(KfNode& node, KfTempEntry& entry)
    {
        const size_t first = doc_.elements.size();
        node.count = static_cast<uint32_t>(entry.elements.size());
        // Elements do not nest and packBlock never appends to this pool, so plain appending keeps
        // the run contiguous.
        for (auto& element : entry.elements)
            doc_.elements.push_back(packBlock(element, entry.type));
        node.elements = doc_.elements.data() + first;
    }

    KfElement packBlock(KfTempBlock& block, KfValueType type)
    {
        KfElement out;
        out.count = block.count;
        if (type == KF_STR)
        {
            out.data = block.owned ? keepText(std::move(block.text)) : block.inPlace;
            return out;
        }
        out.words = block.owned ? static_cast<uint32_t>(block.words.size()) : block.wordCount;
        out.data = block.owned ? keepBlock(std::move(block.words)) : block.inPlace;
        // Indexed only after the words have reached their final place, because the track keeps a
        // pointer to them.
        if (type == KF_FP_C)
            out.track = indexTrack({static_cast<const uint32_t*>(out.data), out.words});
        return out;
    }

    const KfTrack* indexTrack(std::span<const uint32_t> words)
    {
        KfTrackShape shape;
        std::string ignored;
        kfCheckTrack(words, shape, ignored);
        const size_t first = doc_.trackIndex.size();
        doc_.trackIndex.resize(first + 2 * size_t{shape.coveringGroups});
        // One run holds two arrays: with 3 groups, words 0 to 2 are the first frames and words 3
        // to 5 the offsets.
        std::span<uint32_t> index(doc_.trackIndex.data() + first, 2 * size_t{shape.coveringGroups});
        kfIndexTrack(words, index.first(shape.coveringGroups), index.last(shape.coveringGroups));

        KfTrack& track = doc_.tracks.emplace_back();
        track.words = words.data();
        track.wordCount = static_cast<uint32_t>(words.size());
        track.frames = shape.frames;
        track.groupCount = shape.coveringGroups;
        track.groupFirstFrame = index.data();
        track.groupOffset = index.data() + shape.coveringGroups;
        return &track;
    }

    // A short string may keep its characters inside the string object, so moving that object would
    // invalidate the returned pointer; texts must not reallocate after this.
    const char* keepText(std::string&& text)
    {
        return doc_.texts.emplace_back(std::move(text)).c_str();
    }

    const uint32_t* keepBlock(std::vector<uint32_t>&& words)
    {
        return doc_.blocks.emplace_back(std::move(words)).data();
    }

    KfDocument& doc_;
};

} // namespace

KfDocumentPtr kfBuildDocument(KfTempEntry& root, KfForm form, std::vector<uint8_t> fileBuffer)
{
    auto document = std::make_unique<KfDocument>();
    document->form = form;
    // Moving a vector hands over its storage unchanged, so in-place pointers into the file buffer
    // remain valid and the document now keeps those bytes alive.
    document->fileBuffer = std::move(fileBuffer);
    PoolSizes sizes;
    countTree(root, sizes);
    Packer packer(*document);
    packer.reserve(sizes);
    document->root = packer.pack(root);
    return document;
}
