/*
 * Checks rendered pictures in two ways. SimpleFrameTest draws a small scene in this process and
 * reads pixels or saves screenshots from the callback of keRenderFrame, before the frame is
 * presented. KestShotTest runs the kest-shot program on the sample scene and judges its exit
 * status, its output and the image files it writes. The frame tests need a working OpenGL display,
 * and the second group also needs the built program. Temporary files get their paths from scratch,
 * and the tests remove what they create.
 */
#include "app/KeScreenShot.h"
#include "render/CKeManager.h"
#include "render/KeRendering.h"
#include "render/SKeRenderSettings.h"
#include "render/files/CKeImageLoader.h"
#include "scene/KeLights.h"
#include "tests/render/KeTestDevice.h"
#include "tests/scene/KeSceneTestContext.h"
#include "tests/support/KeTestEngine.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace irr;

namespace
{
// Only builds a path: nothing is created here, and cleaning up is left to the caller.
std::filesystem::path scratch(const std::string& name)
{
    return std::filesystem::temp_directory_path() /
           ("kest-frames-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + name);
}

// A lit-free white cube in front of the camera over a red clear colour.
class SimpleFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.start(video::EDT_OPENGL, 64, 48));
        device = KeIrrPtr<IrrlichtDevice>::share(engine.device());
        driverExt = keCreateVideoDriverExt(device.get());
        ASSERT_TRUE(driverExt);
        scene::ISceneManager* smgr = device->getSceneManager();
        // The camera stands at z -4 and the cube reaches from -1 to 1, so its near face is 3 units
        // away. It covers the middle of the frame and leaves the corners to the background, which
        // the pixel checks rely on.
        smgr->addCameraSceneNode(nullptr, {0, 0, -4}, {0, 0, 0});
        scene::IMeshSceneNode* cube = smgr->addCubeSceneNode(2);
        // The scene has no light, so a lit cube would not come out white.
        cube->setMaterialFlag(video::EMF_LIGHTING, false);
        keAppRenderSettings()->background = video::SColor(255, 200, 0, 0);
        ASSERT_TRUE(keInitRenderers(device.get(), nullptr, nullptr, {}));
    }

    // Draws a frame and reads the back buffer before it is presented.
    std::vector<video::SColor> frame()
    {
        std::vector<video::SColor> pixels;
        // Read inside the callback because the back buffer's content is not dependable once it has
        // been presented. The call also fills size, so size and at are usable only after a frame
        // has been read.
        keRenderFrame([&] { driverExt->readPixels(pixels, size); });
        return pixels;
    }
    video::SColor at(const std::vector<video::SColor>& pixels, u32 x, u32 y) const
    {
        // Pixels lie row by row: in a frame 64 wide, x 32 and y 24 is index 24 * 64 + 32 = 1568.
        return pixels[size_t(y) * size.Width + x];
    }

    // The rendering record and its settings are the engine's.
    KeTestEngine engine;
    // Declared after engine, so these references are released before the engine is destroyed.
    KeIrrPtr<IrrlichtDevice> device;
    KeIrrPtr<IKeVideoDriverExt> driverExt;
    core::dimension2du size;
    KeLogCapture log;
};

TEST_F(SimpleFrameTest, TheSceneIsDrawnOverTheBackgroundColour)
{
    const std::vector<video::SColor> pixels = frame();
    ASSERT_EQ(size, core::dimension2du(64, 48));
    // The mask drops alpha, which is not being tested. 0xc8 is 200, the red set in SetUp.
    EXPECT_EQ(at(pixels, 1, 1).color & 0xffffff, 0xc80000u);
    EXPECT_EQ(at(pixels, 62, 46).color & 0xffffff, 0xc80000u);
    EXPECT_EQ(at(pixels, 32, 24).color & 0xffffff, 0xffffffu);
}

TEST_F(SimpleFrameTest, EachFrameTakesTheBackgroundOfItsTime)
{
    // Draws once with the red background first, so that the second frame would show red if the
    // colour were read only at the start.
    frame();
    keAppRenderSettings()->background = video::SColor(255, 0, 0, 160);
    const std::vector<video::SColor> pixels = frame();
    EXPECT_EQ(at(pixels, 1, 1).color & 0xffffff, 0x0000a0u);
}

