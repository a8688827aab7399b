/*
 * Turns the program arguments into plain data without acting on them. scanOptions() holds one
 * table that drives both the scan and the usage text, so an option added there is parsed and
 * listed at once. scan() walks the arguments, looks each option up and lets its action write into
 * the SKeCommandLine; keParseCommandLine() uses the whole table, keScanCapture() only two entries.
 * The small number parsers serve those actions, and separate functions recognise the packaging
 * requests and sort the file by its name.
 */
#include "app/KeCommandLine.h"

#include "app/KeSetup.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <strings.h>

namespace
{

// What one option does to the scan result, given its value (empty for flags).
using OptionAction = std::function<void(SKeCommandLine&, std::string_view value)>;

// The views point at string literals in the table, so an entry owns no text of its own.
struct OptionSpec
{
    std::string_view name;
    bool takesValue;
    std::string_view valueHelp;
    std::string_view help;
    OptionAction apply;
};

// Only adds bits. The flags start as RUN_VIEWER | RUN_MUSIC, 0x021, so -paused gives 0x025, while
// -nomusic has to clear its bit itself and leaves 0x001.
void setFlag(SKeCommandLine& c, int32_t bit)
{
    c.run.flags |= bit;
}

// Built on the first call and kept until the program ends, which keeps the pointers returned by
// findOption() valid.
const std::vector<OptionSpec>& scanOptions()
{
    // In the order the scan compares them.
    static const std::vector<OptionSpec> table = {
        {"-framestart", true, "FRAME", "start the viewer at this frame",
         [](SKeCommandLine& c, std::string_view v)
         {
             // The flag records that a frame was given, so an explicit 0 can be told from the
             // default frameStart of 0.
             setFlag(c, RUN_FRAME_START);
             c.run.frameStart = keParseDecimal(v);
         }},
        {"-paused", false, "", "start paused",
         [](SKeCommandLine& c, std::string_view) { setFlag(c, RUN_PAUSED); }},
        {"-ride", false, "", "start in the ride camera",
         [](SKeCommandLine& c, std::string_view) { setFlag(c, RUN_RIDE); }},
        {"-rideopts", true, "BITS", "ride options: 1 collision, 2 gravity, 4 first person",
         [](SKeCommandLine& c, std::string_view v) { c.run.rideOptions = keParseDecimal(v); }},
        {"-ridespeed", true, "CM/S", "ride camera speed (0: 1000)",
         [](SKeCommandLine& c, std::string_view v) { c.run.rideSpeed = keParseDecimal(v); }},
        {"-nomusic", false, "", "do not play the scene's music",
         [](SKeCommandLine& c, std::string_view) { c.run.flags &= ~RUN_MUSIC; }},
        {"-syncupdate", false, "", "follow Layout: reload on export, follow its frame",
         [](SKeCommandLine& c, std::string_view) { setFlag(c, RUN_SYNC_UPDATE); }},
        {"-nosyncbake", false, "", "with -syncupdate: do not bake on update",
         [](SKeCommandLine& c, std::string_view) { setFlag(c, RUN_NO_SYNC_BAKE); }},
        {"-nolwchild", false, "", "with -syncupdate: keep on top instead of owned by Layout",
         [](SKeCommandLine& c, std::string_view) { setFlag(c, RUN_NO_LW_CHILD); }},
        {"-noidleinactive", false, "", "keep rendering while the window is inactive",
         [](SKeCommandLine& c, std::string_view) { setFlag(c, RUN_NO_IDLE_INACTIVE); }},
        {"-display", true, "WxH", "window or screen size",
         [](SKeCommandLine& c, std::string_view v)
         {
             // A malformed size such as "800" leaves both fields as they were, so width and height
             // are set together or not at all.
             if (auto size = keParsePair(v, 'x'))
             {
                 c.settings.width = size->first;
                 c.settings.height = size->second;
             }
         }},
        {"-windowed", true, "0|1", "windowed (1) or full screen (0)",
         [](SKeCommandLine& c, std::string_view v) { c.settings.windowed = keParseDecimal(v); }},
        {"-windowpos", true, "X,Y", "window position",
         [](SKeCommandLine& c, std::string_view v)
         {
             // Coordinates may be negative: "-5,10" gives -5 and 10.
             if (auto pos = keParsePair(v, ','))
             {
                 c.settings.windowX = pos->first;
                 c.settings.windowY = pos->second;
             }
         }},
        {"-stereo", true, "N", "stereo mode",
         [](SKeCommandLine& c, std::string_view v) { c.settings.stereo = keParseDecimal(v); }},
        {"-vsync", true, "0|1", "wait for vertical sync",
         [](SKeCommandLine& c, std::string_view v) { c.settings.vsync = keParseDecimal(v); }},
        {"-userlog", false, "", "log warnings and errors only, no message boxes",
         [](SKeCommandLine& c, std::string_view) { c.userLog = true; }},
        {"-startpart", true, "N", "demo part to start from",
         [](SKeCommandLine& c, std::string_view v) { c.startPart = keParseDecimal(v); }},
        {"-cap", true, "NAME", "capture frames to NAME numbered image files",
         [](SKeCommandLine& c, std::string_view v) { c.capture.baseName = std::string(v); }},
        {"-capfps", true, "FPS", "capture rate in frames per second (0: 30)",
         [](SKeCommandLine& c, std::string_view v)
         {
             // strtod also accepts "inf" and "nan", and text without a number gives 0; all of
             // these end up at the default of 30.
             const double rate = keParseFloat(v);
             // 0 means the default; a negative or non-finite rate has no meaning.
             c.capture.rate = (std::isfinite(rate) && rate > 0.0) ? rate : KE_DEFAULT_CAPTURE_FPS;
         }},
        {"-capframes", true, "FIRST-LAST",
         "capture only these frame numbers (each as in the full capture)",
         [](SKeCommandLine& c, std::string_view v)
         {
             // Bad text leaves frames empty, which alone would look like no -capframes at all;
             // framesInvalid keeps the two apart. Both are rewritten each time, so the last
             // -capframes counts.
             c.capture.frames = keParseFrameRange(v);
             c.capture.framesInvalid = !c.capture.frames;
         }},
        {"--driver", true, "opengl|null",
         "video driver: opengl (default) or null (headless, no window)",
         [](SKeCommandLine& c, std::string_view v) { c.settings.driver = keParseDriverName(v); }},
    };
    return table;
}

// Names must match exactly, case included. In a capture-only scan the other entries count as
// unknown, even -capframes.
const OptionSpec* findOption(std::string_view name, bool captureOnly)
{
    for (const auto& option : scanOptions())
    {
        if (option.name != name)
            continue;
        if (captureOnly && name != "-cap" && name != "-capfps")
            return nullptr;
        return &option;
    }
    return nullptr;
}

// One left-to-right pass; unknown options are skipped alone.
void scan(KeArgs args, bool captureOnly, SKeCommandLine& out)
{
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string_view arg = args[i];
        if (arg.empty() || arg[0] != '-')
        {
            // Only the first free argument becomes the file; later ones are dropped. The value of
            // an unknown option is a free argument too: in "-foo bar" only -foo is skipped, and
            // bar can become the file.
            if (!captureOnly && !out.file)
                out.file = std::string(arg);
            continue;
        }
        const OptionSpec* option = findOption(arg, captureOnly);
        if (!option)
            continue;
        if (!option->takesValue)
        {
            option->apply(out, {});
            continue;
        }
        // Reached only when the option is the last argument; it is noted by name and its action
        // does not run.
        if (i + 1 >= args.size())
        {
            out.missingValues.emplace_back(arg);
            continue;
        }
        // The next argument is taken as the value whatever it looks like, which lets -windowpos
        // receive "-5,10"; the increment keeps the loop from reading it again as an option.
        option->apply(out, args[++i]);
    }
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    // Equal length is required, so this compares the whole of both texts; the caller passes only
    // the part from the last dot.
    return text.size() == suffix.size() &&
           strncasecmp(text.data(), suffix.data(), suffix.size()) == 0;
}

} // namespace

