// A loaded KF file: a compact, read-only tree in three pools (entries in
// depth-first pre-order with the root first, child pointers, array
// elements). Pointers taken from a document stay valid until kfFree.
//
// Lookups accept a missing entry and return nothing or a default, so chains
// of lookups need no checks in between:
//   kfFloat(kfFind(kfFind(kfFind(doc->root, "Scene"), "SceneInfo"), "framesPerSecond"))
#pragma once

#include "kf/KfTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum KfForm : uint32_t
{
    KF_FORM_BINARY = 0,
    KF_FORM_TEXT = 1,
};

struct KfDocument
{
    KfDocument() = default;
    KfDocument(const KfDocument&) = delete;
    KfDocument& operator=(const KfDocument&) = delete;

    const KfNode* root = nullptr;
    KfForm form = KF_FORM_TEXT;

    std::vector<uint8_t> fileBuffer; // binary form: names and data point into it
    std::vector<KfNode> entries;
    std::vector<const KfNode*> children;
    std::vector<KfElement> elements;

    // Track indexes, one per FP_C block.
    std::vector<KfTrack> tracks;
    std::vector<uint32_t> trackIndex;

    // Names and blocks a text parse produced, and binary blocks that had to
    // be moved to a word boundary.
    std::vector<std::string> texts;
    std::vector<std::vector<uint32_t>> blocks;
};

using KfDocumentPtr = std::unique_ptr<KfDocument>;

// Releases the document and everything its entries point into.
void kfFree(KfDocumentPtr document);

// First child of node named exactly name, in file order; null when node is
// missing, not a Node, or has no such child.
const KfNode* kfFind(const KfNode* node, const char* name);

// Children of a Node by index (0 when node is missing or not a Node).
uint32_t kfChildCount(const KfNode* node);
const KfNode* kfChild(const KfNode* node, uint32_t index);

// Elements of an Array by index.
uint32_t kfElementCount(const KfNode* node);
const KfElement* kfElement(const KfNode* node, uint32_t index);

// First 32-bit item of a numeric Value, as stored (I4, U4 or FP bits);
// 0 when missing, empty or not numeric.
int32_t kfInt(const KfNode* node);
uint32_t kfUint(const KfNode* node);
// First item of an FP Value; 0 when missing or empty.
float kfFloat(const KfNode* node);
// Text of a STR Value; null when missing or not a string.
const char* kfString(const KfNode* node);
// Data block of a Value (null when missing) and its count.
const void* kfData(const KfNode* node);
uint32_t kfCount(const KfNode* node);
// Item i of an I4, U4 or FP Value or element as float bits; fallback when
// the block is shorter.
float kfFloatItem(const KfNode* node, uint32_t index, float fallback = 0.0f);
float kfFloatItem(const KfElement* element, KfValueType type, uint32_t index,
                  float fallback = 0.0f);