TEST_F(SimpleFrameTest, TheBackdropColourClearsTheFrame)
{
    // The number is packed as red, green, blue, and it takes the place of the red background set
    // in SetUp.
    keColorBackdrop(0x113366);
    const std::vector<video::SColor> pixels = frame();
    // at does not check its index, so a short read has to stop the test here.
    ASSERT_EQ(pixels.size(), size_t(size.getArea()));
    const video::SColor corner = at(pixels, 1, 1);
    EXPECT_EQ(corner.getRed(), 0x11u);
    EXPECT_EQ(corner.getGreen(), 0x33u);
    EXPECT_EQ(corner.getBlue(), 0x66u);
    // The cube in the middle is drawn over it.
    EXPECT_EQ(at(pixels, size.Width / 2, size.Height / 2).getRed(), 255u);
}

TEST_F(SimpleFrameTest, ScreenshotsWriteTheTypeTheirExtensionNames)
{
    video::IVideoDriver* driver = device->getVideoDriver();
    for (const char* extension : {"png", "bmp", "tga", "jpg"})
    {
        const std::filesystem::path path = scratch(std::string("shot.") + extension);
        // Starts as a failure, so a callback that never ran cannot pass for a saved file.
        int result = -1;
        keRenderFrame([&] { result = keSaveScreenShot(driver, driverExt.get(), path.c_str()); });
        ASSERT_EQ(result, 0) << extension;
        // Reading the file back through Irrlicht shows that the content is a real image.
        // createImageFromFile returns a new reference, hence adopt.
        auto image = KeIrrPtr<video::IImage>::adopt(driver->createImageFromFile(path.c_str()));
        ASSERT_TRUE(image) << extension;
        EXPECT_EQ(image->getDimension(), core::dimension2du(64, 48)) << extension;
        const video::SColor corner = image->getPixel(1, 1);
        const video::SColor middle = image->getPixel(32, 24);
        // JPEG does not keep colours exactly, so all four types are given a margin of 8.
        EXPECT_NEAR(int(corner.getRed()), 200, 8) << extension;
        EXPECT_NEAR(int(corner.getBlue()), 0, 8) << extension;
        EXPECT_NEAR(int(middle.getGreen()), 255, 8) << extension;
        std::filesystem::remove(path);
    }
}

TEST_F(SimpleFrameTest, AScreenshotThatCannotBeWrittenFailsWithTheFileName)
{
    // Starts as success, so the -1 expected below has to come from the call.
    int result = 0;
    keRenderFrame(
        [&]
        {
            result = keSaveScreenShot(device->getVideoDriver(), driverExt.get(),
                                      "/nonexistent-folder/shot.png");
        });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(log.contains("failed to save screenshot to file '/nonexistent-folder/shot.png'"));
    // No writer for the type: nothing is left behind, not even an empty file.
    const std::filesystem::path folder = scratch("unwritable");
    // A folder of its own, so that a partly written or empty file would show up in the is_empty
    // check.
    std::filesystem::create_directories(folder);
    const std::filesystem::path unknown = folder / "shot.xyz";
    keRenderFrame(
        [&]
        { result = keSaveScreenShot(device->getVideoDriver(), driverExt.get(), unknown.c_str()); });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(log.contains("failed to save screenshot to file '" + unknown.string() + "'"));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove_all(folder);
    // Without the driver extension the pixels cannot be read, so this fails at the grab, before
    // any file is involved.
    EXPECT_EQ(keSaveScreenShot(device->getVideoDriver(), nullptr, "x.png"), -1);
    EXPECT_TRUE(log.contains("failed to grab the screen"));
}

