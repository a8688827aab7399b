// The bundled demo through the program under a virtual display: captured at
// a fixed rate into numbered frames whose pixels show the fades and the extra
// scene where the timeline puts them, byte-identical from run to run and for
// any range of frames; played live to its end marker; captured as a video.
#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "platform/KeProcess.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

constexpr int kFrames = 150; // 6 s at 25 frames per second

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool sameBytes(const fs::path& a, const fs::path& b)
{
    const std::string first = readFile(a);
    return !first.empty() && first == readFile(b);
}

std::string frameName(int frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "f_%06d.png", frame);
    return name;
}

struct SRgb
{
    int r = 0, g = 0, b = 0;
};

// Reads PNG frames through Irrlicht's null device.
class FrameReader
{
public:
    FrameReader()
    {
        irr::SIrrlichtCreationParameters params;
        params.DriverType = irr::video::EDT_NULL;
        params.LoggingLevel = irr::ELL_NONE;
        device_ = KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
    }

    KeIrrPtr<irr::video::IImage> load(const fs::path& path) const
    {
        if (!device_)
            return {};
        return KeIrrPtr<irr::video::IImage>::adopt(
            device_->getVideoDriver()->createImageFromFile(path.c_str()));
    }

private:
    KeIrrPtr<irr::IrrlichtDevice> device_;
};

SRgb pixel(const irr::video::IImage& image, irr::u32 x, irr::u32 y)
{
    const irr::video::SColor c = image.getPixel(x, y);
    return {int(c.getRed()), int(c.getGreen()), int(c.getBlue())};
}

// The spinning gem is orange: strong red, some green, little blue.
int gemPixels(const irr::video::IImage& image)
{
    int count = 0;
    const irr::core::dimension2du size = image.getDimension();
    for (irr::u32 y = 0; y < size.Height; ++y)
        for (irr::u32 x = size.Width * 3 / 4; x < size.Width; ++x)
        {
            const SRgb c = pixel(image, x, y);
            if (c.r > 120 && c.r > c.b + 80 && c.g > c.b)
                ++count;
        }
    return count;
}

// The fountain's sprites are light blue and additive: bright blue over the
// left third of the picture, clearly bluer than the scene behind it.
int fountainPixels(const irr::video::IImage& image)
{
    int count = 0;
    const irr::core::dimension2du size = image.getDimension();
    for (irr::u32 y = 0; y < size.Height; ++y)
        for (irr::u32 x = 0; x < size.Width / 3; ++x)
        {
            const SRgb c = pixel(image, x, y);
            if (c.b > 200 && c.g > 150 && c.r < c.b - 40)
                ++count;
        }
    return count;
}

// One copy of the bundled demo per suite, with a setup file so that no
// screen-mode dialog waits for an answer; the full capture is made once.
class KestDemo : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("KEST_NO_MESSAGE_BOXES", "1", 1);
        root = fs::temp_directory_path() / "kest-demo-display";
        fs::remove_all(root);
        fs::create_directories(root);
        for (const char* folder : {"hello", "badge", "music", "particles"})
            fs::copy(fs::path(KEST_SOURCE_DIR "/examples") / folder, root / folder,
                     fs::copy_options::recursive);
        fs::copy(KEST_SOURCE_DIR "/examples/intro.demo.ini", root / "intro.demo.ini");
        std::ofstream(root / "kest-setup.ini")
            << "[Setup]\ndisplay = 640 360 32\nwindowed = 1\nvsync = 0\n";
        fs::create_directories(root / "full");
        full = kest({"-cap", "full/f.png", "-capfps", "25", "intro.demo.ini"});
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

    // Runs kest in the demo's folder with the arguments.
    static KeProcessResult kest(const std::vector<std::string>& args)
    {
        std::string command = "cd '" + root.string() + "' && exec timeout 120 '" KEST_PROGRAM "'";
        for (const std::string& a : args)
            command += " '" + a + "'";
        return keRunProgram({"sh", "-c", command + " 2>&1"});
    }

    static fs::path frame(const char* folder, int c) { return root / folder / frameName(c); }

    static inline fs::path root;
    static inline KeProcessResult full;
    FrameReader reader;
};

