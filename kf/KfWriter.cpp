/*
 * Writes a loaded document as KF text or as big-endian binary chunks, and tells beforehand whether
 * the text form can carry it. Three recursive walkers, TextWriter, BinaryWriter and
 * TextProblemFinder, each start from the root's children, so the root itself is not written.
 * Values are first put into the shape of an array element, which lets both share the same block
 * code. kfWriteText makes no check of its own, so text meant to be read back calls for
 * kfTextProblem first.
 */
#include "kf/KfWriter.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

namespace
{

// Null data gives an empty span whatever the word count says, so callers can loop without a test.
std::span<const uint32_t> wordsOf(const void* data, uint32_t words)
{
    return {static_cast<const uint32_t*>(data), data ? words : 0u};
}

template <class Int> void appendInteger(std::string& out, Int value)
{
    // Room enough for both 32-bit types: the longest output is "-2147483648", 11 characters.
    // to_chars writes no NUL, hence the append up to result.ptr.
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

void appendFloat(std::string& out, uint32_t word)
{
    // Nine significant digits bring any finite float back to the same bits; 0.1f is written as
    // 0.100000001.
    char text[32];
    const int n =
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(std::bit_cast<float>(word)));
    out.append(text, static_cast<size_t>(n));
}

// Writes the words 0, 10 and the bits of 1.5 as "RUN 10 1.5". The groups must already fit their
// words, as kfCheckTrack demands, because only the presence of a count is tested here.
void appendTrack(std::string& out, std::span<const uint32_t> words)
{
    for (size_t at = 0; at + 1 < words.size();)
    {
        const uint32_t n = words[at + 1];
        if (at)
            out += ' ';
        if (words[at] == KF_TRACK_RUN)
        {
            out += "RUN ";
            appendInteger(out, n);
            out += ' ';
            appendFloat(out, words[at + 2]);
            at += 3;
            continue;
        }
        out += "DAT ";
        appendInteger(out, n);
        for (uint32_t i = 0; i < n; ++i)
        {
            out += ' ';
            appendFloat(out, words[at + 2 + i]);
        }
        at += size_t{n} + 2;
    }
}

// Items of one Value or element, without a leading blank.
void appendItems(std::string& out, KfValueType type, const KfElement& block)
{
    if (type == KF_STR)
    {
        // Inner quotes are not escaped: convertString strips only the outer pair, so a"b survives
        // the trip. The data must end in a NUL.
        out += '"';
        out += static_cast<const char*>(block.data);
        out += '"';
        return;
    }
    const auto words = wordsOf(block.data, block.words);
    if (type == KF_FP_C)
        return appendTrack(out, words);
    for (size_t i = 0; i < words.size(); ++i)
    {
        if (i)
            out += ' ';
        // The same word reads differently by type: 0xFFFFFFFF is -1 as I4 and 4294967295 as U4.
        // convertInteger turns either back into that word.
        if (type == KF_I4)
            appendInteger(out, static_cast<int32_t>(words[i]));
        else if (type == KF_U4)
            appendInteger(out, words[i]);
        else
            appendFloat(out, words[i]);
    }
}

// The result borrows the node's data and track pointers and copies nothing they point to.
KfElement blockOf(const KfNode& value)
{
    return {value.count, value.words, value.data, value.track};
}

// An empty string is not empty in this sense, since it is still written as a pair of quotes.
bool isEmpty(KfValueType type, const KfElement& block)
{
    return type != KF_STR && block.words == 0;
}

class TextWriter
{
public:
    std::string out;

    void entry(const KfNode& node, int depth)
    {
        indent(depth);
        if (node.kind == KF_NODE)
        {
            // The blank after the brace is required, because the parser takes the name as the
            // line's second token.
            out += "{ ";
            out += node.name;
            out += '\n';
            for (uint32_t i = 0; i < node.count; ++i)
                entry(*node.children[i], depth + 1);
            indent(depth);
            out += "}\n";
            return;
        }
        out += node.name;
        out += ' ';
        out += kfValueTypeName(node.type);
        if (node.kind == KF_VALUE)
            return value(node);
        out += " [\n";
        // Each element gets its own line, as the parser takes one line for one element. A numeric
        // element without words leaves a blank line, which the parser would skip.
        for (uint32_t i = 0; i < node.count; ++i)
        {
            indent(depth + 1);
            appendItems(out, node.type, node.elements[i]);
            out += '\n';
        }
        indent(depth);
        out += "]\n";
    }

private:
    void value(const KfNode& node)
    {
        const KfElement block = blockOf(node);
        if (!isEmpty(node.type, block))
        {
            out += ' ';
            appendItems(out, node.type, block);
        }
        out += '\n';
    }

    void indent(int depth) { out.append(static_cast<size_t>(depth) * 2, ' '); }
};

// Appends chunks made of a four-character id, a size and the content. Sizes are filled in once the
// content is known, so every beginChunk needs its endChunk, inner chunks first.
class BinaryWriter
{
public:
    std::vector<uint8_t> out;

    void entry(const KfNode& node)
    {
        // Indexed by KfKind, so the order must follow KF_NODE, KF_VALUE, KF_ARRAY.
        static constexpr const char* ids[] = {"NODE", "NVAL", "NARR"};
        const size_t start = beginChunk(ids[node.kind]);
        name(node.name);
        if (node.kind == KF_NODE)
        {
            for (uint32_t i = 0; i < node.count; ++i)
                entry(*node.children[i]);
        }
        else
        {
            word(node.type);
            if (node.kind == KF_VALUE)
                block(node.type, blockOf(node));
            else
                elements(node);
        }
        endChunk(start);
    }

