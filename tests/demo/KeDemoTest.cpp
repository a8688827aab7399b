// Demo descriptions as files, the timing rules between parts and music, and
// the timeline stepped at chosen times on a headless engine with the sample
// scene: which scene, extra, fade and shader each step shows.
#include "demo/KeCapture.h"
#include "demo/KeDemo.h"
#include "demo/KeDemoTimeline.h"

#include "app/KeEngine.h"
#include "app/KeFrameCommands.h"
#include "app/KeSetup.h"
#include "audio/KeMusic.h"
#include "overlay/SKeOverlay.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneRegistry.h"
#include "tests/KeLogCapture.h"
#include "tests/support/KeTestEngine.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <chrono>
#include <map>
#include <thread>

namespace fs = std::filesystem;

namespace
{

// Returns an empty folder in the system's temporary directory, named after its purpose and the
// running test, so two tests do not share one. What an aborted run left behind is deleted first.
// It asks for the current test and so has to be called while one runs.
fs::path freshDir(const std::string& what)
{
    const fs::path dir =
        fs::temp_directory_path() /
        ("kest-demo-" + what + "-" +
         std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Writes the text as the demo file of the folder and returns its path. A second call in the same
// folder replaces the first file. The stream is a temporary, closed at the end of the statement,
// so the text is on disk before the path is handed back.
fs::path writeDemo(const fs::path& dir, const std::string& text)
{
    const fs::path file = dir / "test.demo.ini";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return file;
}

// -- parsing ---------------------------------------------------------------------

class DemoParse : public testing::Test
{
protected:
    void SetUp() override { dir = freshDir("parse"); }
    void TearDown() override { fs::remove_all(dir); }

    // Parses a text by way of a real file, the same way a demo is read from disk. The result is
    // left in demo and the messages in log.
    int parse(const std::string& text)
    {
        return keDemoParse(demo, writeDemo(dir, text).c_str());
    }

    fs::path dir;
    SKeDemo demo;
    KeLogCapture log;
};

TEST_F(DemoParse, PartsAreSectionsNamingPartAnywhereInFileOrder)
{
    // Three of the four sections matter for the list: Intro_Part2 and partB contain "part" in some
    // case and become parts, credits does not. Names come out in lower case, and a part with
    // timereset gets a scene offset of 0 instead of its time.
    ASSERT_EQ(parse("[setup]\nmusicdirectory = tunes\nignore_scene_music = 0\n"
                    "[Intro_Part2]\ntime = 0x10\n"
                    "[credits]\ntime = 5\n"
                    "[partB]\ntime = 010\ntimereset = 1\n"),
              0);
    ASSERT_EQ(demo.parts.size(), 2u);
    EXPECT_EQ(demo.parts[0].name, "intro_part2");
    EXPECT_EQ(demo.parts[0].time, 16); // base 0: hexadecimal
    EXPECT_EQ(demo.parts[0].sceneTimeOffset, 16);
    EXPECT_EQ(demo.parts[1].name, "partb");
    EXPECT_EQ(demo.parts[1].time, 8); // leading 0: octal
    EXPECT_EQ(demo.parts[1].sceneTimeOffset, 0);
    EXPECT_EQ(demo.musicDirectory, "tunes");
    EXPECT_EQ(demo.ignoreSceneMusic, 0);
}

TEST_F(DemoParse, DefaultsOfAPartWithoutKeys)
{
    ASSERT_EQ(parse("[part]\n"), 0);
    const SKeDemoPart& part = demo.parts.at(0);
    // -1 stands for "not given", which differs from a time of 0 and matters to the timing rules.
    EXPECT_EQ(part.time, -1);
    EXPECT_EQ(part.timeReset, 0);
    EXPECT_FLOAT_EQ(part.cameraNear, 0.1f);
    EXPECT_FLOAT_EQ(part.cameraFar, 1000.0f);
    EXPECT_EQ(part.paletteChannel, -1);
    EXPECT_FALSE(part.hasScene());
    EXPECT_EQ(demo.ignoreSceneMusic, -1);
}

TEST_F(DemoParse, ListsScanIndicesUpToNineteenWithTheirLimits)
{
    std::string text = "[part]\ntime = 0\n";
    // Extras at every index: only the first fifteen are taken.
    for (int i = 0; i < 20; ++i)
        text += "extra." + std::to_string(i) + ".directory = d\nextra." + std::to_string(i) +
                ".filename = e" + std::to_string(i) + ".lws.ini\n";
    // A directory alone is no extra.
    text += "shader.0.name = a.fx\nshader.19.name = b.fx\nshader.19.time = 7\n";
    // Indices 0 to 20 are written, one more than is scanned.
    for (int i = 0; i < 21; ++i)
        text += "fader." + std::to_string(i) + ".time = " + std::to_string(i * 100) + "\n";
    // Replaces no line above: fader.3 already has its time, and these keys add to it.
    text += "fader.3.fadein = 0\nfader.3.color = 0x123456\nfader.3.fadelength = 10\n";
    ASSERT_EQ(parse(text), 0);
    const SKeDemoPart& part = demo.parts.at(0);
    ASSERT_EQ(part.extras.size(), 15u);
    // The limit of fifteen counts extras found, so with every index in use it ends at index 14.
    EXPECT_EQ(part.extras.back().index, 14);
    EXPECT_EQ(part.extras.back().filename, "e14.lws.ini");
    ASSERT_EQ(part.shaders.size(), 2u);
    // Index 19 is the last one scanned, and shader.19 still arrives although the indices between
    // are empty.
    EXPECT_EQ(part.shaders[1].time, 7);
    ASSERT_EQ(part.faders.size(), 20u); // indices 0-19 only
    EXPECT_TRUE(part.faders[3].fadeIn) << "present at any value makes a fade in";
    EXPECT_FALSE(part.faders[2].fadeIn);
    EXPECT_EQ(part.faders[3].colour, 0x123456u);
    EXPECT_EQ(part.faders[3].fadeLength, 10);
    EXPECT_EQ(part.faders[2].length, 1000);
}

TEST_F(DemoParse, ExtrasAtScatteredIndicesAndPartialKeys)
{
    // Four extras are written and three are kept: number 7 has a file but no directory. The others
    // keep the index from the file, not their place in the list.
    ASSERT_EQ(parse("[part]\ntime = 0\n"
                    "extra.0.directory = a\nextra.0.filename = a.lws.ini\n"
                    "extra.5.directory = b\nextra.5.filename = b.lws.ini\nextra.5.time = 3\n"
                    "extra.7.filename = only-a-file.lws.ini\n"
                    "extra.19.directory = c\nextra.19.filename = c.lws.ini\n"
                    "camerarange = 2.5\n"
                    "palette.g = 7\npalette.b = 9\n"),
              0);
    const SKeDemoPart& part = demo.parts.at(0);
    ASSERT_EQ(part.extras.size(), 3u);
    EXPECT_EQ(part.extras[0].index, 0);
    EXPECT_EQ(part.extras[1].index, 5);
    EXPECT_EQ(part.extras[1].time, 3);
    EXPECT_EQ(part.extras[2].index, 19);
    // camerarange takes two numbers. As soon as the key is present the default far value of 1000
    // is gone, even if only the near value can be read.
    EXPECT_FLOAT_EQ(part.cameraNear, 2.5f);
    EXPECT_FLOAT_EQ(part.cameraFar, 0.0f) << "a number that is not read stays 0";
    // Green and blue are both given; one channel is kept, and green, channel 1, comes first.
    EXPECT_EQ(part.paletteChannel, 1);
    EXPECT_EQ(part.paletteValue, 7);
}

TEST_F(DemoParse, LongNamesAreCutAndPartsBeyondTheLimitIgnored)
{
    // A section name of 65 characters and a file name of 200, both past their limits.
    std::string text = "[part_" + std::string(60, 'x') + "]\ntime = 0\nfilename = " +
                       std::string(200, 'f') + "\n";
    // 70 more parts make 71 in all, more than the list may hold.
    for (int i = 0; i < 70; ++i)
        text += "[p" + std::to_string(i) + "part]\ntime = " + std::to_string(i) + "\n";
    ASSERT_EQ(parse(text), 0);
    EXPECT_EQ(demo.parts.size(), size_t(KE_DEMO_MAX_PARTS));
    EXPECT_EQ(demo.parts[0].name.size(), size_t(KE_DEMO_MAX_PART_NAME));
    EXPECT_EQ(demo.parts[0].filename.size(), size_t(KE_DEMO_MAX_TEXT));
}

TEST_F(DemoParse, FailuresSayWhy)
{
    // The file itself is readable here; it fails because neither section name contains "part".
    EXPECT_EQ(parse("[setup]\n[credits]\ntime = 1\n"), -1);
    EXPECT_TRUE(log.contains("No parts!"));
    EXPECT_EQ(keDemoParse(demo, (dir / "missing.demo.ini").c_str()), -1);
    EXPECT_TRUE(log.contains("Fail to parse ini"));
    // A null path has its own message and must not reach the file system.
    EXPECT_EQ(keDemoParse(demo, nullptr), -1);
    EXPECT_TRUE(log.contains("Fail to load"));
}

// -- timing rules ------------------------------------------------------------------

struct SRulePart
{
    int time;
    const char* music;
    const char* sceneMusic; // null: the scene names none
    int sceneOffset = 0;
    int timeReset = 0;
};

// One demo and the message it should give. Each case also sets ignoreSceneMusic, since -1, the
// value without a key, ignores scene music just as a request to do so would.
struct STimingCase
{
    const char* name;
    std::vector<SRulePart> parts;
    int ignoreSceneMusic;
    const char* error; // null: the rules hold
};

class TimingRules : public testing::TestWithParam<STimingCase>
{
};

TEST_P(TimingRules, GiveTheirMessage)
{
    const STimingCase& c = GetParam();
    SKeDemo demo;
    demo.ignoreSceneMusic = c.ignoreSceneMusic;
    // Scene music by part name, in place of real scene files. A part whose scene names no music
    // gets no entry here.
    std::map<std::string, SKeDemoSceneMusic> scenes;
    for (size_t i = 0; i < c.parts.size(); ++i)
    {
        SKeDemoPart part;
        part.name = "p" + std::to_string(i);
        part.time = c.parts[i].time;
        part.music = c.parts[i].music;
        part.timeReset = c.parts[i].timeReset;
        part.filename = "scene.lws.ini";
        // Does by hand what the parser does, as these parts are not read from a file.
        part.sceneTimeOffset = part.timeReset ? 0 : part.time;
        if (c.parts[i].sceneMusic)
            scenes[part.name] = {c.parts[i].sceneMusic, c.parts[i].sceneOffset};
        demo.parts.push_back(part);
    }
    KeLogCapture log;
    // The check asks for a scene's music through this callback, so the rules can be tested without
    // an engine or a scene on disk.
    const int result = keDemoCheckTiming(
        demo,
        [&](const SKeDemoPart& part) -> std::optional<SKeDemoSceneMusic>
        {
            const auto found = scenes.find(part.name);
            return found == scenes.end() ? std::nullopt : std::optional(found->second);
        });
    // A case without a message must pass, and there is nothing to look for in the log.
    if (!c.error)
    {
        EXPECT_EQ(result, 0) << log.text();
        return;
    }
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(log.contains(c.error)) << log.text();
}

// Two pieces of music count as the same when their names agree without folder and extension:
// "x/a.wav" continues "a.mp3", while "music/a.ogg" differs from "b.mp3". A part without a time
// needs scene music that continues the previous one; a part with a time needs scene music that
// differs and starts at offset 0.
const STimingCase kTimingCases[] = {
    {"timed parts with their own music", {{0, "a.mp3", nullptr}, {500, "", nullptr}}, -1, nullptr},
    {"no time and the scene's music ignored by default",
     {{0, "a.mp3", nullptr}, {-1, "", "a"}},
     -1,
     "Part p1: no time, and no music specified in scene, impossible to determine time begin of "
     "the part"},
    {"no time but music named",
     {{-1, "a.mp3", nullptr}},
     0,
     "Part p0: no time, but music specified in the part, impossible to determine time begin of "
     "the part"},
    {"no time, no scene music",
     {{-1, "", nullptr}},
     0,
     "Part p0: no time, and no music specified in scene, impossible to determine time begin of "
     "the part"},
    {"no time, scene music without a music before",
     {{0, "", nullptr}, {-1, "", "a"}},
     0,
     "Part p1: when no time in part and a music in the scene, there must be a music before"},
    {"no time, scene music other than the previous",
     {{0, "b.mp3", nullptr}, {-1, "", "music/a.ogg"}},
     0,
     "Part p1: when no time in part, the music in the scene must be the same than the previous "
     "music"},
    {"no time, scene music continuing the previous", {{0, "a.mp3", nullptr}, {-1, "", "x/a.wav", 2500}}, 0, nullptr},
    {"no time behind a timereset part",
     {{0, "a.mp3", nullptr}, {100, "", nullptr, 0, 1}, {-1, "", "a"}},
     0,
     "Part p2: timereset no supported before a part that has a music within the scene"},
    {"timed scene music behind a timereset part",
     {{0, "a.mp3", nullptr}, {100, "", nullptr, 0, 1}, {200, "", "b"}},
     0,
     "Part p2: timereset no supported before a part that has a music within the scene"},
    {"timed scene music same as previous",
     {{0, "a.mp3", nullptr}, {200, "", "a"}},
     0,
     "Part p1: music within the scene, with a time in the part :the music must not be the same "
     "music than previous"},
    {"timed scene music with an offset",
     {{0, "a.mp3", nullptr}, {200, "", "b", 40}},
     0,
     "Part p1: music within the scene, with a time in the part :the music offset within the "
     "scene must be zero"},
    {"timed scene music of its own", {{0, "a.mp3", nullptr}, {200, "", "b"}}, 0, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Demo, TimingRules, testing::ValuesIn(kTimingCases),
                         [](const testing::TestParamInfo<STimingCase>& param)
                         {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so other characters are replaced. Two cases must not become
                             // equal by that, because the names have to be unique.
                             std::string name = param.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(TimingRulesEffects, SceneMusicBecomesThePartsAndFillsAMissingTime)
{
    SKeDemo demo;
    // 0 turns scene music on; with the default of -1 the lookup below would not count.
    demo.ignoreSceneMusic = 0;
    demo.parts.resize(3);
    const char* const names[] = {"a", "b", "c"};
    // The second part has no time and must get it from its scene's music.
    const int times[] = {1000, -1, 9000};
    for (size_t i = 0; i < 3; ++i)
    {
        demo.parts[i].name = names[i];
        demo.parts[i].time = times[i];
        demo.parts[i].sceneTimeOffset = times[i];
        demo.parts[i].filename = "s";
    }
    demo.parts[0].music = "one.mp3";
    const auto lookup = [](const SKeDemoPart& part) -> std::optional<SKeDemoSceneMusic>
    {
        // "one" is what the part before plays, and the scene begins 2500 into it. As that part
        // started at 1000, this one begins at 1000 + 2500 = 3500.
        if (part.name == "b")
            return SKeDemoSceneMusic{"folder/one.wav", 2500};
        // Other music with offset 0 under a part that has its own time: it becomes the part's
        // music, with the extension mp3 added.
        if (part.name == "c")
            return SKeDemoSceneMusic{"two", 0};
        return std::nullopt;
    };
    ASSERT_EQ(keDemoCheckTiming(demo, lookup), 0);
    EXPECT_EQ(demo.parts[1].time, 3500) << "the previous part's offset plus the scene's";
    EXPECT_EQ(demo.parts[1].sceneTimeOffset, 3500);
    EXPECT_EQ(demo.parts[1].music, "") << "the music goes on";
    EXPECT_EQ(demo.parts[2].music, "two.mp3");
}

// -- capture names, times and ranges ---------------------------------------------

TEST(CaptureName, SplitsAtTheLastDotOfTheFileName)
{
    // Only a dot in the last path component separates an extension. The dots of "../out/f" and
    // "out.d" belong to folders, and "take.1.jpg" is split at its last one. A name without an
    // extension gets bmp.
    const struct
    {
        const char* given;
        const char* base;
        const char* extension;
    } cases[] = {
        {"movie.png", "movie", "png"},
        {"movie", "movie", "bmp"},
        {"../out/f", "../out/f", "bmp"},
        {"out.d/take.1.jpg", "out.d/take.1", "jpg"},
        {"/tmp/clip.mp4", "/tmp/clip", "mp4"},
    };
    for (const auto& c : cases)
    {
        const SKeCaptureName name = keSplitCaptureName(c.given);
        EXPECT_EQ(name.base, c.base) << c.given;
        EXPECT_EQ(name.extension, c.extension) << c.given;
    }
    // The frame number is padded to six digits, so files sort by name in the order of the frames.
    EXPECT_EQ(keCaptureFrameFile(keSplitCaptureName("../out/f"), 0), "../out/f_000000.bmp");
    EXPECT_EQ(keCaptureFrameFile(keSplitCaptureName("m.png"), 123), "m_000123.png");
    EXPECT_TRUE(keCaptureIsVideo("MP4"));
    EXPECT_TRUE(keCaptureIsVideo("webm"));
    EXPECT_FALSE(keCaptureIsVideo("png"));
}

TEST(CaptureTime, IsTheFrameTimeTruncated)
{
    // 1000 / 60 is 16.67, cut to 16. Frame 3 is 50 and not 3 × 16 = 48: the time is computed from
    // the frame number each time, so the cut fractions do not add up.
    EXPECT_EQ(keCaptureFrameTime(1, 60), 16);
    EXPECT_EQ(keCaptureFrameTime(3, 60), 50);
    EXPECT_EQ(keCaptureFrameTime(2, 25), 80);
    EXPECT_EQ(keCaptureFrameTime(1, 0), 33) << "0 means 30";
    // The rate is not a whole number here, and even after 100000 frames the time is right to the
    // millisecond.
    EXPECT_EQ(keCaptureFrameTime(100000, 29.97), 3336670);
}

TEST(CaptureFrames, RangeIsFirstDashLast)
{
    const auto range = keParseFrameRange("5-9");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, 5);
    EXPECT_EQ(range->last, 9);
    // First and last may be equal, which is a range of one frame.
    EXPECT_TRUE(keParseFrameRange("0-0"));
    // Reversed, one-sided, negative, with letters, with a third number, with spaces, and empty:
    // each is refused as a whole, with no half-read range.
    for (const char* bad : {"9-5", "5", "-5", "5-", "a-9", "1-2-3", "-1-4", "5 - 9", ""})
        EXPECT_FALSE(keParseFrameRange(bad)) << bad;

    // The range is the word after its option, and the word that belongs to no option is taken as
    // the demo file.
    const std::vector<std::string_view> args = {"-cap", "f.png", "-capframes", "5-9", "x.demo.ini"};
    const SKeCommandLine line = keParseCommandLine(args);
    ASSERT_TRUE(line.capture.frames);
    EXPECT_EQ(line.capture.frames->first, 5);
    EXPECT_EQ(*line.file, "x.demo.ini");
    // A bad range leaves a mark in the parsed line, so it can be told apart from no range being
    // given.
    const std::vector<std::string_view> wrong = {"-capframes", "9-5", "x.demo.ini"};
    EXPECT_TRUE(keParseCommandLine(wrong).capture.framesInvalid);
}

// -- the timeline on a headless engine -----------------------------------------------

// A demo folder with the sample scene, the overlay gem and the music.
class DemoTimeline : public testing::Test
{
protected:
    // Copies the sample folders next to the demo file, so the relative directories in the demo
    // texts resolve there. The Null driver lets the engine run without a window or a graphics
    // card.
    void SetUp() override
    {
        dir = freshDir("timeline");
        for (const char* folder : {"hello", "badge", "music"})
            fs::copy(fs::path(KEST_SOURCE_DIR "/examples") / folder, dir / folder,
                     fs::copy_options::recursive);
        SKeSettings params;
        params.driver = EKeDriver::Null;
        params.width = 64;
        params.height = 64;
        ASSERT_EQ(keSetup(params), 0);
        // Kept because the working directory may differ once a demo has been loaded; TearDown goes
        // back to this one.
        previous = fs::current_path();
    }
    void TearDown() override
    {
        // Comes before keTerm: the callbacks may refer to local variables of the test body, which
        // no longer exist at this point.
        keDemoCameraEffects() = {};
        keTerm();
        // Leaves the demo folder before it is deleted, since some systems refuse to remove the
        // current directory.
        fs::current_path(previous);
        fs::remove_all(dir);
    }

    // ids goes in as the next free ids and comes back moved past those the demo took, so it
    // carries over between loads in one test.
    int load(const std::string& text)
    {
        return keDemoLoad(demo, writeDemo(dir, text).c_str(), ids);
    }

    // False both for a hidden object and for one that does not exist, so it can be asked about
    // objects already flushed.
    static bool shown(int objectId)
    {
        const irr::scene::ISceneNode* node = keGetObjectNode(objectId);
        return node && node->isVisible();
    }

    // Declared first and so destroyed last, after the members below it.
    KeTestEngine engine;
    fs::path dir;
    fs::path previous;
    SKeDemo demo;
    SKeDemoIds ids;
    SKeDemoClock clock;
    KeLogCapture log;
};

// Part one runs from 0 to 1000 with an extra in the window from 100 to 300. Part two resets the
// clock, so its times count from 1000: both fades open at 1100 and would end at 1400. The end part
// at 2000 is reached at 3000. Part one and its extra are marked for flushing.
constexpr const char* kTwoParts = "[setup]\nmusicdirectory = music\n"
                                  "[one_part]\ntime = 0\nmusic = hello.mp3\n"
                                  "directory = hello\nfilename = hello.lws.ini\n"
                                  "flushobjects = 1\n"
                                  "extra.2.directory = badge\nextra.2.filename = badge.lws.ini\n"
                                  "extra.2.time = 100\nextra.2.length = 200\n"
                                  "extra.2.flushobjects = 1\n"
                                  "[two_part]\ntime = 1000\ntimereset = 1\n"
                                  "directory = hello\nfilename = hello.lws.ini.bin\n"
                                  "fader.0.time = 100\nfader.0.length = 300\n"
                                  "fader.1.time = 100\nfader.1.length = 300\nfader.1.fadein = 1\n"
                                  "[end_part]\ntime = 2000\n";

TEST_F(DemoTimeline, LoadHandsOutConsecutiveIds)
{
    ASSERT_EQ(load(kTwoParts), 0) << log.text();
    const SKeDemoPart& one = demo.parts[0];
    const SKeDemoPart& two = demo.parts[1];
    // Each part takes its ids first and its extras follow: scene 0 for part one, 1 for the extra,
    // 2 for part two. Objects and music start at 1, scenes and lights at 0.
    EXPECT_EQ(one.ids.scene, 0);
    EXPECT_EQ(one.ids.object, 1);
    EXPECT_EQ(one.extras[0].ids.scene, 1);
    EXPECT_EQ(one.extras[0].ids.object, 1 + keSceneTotalObjects(0));
    EXPECT_EQ(one.extras[0].ids.light, -1) << "an overlay has no lights";
    EXPECT_EQ(two.ids.scene, 2);
    // Equal to the lights of scene 0 alone, since the extra in between took none.
    EXPECT_EQ(two.ids.light, keSceneTotalLights(0));
    EXPECT_EQ(one.musicId, 1);
    EXPECT_EQ(two.musicId, -1);
    // The next free ids after loading: one past the last scene and the only music.
    EXPECT_EQ(ids.scene, 3);
    EXPECT_EQ(ids.music, 2);
    keDemoUnload(demo);
    EXPECT_EQ(keSceneExist(0), 0);
    EXPECT_EQ(keSceneExist(1), 0);
    EXPECT_EQ(keMusicExist(1), 0);
}

TEST_F(DemoTimeline, PartsExtrasFadesAndTheEndMarker)
{
    ASSERT_EQ(load(kTwoParts), 0) << log.text();
    // In capture mode the engine's time is what the test sets, so the steps do not depend on how
    // fast the test runs.
    keSetCaptureMode(true);
    // The ids are noted before the first step, because flushing part one resets its ids to -1
    // later on.
    const int gem = demo.parts[0].extras[0].ids.object;
    const int crate = demo.parts[0].ids.object;
    const int crateTwo = demo.parts[1].ids.object;
    // Sets the engine's time and the demo's time to the same value, which keeps the fades and the
    // timeline in agreement.
    auto step = [&](int time)
    {
        keSetCaptureTime(time);
        keDemoStep(demo, clock, time);
    };

    step(0);
    EXPECT_EQ(clock.part, 0);
    EXPECT_EQ(clock.sceneId, 0);
    EXPECT_EQ(clock.musicId, 1);
    EXPECT_EQ(clock.musicStart, 0);
    EXPECT_TRUE(shown(crate));
    EXPECT_FALSE(shown(gem)) << "before its window";
    step(100);
    EXPECT_TRUE(shown(gem));
    step(299);
    EXPECT_TRUE(shown(gem));
    step(300);
    EXPECT_FALSE(shown(gem)) << "its window is [100, 300)";

    // The step that enters part two does several things at once: it restarts the clock, shows the
    // new scene, and deletes the old part's scene along with its extra.
    step(1000);
    EXPECT_EQ(clock.part, 1);
    EXPECT_EQ(clock.base, 1000) << "timereset: the clock starts again";
    EXPECT_EQ(clock.sceneId, 2);
    EXPECT_EQ(demo.parts[0].ids.scene, -1) << "flushed, and deleted once";
    EXPECT_EQ(keSceneExist(0), 0);
    EXPECT_EQ(demo.parts[0].extras[0].ids.scene, -1);
    EXPECT_TRUE(shown(crateTwo));
    EXPECT_EQ(clock.musicId, 1) << "the music goes on";

    SKeOverlay* overlay = keEngineDevice() ? &keEngineDevice()->overlay : nullptr;
    ASSERT_TRUE(overlay);
    // 99 on the restarted clock, one before the fades open.
    step(1099);
    EXPECT_FALSE(overlay->fader);
    step(1100);
    EXPECT_TRUE(overlay->fader);
    EXPECT_TRUE(demo.parts[1].faders[0].done) << "the second fade of the step ends the first";
    EXPECT_FALSE(demo.parts[1].faders[0].active);
    EXPECT_TRUE(demo.parts[1].faders[1].active);
    step(1399);
    EXPECT_TRUE(overlay->fader);
    // 1100 plus the length of 300. The end is not part of the window, so the fade is still on at
    // 1399.
    step(1400);
    EXPECT_FALSE(demo.parts[1].faders[1].active);
    EXPECT_TRUE(demo.parts[1].faders[1].done);
    EXPECT_FALSE(overlay->fader);

    // 1999 on the restarted clock, one before the end marker.
    step(2999);
    EXPECT_FALSE(clock.finished);
    step(3000);
    EXPECT_TRUE(clock.finished) << "the end marker at t = 2000 after the reset";
    keSetCaptureMode(false);
    keDemoUnload(demo);
}

TEST_F(DemoTimeline, ExactlyOnePartNeverShowsAScene)
{
    // The last part only marks the end. When it is also the first, the demo is over in its first
    // step and its scene is loaded but not shown.
    ASSERT_EQ(load("[only_part]\ntime = 0\ndirectory = hello\nfilename = hello.lws.ini\n"), 0);
    keDemoStep(demo, clock, 0);
    EXPECT_TRUE(clock.finished);
    EXPECT_EQ(clock.sceneId, -1);
    EXPECT_FALSE(shown(demo.parts[0].ids.object));
    keDemoUnload(demo);
}

TEST_F(DemoTimeline, OverlappingShadersEndTheEarlierForGood)
{
    // The order of the calls matters as much as the calls themselves, so the callbacks write into
    // one list.
    std::vector<std::string> calls;
    SKeDemoCameraEffects& effects = keDemoCameraEffects();
    // load has to return true, or the demo would fail to load. The id it receives is the one later
    // passed to show, hide and remove.
    effects.load = [&](const std::string& path, int id)
    {
        calls.push_back("load " + path + " " + std::to_string(id));
        return true;
    };
    effects.show = [&](int id) { calls.push_back("show " + std::to_string(id)); };
    effects.hide = [&](int id) { calls.push_back("hide " + std::to_string(id)); };
    effects.remove = [&](int id) { calls.push_back("remove " + std::to_string(id)); };
    ASSERT_EQ(load("[setup]\nshadersdirectory = fx\n"
                   "[a_part]\ntime = 0\n"
                   "shader.0.name = Glow.fx\nshader.0.time = 0\nshader.0.length = 500\n"
                   "shader.1.name = wave.fx\nshader.1.time = 100\nshader.1.length = 100\n"
                   "[b_part]\ntime = 5000\nshader.0.name = GLOW.FX\nshader.0.time = 0\n"
                   "shader.0.length = 10\n"
                   "[end_part]\ntime = 10000\n"),
              0);
    // Three shaders lead to two loads: the one in part b differs from Glow.fx only in case and
    // shares effect 0.
    EXPECT_EQ(calls, (std::vector<std::string>{"load fx/Glow.fx 0", "load fx/wave.fx 1"}));
    EXPECT_EQ(demo.parts[1].shaders[0].cameraEffect, 0) << "names compared ignoring case";
    calls.clear();
    // Times are given relative to the clock's base, so 50 means 50 within the demo whatever the
    // base is. Only the window from 0 to 500 is open.
    keDemoStep(demo, clock, 50 + clock.base);
    EXPECT_EQ(calls, (std::vector<std::string>{"show 0"}));
    calls.clear();
    // The second window opens in a later step: it still ends the first.
    keDemoStep(demo, clock, 150 + clock.base);
    EXPECT_EQ(calls, (std::vector<std::string>{"hide 0", "show 1"}));
    calls.clear();
    // Nothing opens or closes at 160, so no effect is shown a second time.
    keDemoStep(demo, clock, 160 + clock.base);
    EXPECT_TRUE(calls.empty());
    // The second window, from 100 to 200, closes. The first would last until 500 but was ended at
    // 150, so there is a hide and no new show.
    keDemoStep(demo, clock, 200 + clock.base);
    EXPECT_EQ(calls, (std::vector<std::string>{"hide 1"}));
    EXPECT_TRUE(demo.parts[0].shaders[0].done);
    calls.clear();
    keDemoUnload(demo);
    // Effect 0 is used in both parts and still removed once.
    EXPECT_EQ(calls, (std::vector<std::string>{"remove 0", "remove 1"}));
}

TEST_F(DemoTimeline, AShaderThatCannotBeCompiledFailsTheLoad)
{
    // No effect callbacks are set here, so there is nothing that could load the shader.
    EXPECT_EQ(load("[a_part]\ntime = 0\nshader.0.name = glow.fx\n[end_part]\ntime = 1\n"), -1);
    EXPECT_TRUE(log.contains("Failed to load shader glow.fx"));
    // Unloading must also cope with a demo that was loaded only in part; the next loads in the
    // tests rely on that.
    keDemoUnload(demo);
}

TEST_F(DemoTimeline, LoadFailuresNameWhatFailed)
{
    EXPECT_EQ(load("[a_part]\ntime = 0\ndirectory = hello\nfilename = nothing.lws.ini\n"), -1);
    EXPECT_TRUE(log.contains("Fail to load scene nothing.lws.ini"));
    keDemoUnload(demo);
    // The main scene loads and the extra does not. The message names the index from the file, 4,
    // not the place in the list.
    EXPECT_EQ(load("[a_part]\ntime = 0\ndirectory = hello\nfilename = hello.lws.ini\n"
                   "extra.4.directory = badge\nextra.4.filename = none.lws.ini\n"),
              -1);
    EXPECT_TRUE(log.contains("Fail to load in scene hello.lws.ini the extra id=4 none.lws.ini"));
    keDemoUnload(demo);
    EXPECT_EQ(load("[setup]\nmusicdirectory = music\n[a_part]\ntime = 0\nmusic = none.mp3\n"), -1);
    EXPECT_TRUE(log.contains("Fail to load music none.mp3"));
    keDemoUnload(demo);
}

// The start part stands the clock at its time and the music where it would
// be by then; after a timereset the music started at the restarted clock's 0.
TEST_F(DemoTimeline, StartPartSeeksTheMusicToThePartsTime)
{
    // The times restart at c_part, so d_part's 1500 counts from that reset and may be smaller than
    // the 3000 before it.
    ASSERT_EQ(load("[setup]\nmusicdirectory = music\n"
                   "[a_part]\ntime = 0\nmusic = hello.mp3\n"
                   "[b_part]\ntime = 2000\n"
                   "[c_part]\ntime = 3000\ntimereset = 1\nmusic = hello.mp3\n"
                   "[d_part]\ntime = 1500\n"
                   "[end_part]\ntime = 5000\n"),
              0)
        << log.text();
    // There are five parts, numbered 0 to 4, so 5 is the first invalid one.
    EXPECT_EQ(keDemoStartAt(demo, clock, 5), -1);
    EXPECT_EQ(keDemoStartAt(demo, clock, 1), 0);
    EXPECT_EQ(clock.part, 0);
    // The engine's time is taken as 0 here, and 0 less a base of -2000 gives the demo time 2000,
    // where part 1 begins. The clock itself stands on the part before it.
    EXPECT_EQ(clock.base, -2000);
    EXPECT_EQ(clock.musicId, demo.parts[0].musicId);
    EXPECT_EQ(clock.musicStart, 0);
    // The music plays in real time while the test runs, hence the tolerance of 50 ms.
    EXPECT_NEAR(keGetMusicPosition(clock.musicId), 2000, 50);
    // Ends this music before the second start, which uses a clock of its own.
    keStopMusic(clock.musicId);

    SKeDemoClock later;
    // Part 3 plays the music named by part 2, which began at the restarted clock's 0. At d_part's
    // time it is therefore 1500 in, and the music of part 0 plays no role.
    ASSERT_EQ(keDemoStartAt(demo, later, 3), 0);
    EXPECT_EQ(later.musicId, demo.parts[2].musicId);
    EXPECT_EQ(later.musicStart, 0) << "the music started when the clock restarted";
    EXPECT_NEAR(keGetMusicPosition(later.musicId), 1500, 50);
    // Music and clock agree: the demo time is the section's own time.
    EXPECT_NEAR(keDemoTime(later, -1), 1500, 50);
    // The music drives the clock: paused, it stands; moved, it moves.
    kePauseMusic(later.musicId);
    const int paused = keDemoTime(later, -1);
    // Three times the tolerance used above: a clock that followed the engine's timer would visibly
    // have moved on.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    engine.device()->run();
    EXPECT_EQ(keDemoTime(later, -1), paused);
    // The music started at 0 on this clock, so its position is the demo time without any shift.
    keSetMusicPosition(later.musicId, 4000);
    EXPECT_EQ(keDemoTime(later, -1), 4000);
    keDemoUnload(demo);
}

TEST_F(DemoTimeline, CaptureModeHoldsTheClockAtTheSetTime)
{
    keSetCaptureMode(true);
    EXPECT_TRUE(keCaptureMode());
    EXPECT_EQ(keTimer(), 0);
    keSetCaptureTime(40);
    // The device takes over the new time in run; the value is read only after that.
    engine.device()->run();
    EXPECT_EQ(keTimer(), 40);
    // Irrlicht's timer counts its stops and needs as many starts. If switching on twice stopped it
    // twice, the one switch-off below would leave it standing.
    keSetCaptureMode(true); // a second switch-on keeps one stop
    keSetCaptureMode(false);
    EXPECT_FALSE(keCaptureMode());
    EXPECT_FALSE(engine.device()->getTimer()->isStopped());
}

TEST_F(DemoTimeline, FailedCaptureRestoresTheTimerAndUnloads)
{
    // The demo is loaded in full before the first frame is grabbed, so scenes, music and the
    // stopped timer all exist when the capture fails and have to be undone.
    const fs::path file = writeDemo(dir, kTwoParts);
    const std::string name = (dir / "no-such-folder" / "f.png").string();
    EXPECT_EQ(keDemoCapture(file.c_str(), -1, name.c_str(), 25), -1);
    // The headless driver has no frame to grab: the first frame fails.
    EXPECT_TRUE(log.contains("failed to grab the screen")) << log.text();
    // Capture mode, timer, scenes and music are checked one by one, as the early way out has to
    // pass through each step of the cleanup.
    EXPECT_FALSE(keCaptureMode());
    EXPECT_FALSE(engine.device()->getTimer()->isStopped());
    EXPECT_EQ(keSceneExist(0), 0);
    EXPECT_EQ(keMusicExist(1), 0);
}

} // namespace