TEST_F(SimpleFrameTest, TexturesTheDriverHoldsCountAgainstTheImageBudget)
{
    video::IVideoDriver* driver = device->getVideoDriver();
    const auto loader = KeIrrPtr<CKeImageLoader>::adopt(new CKeImageLoader(driver));
    // The driver may already hold textures, so the test compares against this starting value
    // instead of expecting a fixed total.
    const uint64_t before = loader->getMemoryInUse();
    const auto image =
        KeIrrPtr<video::IImage>::adopt(driver->createImage(video::ECF_A8R8G8B8, {128, 64}));
    video::ITexture* texture = driver->addTexture("held", image.get());
    ASSERT_TRUE(texture);
    // 128 * 64 pixels of 4 bytes each: 32768 bytes.
    EXPECT_EQ(loader->getMemoryInUse() - before, 128u * 64u * 4u);
    // A 2 x 2 TGA no longer fits once the budget is what the driver holds.
    loader->setMemoryBudget(loader->getMemoryInUse() + 16);
    const uint8_t tga[] = {0, 0,  2,    0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2,
                           0, 24, 0x20, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    // The last argument, false, keeps Irrlicht from deleting the memory, which is a local array
    // here.
    auto file = KeIrrPtr<io::IReadFile>::adopt(device->getFileSystem()->createMemoryReadFile(
        const_cast<uint8_t*>(tga), sizeof tga, "small.tga", false));
    EXPECT_FALSE(KeIrrPtr<video::IImage>::adopt(loader->decode(file.get())));
    EXPECT_TRUE(log.contains("Image 'small.tga' refused: the picture does not fit")) << log.text();
    driver->removeTexture(texture);
    // Removing the texture gives its 32768 bytes back to the budget. The same file object is
    // decoded again, so a refused attempt must leave it usable.
    EXPECT_TRUE(KeIrrPtr<video::IImage>::adopt(loader->decode(file.get())));
}

// -- kest-shot on the sample scene ----------------------------------------

const std::string kShot = KEST_BINARY_DIR "/tools/kest-shot/kest-shot";
const std::string kScene = KEST_SOURCE_DIR "/examples/hello/hello.lws.ini";

// Runs kest-shot through the shell and returns the status of std::system, which is only good for
// comparing with 0. Only standard output is captured, so callers can put their own 2> redirection
// into the arguments. The shell splits the arguments at spaces, paths included.
int run(const std::string& arguments, std::string* output = nullptr)
{
    const std::filesystem::path out = scratch("stdout.txt");
    const int status = std::system((kShot + " " + arguments + " > " + out.string()).c_str());
    if (output)
    {
        std::ifstream in(out);
        output->assign(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::remove(out);
    return status;
}

// Renders the two frames once for the whole suite, since each one takes a separate run of the
// program. The null device only decodes the PNG files.
class KestShotTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        reader = keTestDevice(video::EDT_NULL);
        for (const int ms : {0, 1500})
        {
            const std::filesystem::path path = scratch("hello-" + std::to_string(ms) + ".png");
            ASSERT_EQ(
                run(kScene + " " + std::to_string(ms) + " " + path.string() + " --size 640x360"),
                0);
            // A file that cannot be decoded is stored as a null pointer, so tests check each image
            // before using it.
            frames.push_back(KeIrrPtr<video::IImage>::adopt(
                reader->getVideoDriver()->createImageFromFile(path.c_str())));
            std::filesystem::remove(path);
        }
    }
    static void TearDownTestSuite()
    {
        // The images go before the device that loaded them. Both are static and would otherwise
        // last until the program exits.
        frames.clear();
        reader.reset();
    }

    static bool background(video::IImage& image, u32 x, u32 y)
    {
        // The backdrop zenith 0.07 0.2 0.4.
        const video::SColor c = image.getPixel(x, y);
        // Scaled to 255, the zenith is 17.85, 51 and 102. The margin of 2 covers rounding in the
        // renderer.
        return std::abs(int(c.getRed()) - 17) <= 2 && std::abs(int(c.getGreen()) - 51) <= 2 &&
               std::abs(int(c.getBlue()) - 102) <= 2;
    }

    static inline KeIrrPtr<IrrlichtDevice> reader;
    static inline std::vector<KeIrrPtr<video::IImage>> frames;
};

TEST_F(KestShotTest, FramesAtTwoTimesShowTheCameraMoveAndThePyramidHide)
{
    // Stops the test before it indexes frames, which is shorter if the suite's setup broke off.
    ASSERT_EQ(frames.size(), 2u);
    for (const auto& image : frames)
    {
        ASSERT_TRUE(image);
        ASSERT_EQ(image->getDimension(), core::dimension2du(640, 360));
        for (const auto& [x, y] : {std::pair{2u, 2u}, {637u, 2u}, {2u, 357u}, {637u, 357u}})
            EXPECT_TRUE(background(*image, x, y)) << x << "," << y;
    }
    video::IImage& start = *frames[0];
    // The checks below read the same pixel in both frames, so each pair shows a change over time
    // and not merely a difference in position.
    video::IImage& later = *frames[1];
    // At the start the pyramid stands right of the crate; from frame 30 it is hidden.
    EXPECT_FALSE(background(start, 470, 230));
    EXPECT_TRUE(background(later, 470, 230));
    // The camera moved five units right: the crate went from the middle to the left.
    EXPECT_FALSE(background(start, 320, 200));
    EXPECT_TRUE(background(later, 320, 200));
    EXPECT_TRUE(background(start, 150, 210));
    EXPECT_FALSE(background(later, 150, 210));
}

TEST_F(KestShotTest, TheNullDriverLoadsAndCountsWithoutWritingAnImage)
{
    const std::filesystem::path path = scratch("null.png");
    std::string output;
    EXPECT_EQ(run(kScene + " 500 " + path.string() + " --driver null", &output), 0);
    EXPECT_NE(output.find("2 objects, 2 lights loaded"), std::string::npos) << output;
    // Nothing removes this path beforehand, so the check relies on no such file being left in the
    // temporary folder.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The sample scene with a light whose range OpenGL would refuse and whose
// projection image is 64 bytes of 0xFF under a name Irrlicht's WAL loader
// claims: the frame renders, with a warning and an error naming the file.
TEST_F(KestShotTest, AHostileLightStillGivesTheFrame)
{
    const std::filesystem::path folder = scratch("hostile-scene");
    std::filesystem::create_directories(folder);
    // Works on a copy so that the sample stays untouched. Overwriting lets the copy succeed even
    // if an interrupted run left the folder behind.
    std::filesystem::copy(KEST_SOURCE_DIR "/examples/hello", folder,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(folder / "hello.lws.ini.bin");
    std::ifstream in(folder / "hello.lws.ini");
    std::string text(std::istreambuf_iterator<char>(in), {});
    const size_t range = text.find("range FP 20");
    // The edit depends on the exact wording of the sample. If that changes, the test stops here
    // instead of running an unaltered scene.
    ASSERT_NE(range, std::string::npos);
    // 11 is the length of "range FP 20". The line break in the replacement adds projImage as a
    // second setting of the same light.
    text.replace(range, 11, "range FP -5\n      projImage STR \"tex.wal\"");
    // Both streams are temporaries, closed at the end of their statements, so the files are
    // complete before the program starts.
    std::ofstream(folder / "hostile.lws.ini") << text;
    std::ofstream(folder / "tex.wal") << std::string(64, '\xFF');
    const std::filesystem::path frame = folder / "frame.png";
    std::string output;
    // The redirection to log.txt travels inside the arguments, because run captures only standard
    // output and the messages checked below are read from standard error.
    EXPECT_EQ(run((folder / "hostile.lws.ini").string() + " 0 " + frame.string() +
                      " --size 64x36 2>" + (folder / "log.txt").string(),
                  &output),
              0);
    EXPECT_TRUE(std::filesystem::exists(frame));
    std::ifstream logFile(folder / "log.txt");
    const std::string log(std::istreambuf_iterator<char>(logFile), {});
    EXPECT_NE(log.find("range -5 is out of range"), std::string::npos) << log;
    EXPECT_NE(log.find("Image 'tex.wal' refused"), std::string::npos) << log;
    std::filesystem::remove_all(folder);
}

TEST_F(KestShotTest, AMissingSceneOrBadArgumentsFail)
{
    // Each call has one fault: a missing scene, a time that is not a number, a width of zero, and
    // an unknown driver. The null driver in the first three keeps them from needing a display.
    EXPECT_NE(run("/nonexistent/none.lws.ini 0 --driver null 2>/dev/null"), 0);
    EXPECT_NE(run(kScene + " soon --driver null 2>/dev/null"), 0);
    EXPECT_NE(run(kScene + " 0 --size 0x10 --driver null 2>/dev/null"), 0);
    EXPECT_NE(run(kScene + " 0 --driver vulkan 2>/dev/null"), 0);
}
} // namespace