    void word(uint32_t value)
    {
        // Highest byte first whatever the host's byte order: 0x01020304 goes out as 01 02 03 04.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(value >> shift));
    }

    void fourCC(const char* id)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(id[i]));
    }

    size_t beginChunk(const char* id)
    {
        // An offset rather than a pointer, because out may reallocate while the content is
        // appended. The zero word holds the place of the size.
        const size_t start = out.size();
        fourCC(id);
        word(0);
        return start;
    }

    void endChunk(size_t start)
    {
        // The 8 bytes of id and size are not counted. A document without entries has 12 bytes in
        // all, and its FORM size is 4.
        const auto size = static_cast<uint32_t>(out.size() - start - 8);
        for (int i = 0; i < 4; ++i)
            out[start + 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
    }

private:
    // Bytes, a NUL, then NULs up to a multiple of four.
    void padded(std::string_view text)
    {
        out.insert(out.end(), text.begin(), text.end());
        // Adding 4 before rounding down leaves room for at least one NUL: 3 characters take 4
        // bytes, 4 take 8, and an empty text takes 4. Content that follows stays on a word
        // boundary.
        const size_t total = (text.size() + 4) & ~size_t{3};
        out.insert(out.end(), total - text.size(), 0);
    }

    void name(const char* text) { padded(text); }

    // Float tracks go out as their raw words, groups included; their index is not written.
    void block(KfValueType type, const KfElement& data)
    {
        if (type == KF_STR)
            return padded(static_cast<const char*>(data.data));
        for (uint32_t value : wordsOf(data.data, data.words))
            word(value);
    }

    void elements(const KfNode& node)
    {
        for (uint32_t i = 0; i < node.count; ++i)
        {
            // An element's chunk holds data only, since the array's type was written once ahead of
            // all of them.
            const size_t start = beginChunk("AVAL");
            block(node.type, node.elements[i]);
            endChunk(start);
        }
    }
};

// Either character alone counts, because the parser ends a line at a CR as well as at an LF.
bool hasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Why a name cannot stand as the first or second token of its line.
const char* nameProblem(const KfNode& node)
{
    const std::string_view name = node.name ? node.name : "";
    // Checked first, so that name.front() below has a character to read.
    if (name.empty())
        return "an empty name";
    if (name.find_first_of(" \t") != std::string_view::npos)
        return "a name with a blank";
    if (hasLineBreak(name))
        return "a name with a line break";
    // A node's name is the second token after "{"; any other entry's name
    // starts its line, where these characters mean a comment or a brace.
    if (node.kind != KF_NODE &&
        std::string_view("#/{}").find(name.front()) != std::string_view::npos)
        return "a name the text would read as a comment or a brace";
    return nullptr;
}

const char* blockProblem(KfValueType type, const KfElement& block)
{
    // Quotes inside a string are no problem, and neither is an empty string. Only a line break
    // would cut it in two.
    if (type == KF_STR)
        return block.data && hasLineBreak(static_cast<const char*>(block.data))
                   ? "a string with a line break"
                   : nullptr;
    // The parser refuses a value line with nothing after its type and skips a blank element line,
    // so neither would come back.
    return block.words == 0 ? "a value with no items" : nullptr;
}

// Keeps the first problem in document order; once found is set, the walk ends.
class TextProblemFinder
{
public:
    std::optional<std::string> found;

    void entry(const KfNode& node, const std::string& parent)
    {
        if (found)
            return;
        // Names are joined by slashes, as in "a/b", and an array element adds its index, as in
        // "a/b[2]".
        const std::string path = parent.empty() ? std::string(node.name ? node.name : "")
                                                : parent + "/" + (node.name ? node.name : "");
        if (const char* why = nameProblem(node))
            return report(path, why);
        if (node.kind == KF_NODE)
        {
            for (uint32_t i = 0; i < node.count && !found; ++i)
                entry(*node.children[i], path);
            return;
        }
        if (node.kind == KF_VALUE)
        {
            if (const char* why = blockProblem(node.type, blockOf(node)))
                report(path, why);
            return;
        }
        for (uint32_t i = 0; i < node.count; ++i)
            if (const char* why = blockProblem(node.type, node.elements[i]))
                return report(path + "[" + std::to_string(i) + "]", why);
    }

private:
    void report(const std::string& path, const char* why) { found = "'" + path + "' has " + why; }
};

} // namespace

std::optional<std::string> kfTextProblem(const KfDocument& document)
{
    TextProblemFinder finder;
    for (uint32_t i = 0; i < kfChildCount(document.root) && !finder.found; ++i)
        finder.entry(*document.root->children[i], "");
    return finder.found;
}

std::string kfWriteText(const KfDocument& document)
{
    TextWriter writer;
    // Top-level entries stand at depth 0 without a brace around them, since the parser adds them
    // straight to the root.
    for (uint32_t i = 0; i < kfChildCount(document.root); ++i)
        writer.entry(*document.root->children[i], 0);
    return writer.out;
}

std::vector<uint8_t> kfWriteBinary(const KfDocument& document)
{
    BinaryWriter writer;
    const size_t form = writer.beginChunk("FORM");
    // Written after beginChunk, so these four bytes count towards the FORM size.
    writer.fourCC("KSTF");
    for (uint32_t i = 0; i < kfChildCount(document.root); ++i)
        writer.entry(*document.root->children[i]);
    writer.endChunk(form);
    return writer.out;
}