TEST_F(KestDemo, CaptureNumbersFramesAtTheirTruncatedTimes)
{
    ASSERT_EQ(full.exitCode, 0) << full.output;
    EXPECT_NE(full.output.find("Start capturing: basename='full/f' ext='png' fps=25.000000"),
              std::string::npos);
    for (const char* line : {"Frame     0; time      0 ; full/f_000000.png",
                             "Frame     1; time     40 ; full/f_000001.png",
                             "Frame     2; time     80 ; full/f_000002.png"})
        EXPECT_NE(full.output.find(line), std::string::npos) << line;
    EXPECT_TRUE(fs::exists(frame("full", kFrames - 1)));
    EXPECT_FALSE(fs::exists(frame("full", kFrames))) << "the end marker's frame is not drawn";
}

TEST_F(KestDemo, FadesShowTheirColourWhereTheTimelineSaysTheyAreComplete)
{
    ASSERT_EQ(full.exitCode, 0) << full.output;
    // Fade in from black over [0, 1000): black at 0, gone by 1200 ms.
    const auto first = reader.load(frame("full", 0));
    ASSERT_TRUE(first);
    const SRgb black = pixel(*first, 320, 20);
    EXPECT_EQ(black.r + black.g + black.b, 0);
    const auto clear = reader.load(frame("full", 30)); // 1200 ms
    ASSERT_TRUE(clear);
    EXPECT_GT(pixel(*clear, 320, 20).b, 60) << "the backdrop's blue";
    // Fade out to white from 4500 ms over 1000 ms: complete at 5500 ms, the
    // first frame at or after it is 138 (5520 ms).
    const auto before = reader.load(frame("full", 137));
    const auto complete = reader.load(frame("full", 138));
    ASSERT_TRUE(before && complete);
    const SRgb white = pixel(*complete, 320, 20);
    EXPECT_EQ(white.r, 255);
    EXPECT_EQ(white.g, 255);
    EXPECT_EQ(white.b, 255);
    EXPECT_LT(pixel(*before, 320, 20).r, 255) << "still fading at 5480 ms";
}

TEST_F(KestDemo, TheExtraSceneShowsOnlyInsideItsWindow)
{
    ASSERT_EQ(full.exitCode, 0) << full.output;
    // The gem's window is [1000, 3000) ms: frames 25 to 74.
    const struct
    {
        int frame;
        bool shown;
    } cases[] = {{24, false}, {25, true}, {50, true}, {74, true}, {75, false}, {100, false}};
    for (const auto& c : cases)
    {
        const auto image = reader.load(frame("full", c.frame));
        ASSERT_TRUE(image) << c.frame;
        EXPECT_EQ(gemPixels(*image) > 20, c.shown) << "frame " << c.frame;
    }
}

TEST_F(KestDemo, ParticlesShowInsideTheirWindow)
{
    ASSERT_EQ(full.exitCode, 0) << full.output;
    // The particles' window is [3000, 4500) ms: frames 75 to 112. The first
    // update births nothing; the fountain has risen a few frames later.
    const auto before = reader.load(frame("full", 74));
    const auto during = reader.load(frame("full", 95));
    const auto after = reader.load(frame("full", 113));
    ASSERT_TRUE(before && during && after);
    EXPECT_GT(fountainPixels(*during), fountainPixels(*before) + 20);
    EXPECT_LE(fountainPixels(*after), fountainPixels(*before) + 5);
}

