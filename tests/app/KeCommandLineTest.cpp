/*
 * Checks how program arguments become run flags, settings, capture options and a file to open. The
 * parse helper drives the whole parser, while file kinds, packaging commands, load-only and
 * extract requests and number reading are tested through their own functions. No engine or window
 * is started, and paths are judged by their text, so the files named here need not exist.
 */
#include "app/KeCommandLine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Taken by value so that a test can pass a braced list; the vector stays alive until the parser
// has returned.
SKeCommandLine parse(std::vector<std::string_view> args)
{
    return keParseCommandLine(KeArgs(args));
}

struct ClassifyCase
{
    const char* path;
    KeFileKind kind;
};

class ClassifyFile : public testing::TestWithParam<ClassifyCase>
{
};

// The path is added to the message because a case number alone would not show which rule failed.
TEST_P(ClassifyFile, FirstMatchingRuleWins)
{
    EXPECT_EQ(keClassifyFile(GetParam().path), GetParam().kind) << GetParam().path;
}

// The .demo.ini and .lws.ini rules match anywhere in the path but only in lower case, while the
// extension rules ignore case, as ship.LWO and run.KLua show. In "dir.v2/file" the last dot
// belongs to the folder, so no known extension is found.
INSTANTIATE_TEST_SUITE_P(
    Rules, ClassifyFile,
    testing::Values(
        ClassifyCase{"party.demo.ini", KeFileKind::Demo},
        ClassifyCase{"dir.demo.ini.d/x.lua", KeFileKind::Demo}, // anywhere in the path
        ClassifyCase{"demo/a.lws.ini", KeFileKind::Viewer},
        ClassifyCase{"a.lws.ini.bin", KeFileKind::Viewer},
        ClassifyCase{"x.demo.ini.lws.ini", KeFileKind::Demo}, // demo rule comes first
        ClassifyCase{"A.LWS.INI", KeFileKind::Unsupported},   // case-sensitive; ".INI" unknown
        ClassifyCase{"A.DEMO.INI", KeFileKind::Unsupported},
        ClassifyCase{"notes", KeFileKind::Unsupported},
        ClassifyCase{"scene.kscn", KeFileKind::Viewer},
        ClassifyCase{"scene.KEST", KeFileKind::Viewer}, ClassifyCase{"ship.x", KeFileKind::Object},
        ClassifyCase{"ship.LWO", KeFileKind::Object}, ClassifyCase{"ship.obj", KeFileKind::Object},
        ClassifyCase{"run.lua", KeFileKind::Script}, ClassifyCase{"run.KLua", KeFileKind::Script},
        ClassifyCase{"a.x.txt", KeFileKind::Unsupported}, // from the last dot
        ClassifyCase{"dir.v2/file", KeFileKind::Unsupported},
        ClassifyCase{".lua", KeFileKind::Script},
        ClassifyCase{"scene.kscnx", KeFileKind::Unsupported}));

// For width and startPart -1 stands for "not given", which keeps them apart from a real 0. The
// capture rate has a usable default instead.
TEST(CommandLine, DefaultsWhenNothingIsGiven)
{
    const auto line = parse({});
    EXPECT_EQ(line.run.flags, 0x21);
    EXPECT_EQ(line.run.frameStart, 0);
    EXPECT_EQ(line.settings.width, -1);
    EXPECT_EQ(line.settings.driver, EKeDriver::Default);
    EXPECT_FALSE(line.capture.baseName);
    EXPECT_DOUBLE_EQ(line.capture.rate, 30.0);
    EXPECT_EQ(line.startPart, -1);
    EXPECT_FALSE(line.file);
}

