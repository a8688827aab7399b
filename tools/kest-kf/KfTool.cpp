/*
 * Runs the kest-kf commands, which print a KF document as text, write it in binary form or sample
 * one of its entries at a given time. Each command loads the document first and gives up with a
 * message if that fails. Sampling then walks a slash-separated path to an entry, checks that it
 * holds floating-point data and calls the sampler named on the command line. Results go to
 * standard output and problems to standard error.
 */
#include "tools/kest-kf/KfTool.h"

#include "kf/KfLoad.h"
#include "kf/KfSample.h"
#include "kf/KfWriter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace
{

const char* const kUsage =
    "usage: kest-kf dump FILE\n"
    "       kest-kf tobin IN OUT\n"
    "       kest-kf sample FILE PATH KIND T\n"
    "  PATH  names from the root joined by '/', e.g. Scene/Cameras/cam/position\n"
    "  KIND  at, at2, at3 (T an integer frame) or step, lerp, lerp2, lerp3, slerp\n"
    "        (T a time in frames)\n";

int usage(const char* problem = nullptr)
{
    if (problem)
        std::fprintf(stderr, "kest-kf: %s\n", problem);
    std::fputs(kUsage, stderr);
    return KF_TOOL_USAGE;
}

KfDocumentPtr load(std::string_view path)
{
    // The loader takes a C string, and a string_view need not end in a null, hence the copy.
    const std::string name(path);
    KfDocumentPtr document = kfLoadFile(name.c_str());
    if (!document)
        std::fprintf(stderr, "kest-kf: cannot load KF file '%s'\n", name.c_str());
    return document;
}

int dump(std::string_view path)
{
    KfDocumentPtr document = load(path);
    if (!document)
        return KF_TOOL_FAILED;
    // Asked before any text is made, so a document that text cannot express leaves standard output
    // empty.
    if (const auto problem = kfTextProblem(*document))
    {
        std::fprintf(stderr, "kest-kf: '%s' cannot be written as KF text: %s\n",
                     std::string(path).c_str(), problem->c_str());
        return KF_TOOL_FAILED;
    }
    const std::string text = kfWriteText(*document);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return KF_TOOL_OK;
}

// Through a temporary beside the target, renamed into place: a failed write
// leaves neither a partial file nor a damaged earlier one.
bool writeWhole(const std::string& name, std::span<const uint8_t> bytes)
{
    // Being in the target's own folder keeps both names on one file system, which the rename
    // needs.
    const std::string temporary = name + ".kest-kf.tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // Data can fail to reach the file at the flush or only at the close, so both are checked.
        // The rename comes after the close, so the target name never refers to a file still being
        // written.
        if (file.flush() && (file.close(), !file.fail()))
        {
            std::error_code error;
            std::filesystem::rename(temporary, name, error);
            if (!error)
                return true;
        }
    }
    // Reached after a failed open, write, close or rename. The temporary may not exist, so the
    // result of removing it is ignored.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
}

int toBinary(std::string_view in, std::string_view out)
{
    KfDocumentPtr document = load(in);
    if (!document)
        return KF_TOOL_FAILED;
    const std::vector<uint8_t> bytes = kfWriteBinary(*document);
    const std::string name(out);
    if (!writeWhole(name, bytes))
    {
        std::fprintf(stderr, "kest-kf: cannot write '%s'\n", name.c_str());
        return KF_TOOL_FAILED;
    }
    return KF_TOOL_OK;
}

// Goes down one name per round: "Scene/Cameras" finds Scene under the root, then Cameras under
// Scene. A name that is not found makes node null, which ends the loop and is the result.
const KfNode* findPath(const KfDocument& document, std::string_view path)
{
    const KfNode* node = document.root;
    while (node)
    {
        const size_t slash = path.find('/');
        const std::string name(path.substr(0, slash));
        node = kfFind(node, name.c_str());
        // Must leave before the prefix is removed. npos + 1 wraps to 0, so the last name would
        // stay in the path and be looked up again.
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return node;
}

// The whole text must be an integer in int's range. "12" passes, while "12.5" stops at the point
// and is refused, as is an empty text.
bool parseFrame(std::string_view text, int& frame)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), frame);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool parseTime(std::string_view text, float& time)
{
    const std::string copy(text);
    char* end = nullptr;
    time = std::strtof(copy.c_str(), &end);
    // For an empty text strtof stops at the start, which is also the end, so the empty case needs
    // its own check. "1.5x" fails because the parse stops before the x.
    return !copy.empty() && end == copy.c_str() + copy.size();
}