TEST_F(KestDemo, CapturesAreByteIdenticalAndRangesReproduceTheirFrames)
{
    ASSERT_EQ(full.exitCode, 0) << full.output;
    fs::create_directories(root / "again");
    const KeProcessResult again = kest({"-cap", "again/f.png", "-capfps", "25", "intro.demo.ini"});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    for (int c = 0; c < kFrames; ++c)
        ASSERT_TRUE(sameBytes(frame("again", c), frame("full", c))) << "frame " << c;

    fs::create_directories(root / "range");
    const KeProcessResult range =
        kest({"-cap", "range/f.png", "-capfps", "25", "-capframes", "5-9", "intro.demo.ini"});
    ASSERT_EQ(range.exitCode, 0) << range.output;
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root / "range"))
        ++files;
    EXPECT_EQ(files, 5);
    for (int c = 5; c <= 9; ++c)
        EXPECT_TRUE(sameBytes(frame("range", c), frame("full", c))) << "frame " << c;

    // A range that crosses the extra's window and the switch to the next section.
    fs::create_directories(root / "late");
    const KeProcessResult late =
        kest({"-cap", "late/f.png", "-capfps", "25", "-capframes", "74-76", "intro.demo.ini"});
    ASSERT_EQ(late.exitCode, 0) << late.output;
    for (int c = 74; c <= 76; ++c)
        EXPECT_TRUE(sameBytes(frame("late", c), frame("full", c))) << "frame " << c;
}

TEST_F(KestDemo, AStartPartCapturesFromThatPartsTime)
{
    fs::create_directories(root / "start");
    const KeProcessResult start = kest({"-cap", "start/f.png", "-capfps", "25", "-startpart",
                                        "1", "-capframes", "0-63", "intro.demo.ini"});
    ASSERT_EQ(start.exitCode, 0) << start.output;
    // Section 1 of the demo begins at 3000 ms: no fade in from black, no gem; its fade to
    // white completes at 5500 ms, 2500 ms into this capture (frame 63 at 25 fps
    // is 2520 ms).
    const auto first = reader.load(frame("start", 0));
    const auto complete = reader.load(frame("start", 63));
    ASSERT_TRUE(first && complete);
    EXPECT_GT(pixel(*first, 320, 20).b, 60) << "the backdrop, not the opening fade";
    EXPECT_LE(gemPixels(*first), 20);
    const SRgb white = pixel(*complete, 320, 20);
    EXPECT_EQ(white.r + white.g + white.b, 3 * 255);
    EXPECT_FALSE(fs::exists(frame("start", 64)));
}

TEST_F(KestDemo, AFrameThatCannotBeWrittenFailsTheRun)
{
    const KeProcessResult failed =
        kest({"-cap", "missing-folder/f.png", "-capfps", "25", "intro.demo.ini"});
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_NE(failed.output.find("failed to save screenshot to file"), std::string::npos)
        << failed.output;
}

TEST_F(KestDemo, PlaysLiveToTheEndMarker)
{
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    const KeProcessResult played = kest({"intro.demo.ini"});
    const double wholeSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
    ASSERT_EQ(played.exitCode, 0) << played.output;
    EXPECT_NE(played.output.find("demo player ended"), std::string::npos) << played.output;
    EXPECT_GE(wholeSeconds, 6.0) << "the demo lasts 6 s of music";

    const auto startAt = Clock::now();
    const KeProcessResult fromPart = kest({"-startpart", "1", "intro.demo.ini"});
    const double partSeconds = std::chrono::duration<double>(Clock::now() - startAt).count();
    ASSERT_EQ(fromPart.exitCode, 0) << fromPart.output;
    EXPECT_GE(partSeconds, 3.0);
    EXPECT_LT(partSeconds, wholeSeconds - 2.0) << "starts 3 s into the music";
}

TEST_F(KestDemo, CapturesAVideoWithItsMusic)
{
    if (!keFindProgram("ffmpeg") || !keFindProgram("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not installed (Debian package ffmpeg): video capture untested";
    fs::create_directories(root / "video");
    const KeProcessResult video = kest({"-cap", "video/intro.mp4", "-capfps", "25", "intro.demo.ini"});
    ASSERT_EQ(video.exitCode, 0) << video.output;
    const fs::path file = root / "video" / "intro.mp4";
    ASSERT_TRUE(fs::exists(file)) << video.output;
    const KeProcessResult probe =
        keRunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,nb_frames",
                      "-show_entries", "format=duration", "-of", "default=nw=1", file.string()});
    ASSERT_EQ(probe.exitCode, 0);
    EXPECT_NE(probe.output.find("codec_type=video"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("codec_type=audio"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("nb_frames=150"), std::string::npos) << probe.output;
    const size_t at = probe.output.find("duration=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(probe.output.substr(at + 9)), 6.0, 0.1) << probe.output;
}

} // namespace