int32_t keParseDecimal(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        // Clamping after each digit keeps the next multiplication by ten far within 64 bits,
        // however long the text is. The limit is one above INT32_MAX so that the negative end can
        // still be reached: "99999999999" ends as 2147483647 and "-99999999999" as -2147483648.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

double keParseFloat(std::string_view text)
{
    // strtod needs a terminating null, which a string_view does not promise.
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

// Text after the second number is ignored, and blanks may precede a number but not the separator:
// "640x 480z" gives 640 and 480, "640 x480" gives nothing.
std::optional<std::pair<int32_t, int32_t>> keParsePair(std::string_view text, char separator)
{
    // Each number: optional blanks, optional sign, at least one digit.
    auto readNumber = [&](size_t& i) -> std::optional<int32_t>
    {
        while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
            ++i;
        const size_t start = i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const size_t digits = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        // keParseDecimal() would turn missing digits into 0, so "x480" has to be refused here.
        if (i == digits)
            return std::nullopt;
        return keParseDecimal(text.substr(start, i - start));
    };
    size_t i = 0;
    const auto first = readNumber(i);
    if (!first || i >= text.size() || text[i] != separator)
        return std::nullopt;
    ++i;
    const auto second = readNumber(i);
    if (!second)
        return std::nullopt;
    return std::make_pair(*first, *second);
}

bool keIsLoadOnlyRequest(KeArgs args)
{
    return !args.empty() && args[0] == "-binary";
}

std::optional<KePackagingCommand> keFindPackagingCommand(KeArgs args)
{
    static constexpr std::pair<std::string_view, KePackagingKind> threeArgs[] = {
        {"-demoexe", KePackagingKind::DemoExe}, {"-demodat", KePackagingKind::DemoDat},
        {"-direxe", KePackagingKind::DirExe},   {"-dirlistexe", KePackagingKind::DirListExe},
        {"-dirdat", KePackagingKind::DirDat},   {"-dirlistdat", KePackagingKind::DirListDat},
    };
    // The exact count guarantees that the target and source read below exist; with one argument
    // more or less, none of these names match.
    if (args.size() == 3)
    {
        for (const auto& [name, kind] : threeArgs)
            if (args[0] == name)
                return KePackagingCommand{kind, std::string(args[1]), std::string(args[2])};
    }
    if (args.size() == 2 && args[0] == "-exersc")
        return KePackagingCommand{KePackagingKind::ExeRsc, std::string(args[1]), {}};
    return std::nullopt;
}

bool keIsExtractRequest(KeArgs args)
{
    return args.size() == 1 && args[0] == "-extract";
}

std::optional<SKeFrameRange> keParseFrameRange(std::string_view text)
{
    const size_t dash = text.find('-');
    // The first dash splits the text: "10-20" gives 10 and 20. A leading dash is refused, so no
    // negative frame gets through, and the second dash of "1-2-3" fails as a non-digit in the
    // second part.
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == text.size())
        return std::nullopt;
    auto number = [](std::string_view digits) -> std::optional<int32_t>
    {
        // Nine digits reach at most 999999999, so the int32 sum below cannot overflow.
        if (digits.empty() || digits.size() > 9)
            return std::nullopt;
        int32_t value = 0;
        for (const char c : digits)
        {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const auto first = number(text.substr(0, dash));
    const auto last = number(text.substr(dash + 1));
    // Equal ends are allowed: "7-7" is a single frame.
    if (!first || !last || *first > *last)
        return std::nullopt;
    return SKeFrameRange{*first, *last};
}

SKeCapture keScanCapture(KeArgs args, std::vector<std::string>* missingValues)
{
    SKeCommandLine result;
    scan(args, true, result);
    // The caller's list is overwritten, not added to, and can name only -cap or -capfps, as the
    // other options are not recognised in this scan.
    if (missingValues)
        *missingValues = result.missingValues;
    return result.capture;
}

SKeCommandLine keParseCommandLine(KeArgs args)
{
    SKeCommandLine result;
    scan(args, false, result);
    return result;
}

KeFileKind keClassifyFile(std::string_view path)
{
    // These two names are searched for anywhere in the path and with exact case, before the
    // extension is looked at, because the text from the last dot would be just ".ini".
    if (path.find(".demo.ini") != std::string_view::npos)
        return KeFileKind::Demo;
    if (path.find(".lws.ini") != std::string_view::npos)
        return KeFileKind::Viewer;
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return KeFileKind::Unsupported;
    // The extension keeps its dot and is compared without case, so "MODEL.X" is an Object, while
    // "a.kest.bak" yields ".bak" and is Unsupported.
    const std::string_view extension = path.substr(dot);
    auto any = [&](std::initializer_list<std::string_view> list)
    {
        for (auto e : list)
            if (endsWithIgnoringCase(extension, e))
                return true;
        return false;
    };
    if (any({".kest", ".kscn"}))
        return KeFileKind::Viewer;
    if (any({".x", ".lwo", ".obj"}))
        return KeFileKind::Object;
    if (any({".lua", ".klua"}))
        return KeFileKind::Script;
    return KeFileKind::Unsupported;
}

std::string keUsageText()
{
    std::string text = "Usage: kest [options] FILE\n"
                       "       kest -binary [SCENE]\n"
                       "       kest -demoexe|-demodat TARGET DEMO_OR_SCENE\n"
                       "       kest -direxe|-dirdat TARGET DIRECTORY\n"
                       "       kest -dirlistexe|-dirlistdat TARGET LISTFILE\n"
                       "       kest -exersc TARGET\n"
                       "       kest -extract            (packed executables only)\n"
                       "\n"
                       "FILE kinds:\n"
                       "  *.demo.ini                demo player\n"
                       "  *.lws.ini, *.kest, *.kscn scene viewer\n"
                       "  *.x, *.lwo, *.obj         single-object viewer\n"
                       "  *.lua, *.klua             Lua script\n"
                       "\n"
                       "Options:\n";
    for (const auto& option : scanOptions())
    {
        std::string left = "  " + std::string(option.name);
        if (option.takesValue)
            left += " " + std::string(option.valueHelp);
        // Pads the left column to 22 characters, or to one space past a longer entry: "  -paused"
        // grows from 9 to 22, "  -capframes FIRST-LAST" from 23 to 24.
        left.resize(std::max<size_t>(left.size() + 1, 22), ' ');
        text += left + std::string(option.help) + "\n";
    }
    // These options are not in the table, so they are listed by hand here, and scan() skips them
    // as unknown.
    text += "  -console            write output to the terminal we were started from\n"
            "  -namedpipe          send output to the Layout plug-in's socket kest_engine\n"
            "  --help              this text\n"
            "  --version           the version\n";
    return text;
}
