/*
 * Turns OBJ and MTL text into plain records in one pass over the lines. A shared line walker cuts
 * off comments, splits the keyword from the rest and hands both to a parser's lambda, which
 * appends to the output. A lambda that returns false stops the walk, the walker words the error,
 * and the parser then empties its output, so a failed parse leaves no partial result. Indices are
 * resolved against what earlier lines defined, so the order of lines matters. Keywords without a
 * branch are skipped and count as success.
 */
#include "render/files/KeObjFile.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace
{
using std::string_view;

// There is no '\n' here because lines are already cut at it; '\r' is included so that lines ending
// in "\r\n" lose the carriage return.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// The next word of a line, moving the line past it.
string_view nextWord(string_view& line)
{
    size_t start = 0;
    while (start < line.size() && isSpace(line[start]))
        ++start;
    size_t end = start;
    while (end < line.size() && !isSpace(line[end]))
        ++end;
    // At the end of the line this is an empty word, which callers use as their stop signal. The
    // word is a view into the source bytes, not a copy.
    const string_view word = line.substr(start, end - start);
    line.remove_prefix(end);
    return word;
}

string_view trimmed(string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool parseFloat(string_view word, float& out)
{
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), out);
    // The whole word must be consumed, so "1.5x" fails although its start is a number. from_chars
    // also accepts "inf" and "nan", which the last test turns away.
    return error == std::errc() && end == word.data() + word.size() && std::isfinite(out);
}

bool parseInteger(string_view word, int64_t& out)
{
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), out);
    return error == std::errc() && end == word.data() + word.size();
}

// Up to count numbers; the ones the line leaves out keep their value.
template <size_t N> bool parseFloats(string_view line, std::array<float, N>& out, size_t needed)
{
    for (size_t i = 0; i < N; ++i)
    {
        const string_view word = nextWord(line);
        // Running out of words is fine once the needed ones are read: "vt 0.5" with one needed
        // stops at i = 1 and succeeds, while "v 1 2" with three needed stops at i = 2 and fails.
        if (word.empty())
            return i >= needed;
        if (!parseFloat(word, out[i]))
            return false;
    }
    // Words beyond the first N are left unread, so a fourth number on a "v" line is ignored.
    return true;
}

// A 1-based index, or a negative one counting back from the last defined.
bool resolveIndex(string_view word, size_t defined, int64_t& out)
{
    int64_t value = 0;
    if (!parseInteger(word, value) || value == 0)
        return false;
    const int64_t count = int64_t(defined);
    // With 8 defined, "3" gives 2 and "-1" gives 7; "9" gives 8 and "-9" gives -1, which the range
    // check below refuses. Zero was refused above, as it names no element in either direction.
    out = value > 0 ? value - 1 : count + value;
    return out >= 0 && out < count;
}

bool parseCorner(string_view word, const SKeObjModel& model, SKeObjCorner& out)
{
    const size_t firstSlash = word.find('/');
    int64_t position = 0;
    // With no slash firstSlash is npos and substr takes the whole word, so a bare "7" is a
    // position alone. The position is the one part that may not be empty.
    if (!resolveIndex(word.substr(0, firstSlash), model.positions.size(), position))
        return false;
    out.position = uint32_t(position);
    if (firstSlash == string_view::npos)
        return true;
    const string_view rest = word.substr(firstSlash + 1);
    const size_t secondSlash = rest.find('/');
    const string_view uv = rest.substr(0, secondSlash);
    // An empty middle part, as in "7//3", is allowed and leaves uv at its default of -1.
    if (!uv.empty() && !resolveIndex(uv, model.uvs.size(), out.uv))
        return false;
    if (secondSlash == string_view::npos)
        return true;
    const string_view normal = rest.substr(secondSlash + 1);
    return normal.empty() || resolveIndex(normal, model.normals.size(), out.normal);
}

// Finds the name or appends it, so material blocks that repeat a name share one index. Existing
// entries never move, which keeps the indices already stored in faces valid.
uint32_t materialIndex(SKeObjModel& model, string_view name)
{
    for (size_t i = 0; i < model.materialNames.size(); ++i)
        if (model.materialNames[i] == name)
            return uint32_t(i);
    model.materialNames.emplace_back(name);
    return uint32_t(model.materialNames.size() - 1);
}

