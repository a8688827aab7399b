/*
 * Collects entries, elements and their data while a parser reports them, then turns the result
 * into a finished document. Two side lists, entries_ and elements_, grow in step with the
 * document's entries and elements and remember by index what has no lasting address yet. finish()
 * sizes the track pool, swaps those indexes for pointers, links children to parents and gives the
 * document away, so it comes last and once. Between openArray and closeArray, elements go to the
 * array opened last.
 */
#include "kf/KfBuilder.h"

KfDocumentBuilder::KfDocumentBuilder(KfForm form) : document_(std::make_unique<KfDocument>())
{
    // The root is appended while open_ is still empty, so it counts as nobody's child. It becomes
    // entry 0, which finish() relies on.
    document_->form = form;
    append(KF_NODE, KF_I4).name = "root";
    open_.push_back(0);
}

void KfDocumentBuilder::reserveScaled(double scale)
{
    // With 1000 entries and scale 3, room gives 1000 * 3 * 17 / 16 = 3187 plus 16, so 3203. This
    // only sets capacity: a low guess costs a reallocation, not correctness.
    KfDocument& doc = *document_;
    const auto room = [scale](size_t now)
    { return static_cast<size_t>(now * scale * 17 / 16) + 16; };
    doc.entries.reserve(room(doc.entries.size()));
    entries_.reserve(room(entries_.size()));
    doc.elements.reserve(room(doc.elements.size()));
    elements_.reserve(room(elements_.size()));
    doc.trackIndex.reserve(room(doc.trackIndex.size()));
}

KfNode& KfDocumentBuilder::append(KfKind kind, KfValueType type)
{
    // open_ holds indexes because emplace_back may move the entries. For the same reason the
    // returned reference is good only until the next append.
    if (!open_.empty())
        ++document_->entries[open_.back()].count;
    KfNode& node = document_->entries.emplace_back();
    node.kind = kind;
    node.type = type;
    entries_.emplace_back();
    return node;
}

uint32_t KfDocumentBuilder::keepText(std::string&& text)
{
    // An index is returned, not a pointer: short strings keep their characters inside the string
    // object, which moves when texts grows.
    document_->texts.push_back(std::move(text));
    return static_cast<uint32_t>(document_->texts.size() - 1);
}

void KfDocumentBuilder::openNode(const char* name)
{
    // Append before pushing, so the new node is counted by its parent and not by itself.
    append(KF_NODE, KF_I4).name = name;
    open_.push_back(static_cast<uint32_t>(document_->entries.size() - 1));
}

void KfDocumentBuilder::openNode(std::string name)
{
    // The literal picks the const char* overload. The empty name stands in until finish() points
    // the entry at its kept text.
    openNode("");
    entries_.back().name = keepText(std::move(name));
}

void KfDocumentBuilder::closeNode()
{
    // The root stays open however many closes arrive, so append always finds a parent and depth()
    // stays at 0 or more.
    if (open_.size() > 1)
        open_.pop_back();
}

void KfDocumentBuilder::addValue(const char* name, KfValueType type, KfBlock&& block)
{
    // The reference survives keepBlock, which grows texts and blocks but not entries. Owned data
    // gets its pointer in finish().
    KfNode& node = append(KF_VALUE, type);
    node.name = name;
    KfElement data;
    entries_.back().data = keepBlock(type, std::move(block), data);
    node.count = data.count;
    node.words = data.words;
    node.data = data.data;
}

void KfDocumentBuilder::addValue(std::string name, KfValueType type, KfBlock&& block)
{
    addValue("", type, std::move(block));
    entries_.back().name = keepText(std::move(name));
}

void KfDocumentBuilder::openArray(const char* name, KfValueType type)
{
    // An array is not pushed on open_, so the enclosing node keeps collecting children. Its
    // elements must form one unbroken run from firstElement, so add them all before opening
    // another array.
    append(KF_ARRAY, type).name = name;
    entries_.back().firstElement = static_cast<uint32_t>(document_->elements.size());
    array_ = static_cast<uint32_t>(document_->entries.size() - 1);
}

void KfDocumentBuilder::openArray(std::string name, KfValueType type)
{
    openArray("", type);
    entries_.back().name = keepText(std::move(name));
}

void KfDocumentBuilder::addElement(KfBlock&& block)
{
    // Needs an open array, because array_ is used as an index without a check.
    KfNode& array = document_->entries[array_];
    ++array.count;
    KfElement& element = document_->elements.emplace_back();
    elements_.push_back(keepBlock(array.type, std::move(block), element));
}