// Mixes options that take a value with plain switches. A value left unconsumed, such as "12",
// would be taken as the file, because the first free argument wins; that is also why
// "ignored.kscn" has no effect.
TEST(CommandLine, OptionsSetTheirFieldsAndConsumeTheirValues)
{
    const auto line = parse({"-framestart",     "12",          "-paused",
                             "-ride",           "-rideopts",   "5",
                             "-ridespeed",      "250",         "-nomusic",
                             "-syncupdate",     "-nosyncbake", "-nolwchild",
                             "-noidleinactive", "-display",    "800x600",
                             "-windowed",       "1",           "-windowpos",
                             "10,-20",          "-stereo",     "2",
                             "-vsync",          "0",           "-userlog",
                             "-startpart",      "3",           "scene.lws.ini",
                             "ignored.kscn"});
    // Compares the whole flag word, so one bit too many fails as well as one missing. -userlog has
    // no bit here; it sets its own field.
    EXPECT_EQ(line.run.flags, RUN_VIEWER | RUN_FRAME_START | RUN_PAUSED | RUN_RIDE |
                                  RUN_SYNC_UPDATE | RUN_NO_SYNC_BAKE | RUN_NO_LW_CHILD |
                                  RUN_NO_IDLE_INACTIVE);
    EXPECT_EQ(line.run.frameStart, 12);
    EXPECT_EQ(line.run.rideOptions, 5);
    EXPECT_EQ(line.run.rideSpeed, 250);
    EXPECT_EQ(line.settings.width, 800);
    EXPECT_EQ(line.settings.height, 600);
    EXPECT_EQ(line.settings.windowed, 1);
    EXPECT_EQ(line.settings.windowX, 10);
    // The minus sign belongs to the second number of "10,-20" and is not mistaken for the start of
    // an option.
    EXPECT_EQ(line.settings.windowY, -20);
    EXPECT_EQ(line.settings.stereo, 2);
    EXPECT_EQ(line.settings.vsync, 0);
    // No option in the list sets the colour depth, so it keeps its -1.
    EXPECT_EQ(line.settings.bits, -1);
    EXPECT_TRUE(line.userLog);
    EXPECT_EQ(line.startPart, 3);
    EXPECT_EQ(line.file, "scene.lws.ini");
}

TEST(CommandLine, ScanEdgeCases)
{
    // -cap's value is not the file; an unknown option is skipped alone.
    auto line = parse({"-cap", "shot", "-bogus", "party.demo.ini", "-capfps", "0"});
    EXPECT_EQ(line.file, "party.demo.ini");
    EXPECT_EQ(line.capture.baseName, "shot");
    // A rate of 0 is not taken over; the default of 30 stays.
    EXPECT_DOUBLE_EQ(line.capture.rate, 30.0);

    // -demoexe with three values is no packaging command: the first value is the file.
    line = parse({"-demoexe", "a.exe", "b.demo.ini", "c"});
    EXPECT_EQ(line.file, "a.exe");

    // A size needs both numbers, else nothing is overridden.
    line = parse({"-display", "800", "-windowpos", "5;6"});
    // "800" lacks the 'x' and "5;6" lacks the comma, so both pairs fail as a whole and even the
    // 800 is dropped.
    EXPECT_EQ(line.settings.width, -1);
    EXPECT_EQ(line.settings.height, -1);
    EXPECT_EQ(line.settings.windowX, -1);

    // Numbers are plain decimal: junk reads as 0, a prefix is read up to the junk.
    line = parse({"-framestart", "abc", "-startpart", "7x"});
    EXPECT_EQ(line.run.frameStart, 0);
    EXPECT_EQ(line.startPart, 7);

    // The second -capfps has no value after it and must not undo the 24.5 read before.
    line = parse({"-capfps", "24.5", "-capfps"});
    EXPECT_DOUBLE_EQ(line.capture.rate, 24.5);
}

// An option that needs a value but comes last is listed by name in missingValues, and the rest of
// the line still counts: the file before it is found.
TEST(CommandLine, ValueMissingAtTheEndIsReportedNotRead)
{
    for (const char* option : {"-cap", "-capfps", "-framestart", "-display", "-startpart"})
    {
        const auto line = parse({"demo.demo.ini", option});
        // Must be an ASSERT, since the next check reads element 0.
        ASSERT_EQ(line.missingValues.size(), 1u) << option;
        EXPECT_EQ(line.missingValues[0], option);
        EXPECT_EQ(line.file, "demo.demo.ini");
    }
    std::vector<std::string> missing;
    std::vector<std::string_view> args{"x", "-capfps"};
    // The capture scan can also run alone and then reports through the vector it is given.
    keScanCapture(KeArgs(args), &missing);
    EXPECT_EQ(missing, std::vector<std::string>{"-capfps"});
}