template <class Fn> bool forEachLine(std::span<const uint8_t> bytes, Fn&& fn, std::string& error)
{
    const string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find('\n', start);
        if (end == string_view::npos)
            end = text.size();
        string_view line = text.substr(start, end - start);
        // Steps over the newline; when the last line has none, this lands past the end and the
        // loop condition stops there.
        start = end + 1;
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the line in a text editor.
        ++lineNumber;
        if (const size_t comment = line.find('#'); comment != string_view::npos)
            line = line.substr(0, comment);
        const string_view keyword = nextWord(line);
        if (keyword.empty())
            continue;
        if (!fn(keyword, line))
        {
            // The keyword is cut to 32 characters because input that is not text may hold a very
            // long "word".
            error = "bad \"" + std::string(keyword.substr(0, 32)) + "\" on line " +
                    std::to_string(lineNumber);
            return false;
        }
    }
    return true;
}
} // namespace

bool keParseObj(std::span<const uint8_t> bytes, SKeObjModel& out, std::string& outError)
{
    out = {};
    // Lives outside the lambda and is captured by reference: a "usemtl" line changes it for the
    // "f" lines that follow.
    uint32_t material = 0;
    const auto line = [&](string_view keyword, string_view rest)
    {
        // The entry is added first and filled in place; if parsing fails, the half-filled entry
        // goes when the whole model is reset below.
        if (keyword == "v")
            return parseFloats(rest, out.positions.emplace_back(), 3);
        if (keyword == "vt")
        {
            auto& uv = out.uvs.emplace_back();
            uv = {0.f, 0.f};
            return parseFloats(rest, uv, 1);
        }
        if (keyword == "vn")
            return parseFloats(rest, out.normals.emplace_back(), 3);
        if (keyword == "f")
        {
            // Corners of all faces share one array, so a face is a range in it: a triangle that
            // follows a single quad has firstCorner 4 and cornerCount 3.
            SKeObjFace face{material, uint32_t(out.corners.size()), 0};
            for (string_view word = nextWord(rest); !word.empty(); word = nextWord(rest))
            {
                if (!parseCorner(word, out, out.corners.emplace_back()))
                    return false;
                ++face.cornerCount;
            }
            // A mesh buffer indexes its vertices with 16 bits.
            if (face.cornerCount < 3 || face.cornerCount > 65535)
                return false;
            out.faces.push_back(face);
            return true;
        }
        // The whole rest of the line is the name, so material names may contain spaces; "mtllib"
        // instead splits its line into several library names.
        if (keyword == "usemtl")
            material = materialIndex(out, trimmed(rest));
        else if (keyword == "mtllib")
            for (string_view word = nextWord(rest); !word.empty(); word = nextWord(rest))
                out.materialLibraries.emplace_back(word);
        // Groups, objects, smoothing groups, lines and points draw nothing.
        return true;
    };
    if (!forEachLine(bytes, line, outError))
    {
        out = {};
        return false;
    }
    return true;
}

bool keParseMtl(std::span<const uint8_t> bytes, std::vector<SKeObjMaterial>& out,
                std::string& outError)
{
    out.clear();
    const auto line = [&](string_view keyword, string_view rest)
    {
        if (keyword == "newmtl")
        {
            out.emplace_back().name = std::string(trimmed(rest));
            return true;
        }
        if (out.empty())
            return true; // settings before any material belong to none
        // "newmtl" returned above, so nothing is appended while this reference is in use.
        SKeObjMaterial& m = out.back();
        if (keyword == "Ka")
            return parseFloats(rest, m.ambient, 3);
        if (keyword == "Kd")
            return parseFloats(rest, m.diffuse, 3);
        if (keyword == "Ks")
            return parseFloats(rest, m.specular, 3);
        if (keyword == "Ke")
            return parseFloats(rest, m.emissive, 3);
        std::array<float, 1> value{};
        // The comma expression stores the value and yields true; when parsing fails it is not
        // evaluated and the material keeps its old value.
        if (keyword == "Ns")
            return parseFloats(rest, value, 1) && (m.shininess = value[0], true);
        if (keyword == "d")
            return parseFloats(rest, value, 1) && (m.alpha = value[0], true);
        // The inverse scale of "d": "Tr 0.25" stores an alpha of 0.75. If a material has both, the
        // later line wins.
        if (keyword == "Tr")
            return parseFloats(rest, value, 1) && (m.alpha = 1.f - value[0], true);
        // Map options ("-bm 1 name") come first: the name is the last word.
        string_view name;
        for (string_view word = nextWord(rest); !word.empty(); word = nextWord(rest))
            name = word;
        if (keyword == "map_Kd")
            m.diffuseMap = std::string(name);
        else if (keyword == "map_bump" || keyword == "bump")
            m.bumpMap = std::string(name);
        return true;
    };
    if (!forEachLine(bytes, line, outError))
    {
        out.clear();
        return false;
    }
    return true;
}