KfDocumentBuilder::Pending KfDocumentBuilder::keepBlock(KfValueType type, KfBlock&& block,
                                                        KfElement& out)
{
    // Borrowed data keeps its pointer as it is; owned data is moved into texts or blocks and noted
    // by index.
    Pending pending;
    out.count = block.count;
    out.words = block.words;
    out.data = block.borrowed;
    if (block.owned && type == KF_STR)
    {
        pending.text = keepText(std::move(block.ownedText));
    }
    else if (block.owned)
    {
        out.words = static_cast<uint32_t>(block.ownedWords.size());
        document_->blocks.push_back(std::move(block.ownedWords));
        pending.block = static_cast<uint32_t>(document_->blocks.size() - 1);
    }
    if (type == KF_FP_C)
    {
        // Only the track's number is given out here; tracks_ later tells finish() how many to
        // make.
        pending.shape = {block.count, block.indexedGroups};
        pending.track = tracks_++;
        pending.indexAt = block.indexAt;
    }
    return pending;
}

// Every pool has its final size now, so pointers into them stay put.
void KfDocumentBuilder::resolve(const Pending& pending, KfElement& out)
{
    // The data pointer is settled first because the track view below is built on it. With neither
    // text nor block set, out.data keeps the borrowed pointer.
    KfDocument& doc = *document_;
    if (pending.text != kNone)
        out.data = doc.texts[pending.text].c_str();
    if (pending.block != kNone)
        out.data = doc.blocks[pending.block].data();
    if (pending.track == kNone)
        return;
    KfTrack& track = doc.tracks[pending.track];
    track = kfTrackView({static_cast<const uint32_t*>(out.data), out.words}, pending.shape,
                        doc.trackIndex.data() + pending.indexAt);
    out.track = &track;
}

// Each Node's children take the next free run of the child pool; walking the
// entries in pre-order with a stack of open Nodes finds every entry's parent.
void KfDocumentBuilder::linkChildren()
{
    KfDocument& doc = *document_;
    // Every entry except the root is exactly one node's child. For a root holding A and B, with x
    // inside A, the entries run root, A, x, B; the root's run takes slots 0 and 1 and A's run slot
    // 2, so the pool ends up as A, B, x.
    doc.children.resize(doc.entries.size() - 1);
    struct Open
    {
        size_t run;
        uint32_t filled;
        uint32_t count;
    };
    std::vector<Open> stack;
    size_t nextRun = 0;
    for (KfNode& node : doc.entries)
    {
        // A parent leaves the stack as soon as its last child is placed; that
        // child's own subtree follows on the stack above it.
        if (!stack.empty())
        {
            Open& parent = stack.back();
            doc.children[parent.run + parent.filled++] = &node;
            if (parent.filled == parent.count)
                stack.pop_back();
        }
        if (node.kind != KF_NODE)
            continue;
        // A node without children must not go on the stack: no child would arrive to take it off,
        // and the next entry would be filed under it.
        node.children = doc.children.data() + nextRun;
        if (node.count > 0)
            stack.push_back({nextRun, 0, node.count});
        nextRun += node.count;
    }
}

KfDocumentPtr KfDocumentBuilder::finish(std::vector<uint8_t> fileBuffer)
{
    KfDocument& doc = *document_;
    doc.fileBuffer = std::move(fileBuffer);
    // Must precede every resolve(), which stores addresses of tracks.
    doc.tracks.resize(tracks_);
    for (size_t i = 0; i < doc.entries.size(); ++i)
    {
        KfNode& node = doc.entries[i];
        const PendingEntry& pending = entries_[i];
        if (pending.name != kNone)
            node.name = doc.texts[pending.name].c_str();
        if (node.kind == KF_ARRAY)
            node.elements = doc.elements.data() + pending.firstElement;
        if (node.kind != KF_VALUE)
            continue;
        // A Value passes through a temporary element so that it shares resolve() with array
        // elements.
        KfElement data{node.count, node.words, node.data, nullptr};
        resolve(pending.data, data);
        node.data = data.data;
        node.track = data.track;
    }
    for (size_t i = 0; i < doc.elements.size(); ++i)
        resolve(elements_[i], doc.elements[i]);
    linkChildren();
    doc.root = &doc.entries[0];
    // Only the owning pointer moves; the document stays where it is on the heap, so the pointers
    // just set remain valid. The builder is left without a document.
    return std::move(document_);
}
