/*
 * Turns the command-line words into one options struct, or into an error text. A single pass tries
 * each known option through a shared helper, which also moves the index past a value given as a
 * separate word; a word without a leading dash is the shader file. Required options and macro
 * names are checked after the pass, so the words may come in any order.
 */
#include "KeShadercOptions.h"

const char* const kKeShadercUsage =
    "usage: kest-shaderc --cache DIR [-I DIR]... [-D NAME[=DEF]]... FILE --vs ENTRY --ps ENTRY\n"
    "Compiles a vertex and pixel shader pair into the shader cache DIR and prints the\n"
    "path of each cache file written or found.\n";

namespace
{

// Only the first '=' splits: "A=B=C" gives A and "B=C". "NAME" and "NAME=" both give an empty
// definition.
std::pair<std::string, std::string> splitDefine(const std::string& text)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        return {text, ""};
    return {text.substr(0, equals), text.substr(equals + 1)};
}

// "-I DIR" and "-IDIR" both name a value; so do "--vs ENTRY" and "--vs=ENTRY".
bool takeValue(const std::vector<std::string>& args, size_t& i, const std::string& flag,
               std::string& value, bool& missing)
{
    const std::string& arg = args[i];
    if (arg == flag)
    {
        if (i + 1 >= args.size())
        {
            // Returns true so that the caller's chain stops at this option instead of calling it
            // unknown. The index has not moved, so args[i] still names the option in the message.
            missing = true;
            return true;
        }
        value = args[++i];
        return true;
    }
    const std::string glued = flag.starts_with("--") ? flag + "=" : flag;
    // The longer-than test leaves "--vs=" with nothing after it unmatched, so it is reported as an
    // unknown option.
    if (arg.size() > glued.size() && arg.starts_with(glued))
    {
        value = arg.substr(glued.size());
        return true;
    }
    return false;
}

} // namespace

std::optional<SKeShadercOptions> keParseShadercOptions(const std::vector<std::string>& args,
                                                       std::string& error)
{
    SKeShadercOptions options;
    for (size_t i = 0; i < args.size(); ++i)
    {
        std::string value;
        bool missing = false;
        if (takeValue(args, i, "--cache", value, missing))
            options.cacheDir = value;
        else if (takeValue(args, i, "--vs", value, missing))
            options.vertexEntry = value;
        else if (takeValue(args, i, "--ps", value, missing))
            options.pixelEntry = value;
        else if (takeValue(args, i, "-I", value, missing))
            options.includeDirs.push_back(value);
        else if (takeValue(args, i, "-D", value, missing))
            options.defines.push_back(splitDefine(value));
        else if (args[i].starts_with("-"))
        {
            error = "unknown option " + args[i];
            return std::nullopt;
        }
        else if (!options.file.empty())
        {
            error = "more than one shader file: " + options.file + ", " + args[i];
            return std::nullopt;
        }
        else
            options.file = args[i];
        if (missing)
        {
            error = args[i] + " needs a value";
            return std::nullopt;
        }
    }
    // An empty value, as in `--vs ""`, counts as not given.
    if (options.cacheDir.empty() || options.file.empty() || options.vertexEntry.empty() ||
        options.pixelEntry.empty())
    {
        error = "--cache, a shader file, --vs and --ps are required";
        return std::nullopt;
    }
    // Catches input such as "-D=1", where the text after -D begins with the '=' and the name comes
    // out empty.
    for (const auto& [name, definition] : options.defines)
        if (name.empty())
        {
            error = "-D needs a macro name";
            return std::nullopt;
        }
    return options;
}
