// Builds a document's pools in one pass, as a parser reports entries in
// file order. Entries land in the entry pool in depth-first pre-order as
// they arrive; what cannot be pointed at yet (owned names and data, child
// runs, element runs, track indexes) is recorded by index and resolved once
// in finish(), after every pool has reached its final size. Dropping a
// builder releases everything it holds, which is how a failed parse cleans up.
#pragma once

#include "kf/KfDocument.h"
#include "kf/KfTrack.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The data of one Value or element as a parser hands it over.
struct KfBlock
{
    uint32_t count = 0;
    uint32_t words = 0;
    const void* borrowed = nullptr; // into the file buffer
    bool owned = false;             // data is ownedWords or ownedText instead
    std::vector<uint32_t> ownedWords;
    std::string ownedText;
    // FP_C: the track's index in trackIndex() and its group count.
    size_t indexAt = 0;
    uint32_t indexedGroups = 0;
};

class KfDocumentBuilder
{
public:
    explicit KfDocumentBuilder(KfForm form);

    // Room for scale times the entries, elements and track index words added
    // so far (plus a sixteenth for the variation between parts of a file).
    void reserveScaled(double scale);

    // Nodes open below the root.
    int depth() const { return static_cast<int>(open_.size()) - 1; }
    bool arrayOpen() const { return array_ != kNone; }
    KfValueType arrayType() const { return document_->entries[array_].type; }

    // Where parsers put the group indexes of the tracks they check.
    std::vector<uint32_t>& trackIndex() { return document_->trackIndex; }

    // Names are borrowed from the file buffer (binary form) or owned.
    void openNode(const char* name);
    void openNode(std::string name);
    void closeNode();
    void addValue(const char* name, KfValueType type, KfBlock&& block);
    void addValue(std::string name, KfValueType type, KfBlock&& block);
    void openArray(const char* name, KfValueType type);
    void openArray(std::string name, KfValueType type);
    void addElement(KfBlock&& block);
    void closeArray() { array_ = kNone; }

    // The finished document; fileBuffer is kept when names or data borrow
    // from it.
    KfDocumentPtr finish(std::vector<uint8_t> fileBuffer);

private:
    static constexpr uint32_t kNone = ~0u;

    // What finish() fills in for a Value or element.
    // Tracks are only counted while parsing and made in one go by finish():
    // a pool that grows element by element would move every track it holds
    // each time it grows.
    struct Pending
    {
        uint32_t text = kNone;  // owned STR data in texts
        uint32_t block = kNone; // owned words in blocks
        uint32_t track = kNone; // its track in tracks
        KfTrackShape shape;
        size_t indexAt = 0;
    };

    struct PendingEntry
    {
        uint32_t name = kNone; // owned name in texts
        Pending data;
        uint32_t firstElement = 0;
    };

    KfNode& append(KfKind kind, KfValueType type);
    uint32_t keepText(std::string&& text);
    Pending keepBlock(KfValueType type, KfBlock&& block, KfElement& out);
    void resolve(const Pending& pending, KfElement& out);
    void linkChildren();

    KfDocumentPtr document_;
    std::vector<PendingEntry> entries_;
    std::vector<Pending> elements_;
    std::vector<uint32_t> open_; // entry indexes of open nodes, root first
    uint32_t array_ = kNone;
    uint32_t tracks_ = 0;
};