// A packaging command must be the first argument, in exact case, with its full count: three
// arguments in all, or two for -exersc. Anything else yields no command, so the line can still be
// read as a normal start.
TEST(CommandLine, PackagingCommandsNeedTheirExactArgumentCount)
{
    struct Case
    {
        std::vector<std::string_view> args;
        std::optional<KePackagingKind> kind;
    };
    const Case cases[] = {
        {{"-demoexe", "out", "a.demo.ini"}, KePackagingKind::DemoExe},
        {{"-demodat", "out", "a.kscn"}, KePackagingKind::DemoDat},
        {{"-direxe", "out", "dir"}, KePackagingKind::DirExe},
        {{"-dirlistexe", "out", "list"}, KePackagingKind::DirListExe},
        {{"-dirdat", "out", "dir"}, KePackagingKind::DirDat},
        {{"-dirlistdat", "out", "list"}, KePackagingKind::DirListDat},
        {{"-exersc", "out"}, KePackagingKind::ExeRsc},
        {{"-exersc"}, std::nullopt},
        {{"-demoexe", "out", "a", "b"}, std::nullopt},
        {{"-demoexe", "out"}, std::nullopt},
        {{"x", "-demoexe", "out"}, std::nullopt},
        {{"-DEMOEXE", "out", "a"}, std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto command = keFindPackagingCommand(KeArgs(c.args));
        // Stops the test on a mismatch, so that *c.kind below is read only when it holds a value.
        ASSERT_EQ(command.has_value(), c.kind.has_value()) << c.args.size() << " " << c.args[0];
        if (command)
        {
            EXPECT_EQ(command->kind, *c.kind);
            // The target is the argument right after the command, "out" in each case that matches.
            EXPECT_EQ(command->target, "out");
        }
    }
}

// The two requests differ in strictness: -binary has to come first but allows more arguments after
// it, while -extract has to be the only one.
TEST(CommandLine, LoadOnlyAndExtractRequests)
{
    std::vector<std::string_view> args{"-binary", "a.lws.ini", "b", "c"};
    EXPECT_TRUE(keIsLoadOnlyRequest(KeArgs(args)));
    args = {"a.lws.ini", "-binary"};
    EXPECT_FALSE(keIsLoadOnlyRequest(KeArgs(args)));
    args = {"-extract"};
    EXPECT_TRUE(keIsExtractRequest(KeArgs(args)));
    args = {"-extract", "x"};
    EXPECT_FALSE(keIsExtractRequest(KeArgs(args)));
}

// Leading blanks and a sign are accepted and reading stops at the first other character, so "0x10"
// gives 0. Values beyond 32 bits stop at the nearest limit instead of wrapping. A pair with either
// side missing gives no result at all, which a caller can tell from a pair of zeros.
TEST(CommandLine, NumberParsing)
{
    EXPECT_EQ(keParseDecimal("  -42z"), -42);
    EXPECT_EQ(keParseDecimal("+7"), 7);
    EXPECT_EQ(keParseDecimal("0x10"), 0);
    EXPECT_EQ(keParseDecimal("99999999999"), INT32_MAX);
    EXPECT_EQ(keParseDecimal("-99999999999"), INT32_MIN);
    EXPECT_EQ(keParsePair("1920x1080", 'x'), std::make_pair(1920, 1080));
    EXPECT_EQ(keParsePair("-5,7", ','), std::make_pair(-5, 7));
    EXPECT_FALSE(keParsePair("x600", 'x'));
    EXPECT_FALSE(keParsePair("800x", 'x'));
    EXPECT_DOUBLE_EQ(keParseFloat("12.5fps"), 12.5);
    EXPECT_DOUBLE_EQ(keParseFloat("fast"), 0.0);
}

} // namespace