void print(std::span<const float> values)
{
    // Nine significant digits are enough to read the same float back. The space goes before every
    // value but the first.
    for (size_t i = 0; i < values.size(); ++i)
        std::printf(i ? " %.9g" : "%.9g", static_cast<double>(values[i]));
    std::printf("\n");
}

// The samplers by the name the command line uses; false for an unknown kind
// or a time that does not parse.
bool sampleKind(const KfNode* entry, std::string_view kind, std::string_view when,
                std::vector<float>& out)
{
    // The samplers return fixed-size results of different lengths; this copies each of them into
    // the one vector.
    auto take = [&out](auto values) { out.assign(values.begin(), values.end()); };
    if (kind == "at" || kind == "at2" || kind == "at3")
    {
        int frame = 0;
        if (!parseFrame(when, frame))
            return false;
        if (kind == "at")
            out = {KF_FP_AtFrame(entry, frame)};
        else if (kind == "at2")
            take(KF_FP2_AtFrame(entry, frame));
        else
            take(KF_FP3_AtFrame(entry, frame));
        return true;
    }
    float t = 0.0f;
    if (!parseTime(when, t))
        return false;
    if (kind == "step")
        out = {KF_FP_Step(entry, t)};
    else if (kind == "lerp")
        out = {KF_FP_Lerp(entry, t)};
    else if (kind == "lerp2")
        take(KF_FP2_Lerp(entry, t));
    else if (kind == "lerp3")
        take(KF_FP3_Lerp(entry, t));
    else if (kind == "slerp")
        take(KF_FP3_Slerp_HPB_To_XYZ(entry, t));
    else
        return false;
    return true;
}

// Takes FILE, PATH, KIND and T in that order and reads all four without a check, so the caller
// must have counted them.
int sample(std::span<const std::string_view> args)
{
    const std::string_view kind = args[2];
    // Must hold the same names as sampleKind. A kind listed only here would pass this check, fail
    // there and be reported as a bad T.
    static constexpr std::string_view kinds[] = {"at",   "at2",   "at3",   "step",
                                                 "lerp", "lerp2", "lerp3", "slerp"};
    if (std::find(std::begin(kinds), std::end(kinds), kind) == std::end(kinds))
        return usage("unknown sample kind");
    KfDocumentPtr document = load(args[0]);
    if (!document)
        return KF_TOOL_FAILED;
    const KfNode* entry = findPath(*document, args[1]);
    if (!entry)
    {
        std::fprintf(stderr, "kest-kf: no entry '%s' in '%s'\n", std::string(args[1]).c_str(),
                     std::string(args[0]).c_str());
        return KF_TOOL_FAILED;
    }
    // The samplers are handed only FP or FP_C values and arrays; a node or another type is refused
    // here.
    const bool sampled = entry->kind != KF_NODE && (entry->type == KF_FP || entry->type == KF_FP_C);
    if (!sampled)
    {
        std::fprintf(stderr, "kest-kf: '%s' is not an FP or FP_C value or array\n",
                     std::string(args[1]).c_str());
        return KF_TOOL_FAILED;
    }
    std::vector<float> values;
    // The kind is known to be valid by now, so false can only mean that T did not parse. The
    // prefix "at" covers the three kinds that need an integer frame.
    if (!sampleKind(entry, kind, args[3], values))
        return usage(kind.starts_with("at") ? "T must be an integer frame"
                                            : "T must be a time in frames");
    print(values);
    return KF_TOOL_OK;
}

} // namespace

int kfToolRun(std::span<const std::string_view> args)
{
    if (args.empty())
        return usage();
    const std::string_view command = args[0];
    const auto rest = args.subspan(1);
    // Name and argument count are matched together, so a known command with the wrong count falls
    // through to the last line.
    if (command == "dump" && rest.size() == 1)
        return dump(rest[0]);
    if (command == "tobin" && rest.size() == 2)
        return toBinary(rest[0], rest[1]);
    if (command == "sample" && rest.size() == 4)
        return sample(rest);
    return usage("unknown command or wrong number of arguments");
}
