// The tree both parsers build before it is packed into a document. Text
// parses own their names and data here; binary parses point into the file
// buffer, except for numeric blocks that do not start on a word boundary,
// which are copied once so that every block a document exposes is aligned.
#pragma once

#include "kf/KfTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct KfTempBlock
{
    uint32_t count = 0;
    uint32_t wordCount = 0;
    const void* inPlace = nullptr; // binary form
    std::vector<uint32_t> words;   // text form, or a relocated binary block
    std::string text;              // text form STR
    bool owned = false;            // data lives in words/text, not in the buffer
};

struct KfTempEntry
{
    KfKind kind = KF_NODE;
    KfValueType type = KF_I4;
    const char* borrowedName = nullptr; // binary form
    std::string name;                   // text form
    KfTempBlock value;
    std::vector<KfTempBlock> elements;
    std::vector<KfTempEntry> children;
};
