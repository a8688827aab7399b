/*
 * Shows one scene in the engine's window, with a clock the user can steer, optional music, camera
 * rides, screenshots and a link to Layout. keViewScene settles the path and builds a Viewer, whose
 * run loads scene and music, starts the clock, loops until the device stops or Escape is pressed,
 * and then cleans up. In each drawn frame the keys go to the clock first; the animation and the
 * text on screen then both take their time from it. The clock needs the scene's length and the
 * music, so it is created after both are loaded.
 */
#include "app/KeViewer.h"

#include "app/KeEngine.h"
#include "app/KeFrameCommands.h"
#include "app/KeInput.h"
#include "app/KeScreenShot.h"
#include "app/KeSysInit.h"
#include "app/KeViewerClock.h"
#include "app/KeViewerWatch.h"
#include "app/KeWindow.h"
#include "audio/KeMusic.h"
#include "core/KeLog.h"
#include "overlay/KeLoadingScreen.h"
#include "overlay/KeOverlay.h"
#include "pack/KeFileSystem.h"
#include "platform/KeMessageBox.h"
#include "render/IKeSceneNodeAnimatorCamera.h"
#include "render/KeRendering.h"
#include "scene/KeCamera.h"
#include "scene/KeSceneRegistry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace
{

constexpr int kScene = 1;
constexpr int kMusic = 1;

// Key codes of the engine's key table.
constexpr int kReturn = 13;
constexpr int kSpace = 32;
constexpr int kLeft = 37;
constexpr int kRight = 39;
constexpr int kKey1 = '1';
constexpr int kKey2 = '2';
constexpr int kKeyS = 'S';
constexpr int kF12 = 0x7B;
constexpr int kPlusKeys[] = {187, 107};
constexpr int kMinusKeys[] = {189, 109};

constexpr int kDefaultRideSpeed = 1000; // cm/s
constexpr int kRideSpeedStep = 10;
// 1 cm/s is 0.01 m in 1000 ms, or 0.00001 m per ms; the default of 1000 cm/s becomes 0.01.
constexpr float kCmPerSecondToMoveSpeed = 0.00001f;
constexpr int kIdleFrames = 10; // one in that many draws while idle
constexpr int kFpsFrames = 30;
constexpr int kSceneUnlockWaitMs = 3000;

// Tried in this order, relative to the current directory; the first folder that holds the file
// wins.
const char* const kMusicFolders[] = {"../music", "../data", "../sounds"};

// The viewer numbers its screenshots from where it last stopped, across runs
// of the viewer in one process: a process-wide count as in a file manager.
int g_screenshotCounter = 0;

// The scene's music as the clock sees it.
class SceneMusic final : public KeViewerMusic
{
public:
    int position() override { return keGetMusicPosition(kMusic); }
    void setPosition(int ms) override { keSetMusicPosition(kMusic, ms); }
    void play() override { kePlayMusic(kMusic); }
    void pause() override { kePauseMusic(kMusic); }
    void resume() override { keResumeMusic(kMusic); }
};

// A key counts for a frame while held, and once when it was tapped between
// two frames.
bool heldOrPressed(int code)
{
    // Asked first and on its own, so a tap is read even while the key is held; behind the || it
    // would be skipped then.
    const bool pressed = keKeyPressed(code);
    return pressed || keKeyState(code) != 0;
}

bool anyHeldOrPressed(std::initializer_list<int> codes)
{
    bool any = false;
    // The call stands left of the || so that every code is queried, even after one has matched.
    for (const int code : codes)
        any = heldOrPressed(code) || any;
    return any;
}

struct SScenePath
{
    std::string file;
    std::string dir;
};

// Splits at the last slash of either kind: "a/b/c.lws.ini" gives file "c.lws.ini" and dir "a/b/".
// The dir keeps its slash, so dir + file is the full path again; without a slash it is empty.
SScenePath splitPath(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return {path, {}};
    return {path.substr(slash + 1), path.substr(0, slash + 1)};
}

// While a scene loads: the percentage on black, or the loading screen for
// data from an archive.
int showLoadProgress(int percent, void*)
{
    if (keDataFromArchive())
    {
        keLoadingScreenProgress(float(percent));
        return 0;
    }
    KeEngineDevice* engine = keEngineDevice();
    // Progress may be reported while a frame is being rendered; a second beginScene must not start
    // inside it.
    if (!engine || !engine->driver || keIsRendering())
        return 0;
    irr::video::IVideoDriver* driver = engine->driver;
    if (!driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0)))
        return 0;
    if (engine->builtInFont)
    {
        wchar_t text[32];
        std::swprintf(text, 32, L"%d%%\n", percent);
        engine->builtInFont->draw(text, irr::core::rect<irr::s32>(10, 10, 512, 60),
                                  irr::video::SColor(255, 255, 255, 255));
    }
    driver->endScene();
    return 0;
}

std::optional<std::string> askForScene()
{
    const std::vector<KeFileFilter> filters = {
        {"Kest Scene (lws.ini)", {"*.lws.ini"}},
        {"All", {"*"}},
    };
    return keOpenFileDialog("Open Kest scene for binary convert", filters);
}

int sceneLength()
{
    // Never negative, which startClock needs for the upper bound of its clamp.
    return std::max(0, keSceneAnimTimeEnd(kScene));
}

double frameToMs(double frame)
{
    return keViewerFrameToMs(frame, keSceneFrameStart(kScene), keSceneFps(kScene));
}

double shownFrame(int ms)
{
    return keViewerMsToFrame(ms, keSceneFrameStart(kScene), keSceneFps(kScene));
}

// Heading (Y) and pitch (X) of the camera's view, in degrees 0-360.
irr::core::vector3df viewAngles(const irr::scene::ICameraSceneNode& camera)
{
    return (camera.getTarget() - camera.getPosition()).getHorizontalAngle();
}

// Maps 0-360 to a signed angle: 350 becomes -10, while 180 stays 180.
float signedAngle(float degrees)
{
    return degrees > 180.0f ? degrees - 360.0f : degrees;
}

// One viewing session. It keeps a reference to the engine, which must outlive it, but its own copy
// of the options. A ride speed of 0 in the options stands for the default.
class Viewer
{
public:
    Viewer(KeEngineDevice& engine, const SKeRunOptions& options)
        : engine_(engine), options_(options),
          rideSpeed_(options.rideSpeed != 0 ? options.rideSpeed : kDefaultRideSpeed)
    {
    }

    int run(const std::string& path);

private:
    bool has(int flag) const { return (options_.flags & flag) != 0; }
    bool rideOption(int option) const { return (options_.rideOptions & option) != 0; }

    void linkWithLayout();
    int load();
    void loadMusic();
    void startClock(int now);
    void startRide();
    void rideCollision();
    void endRide();
    void loop();
    void followLayout(int now);
    void reloadScene(int now);
    bool idle();
    SKeViewerKeys readKeys();
    void rideKeys();
    void animate();
    void drawHud(int now);
    void present();
    void end();

    KeEngineDevice& engine_;
    const SKeRunOptions options_;
    SScenePath scene_;
    SceneMusic sceneMusic_;
    bool music_ = false;
    // Empty until startClock; startRide, end of loading aside, and the frame methods use it
    // unchecked, so they must run after that.
    std::optional<KeViewerClock> clock_;
    bool riding_ = false;
    int rideSpeed_;
    // Whether the viewer itself has hidden the cursor, so that hiding and showing stay paired.
    bool cursorHidden_ = false;
    int lastLayoutFrame_ = 0;
    // 0 when all is well, -1 when the wait for the scene file ran out, otherwise the result of the
    // failed reload; loop turns it into a message.
    int updateStatus_ = 0;
    bool screenshotRequested_ = false;
    int debugMode_ = 0;
    int skipped_ = 0;
    // -1 while the clock runs, so that a pause counts as a change in animate.
    int lastPausedTime_ = -1;
    int fpsFrames_ = 0;
    int fpsStart_ = 0;
    std::optional<std::pair<float, float>> fps_; // frames per second, ms per frame
};

int Viewer::run(const std::string& path)
{
    scene_ = splitPath(path);
    if (has(RUN_SYNC_UPDATE))
        linkWithLayout();
    if (!keDataFromArchive())
        keViewerWatchShaders(scene_.dir);
    if (const int loaded = load(); loaded != 0)
        return loaded;
    if (has(RUN_LOAD_ONLY))
    {
        keDeleteScene(kScene);
        return 0;
    }
    if (has(RUN_MUSIC))
        loadMusic();
    kePrepareSceneRender(kScene);
    if (has(RUN_SYNC_UPDATE))
    {
        keViewerWatchScene(scene_.dir + scene_.file);
        // Takes the current frame as already seen, so a message that came in before the start does
        // not move the clock.
        lastLayoutFrame_ = keLayoutFrame();
    }
    keShowScene(kScene);
    const int now = keTimer();
    startClock(now);
    if (has(RUN_RIDE))
        startRide();
    if (rideOption(RIDE_COLLISION))
        rideCollision();
    // Set even without a ride, since the right mouse button can start one later.
    keSetCameraMoveSpeed(float(rideSpeed_) * kCmPerSecondToMoveSpeed);
    loop();
    end();
    return 0;
}

void Viewer::linkWithLayout()
{
    if (keWindowMode())
        return;
    // The topmost window is the fallback: used when the options forbid attaching to Layout or when
    // attaching fails.
    if (has(RUN_NO_LW_CHILD) || keAttachToLayout() != 0)
        keMakeTopmost();
}

int Viewer::load()
{
    keSetLoadSceneCallback(showLoadProgress, nullptr);
    if (!scene_.dir.empty())
        keSetDir(scene_.dir.c_str());
    const bool loadingScreen = keDataFromArchive();
    if (loadingScreen)
        keLoadingScreenStart();
    SKeSceneLoadIds ids;
    // Object numbers start at 1, as the loop in rideCollision expects.
    ids.objectBase = 1;
    ids.shareMeshes = false;
    const int result = keLoadScene(kScene, scene_.file.c_str(), scene_.dir.c_str(), ids);
    // Ended before the result is looked at, so the loading screen also goes away after a failed
    // load.
    if (loadingScreen)
        keLoadingScreenEnd();
    // This result ends the viewer without a message; other non-zero results are reported below.
    if (result == 1)
        return -1;
    if (result != 0)
    {
        keReport(KE_LOG_ERROR | KE_REPORT_BOX, -1, "Failed to load scene");
        return -1;
    }
    return 0;
}

void Viewer::loadMusic()
{
    const char* named = keSceneMusicName(kScene);
    if (!named)
        return;
    // Only the bare name counts: "C:\songs\tune.wav" becomes "tune", and the search is for
    // "../music/tune.mp3" and so on.
    std::string name = splitPath(named).file;
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos)
        name.erase(dot);
    bool found = false;
    for (const char* folder : kMusicFolders)
    {
        const std::string candidate = std::string(folder) + "/" + name + ".mp3";
        if (!keFileExist(candidate))
            continue;
        // Set before loading: a file that exists but does not load gets its own message, not the
        // "fail to find" one, and ends the search. The clock then runs without music.
        found = true;
        keLoadMusic(candidate.c_str(), kMusic);
        if (keMusicExist(kMusic))
        {
            kePrint("Loaded Music %s\n", candidate.c_str());
            music_ = true;
        }
        else
            keReport(KE_LOG_ERROR | KE_REPORT_BOX, -1, "Fail to load music %s", candidate.c_str());
        break;
    }
    if (!found)
        keReport(KE_LOG_ERROR | KE_REPORT_BOX, -1,
                 "Fail to find %s.mp3 in ../music or ../data or ../sounds", name.c_str());
}

void Viewer::startClock(int now)
{
    clock_.emplace(sceneLength(), music_ ? &sceneMusic_ : nullptr, keSceneMusicOffset(kScene));
    int t0 = 0;
    // The start frame is clamped to the scene while still a double, so a frame far outside cannot
    // overflow the int.
    if (has(RUN_FRAME_START))
        t0 = int(std::clamp(frameToMs(options_.frameStart), 0.0, double(sceneLength())));
    clock_->start(now, t0, has(RUN_PAUSED));
}

void Viewer::startRide()
{
    riding_ = true;
    // Brings the scene to the shown time and renders once before the camera mode changes, so the
    // ride does not begin from an older state of the scene.
    keAnimateScene(kScene, clock_->shownTime());
    keRenderDummy();
    if (rideOption(RIDE_FIRST_PERSON))
    {
        keHideMouse();
        cursorHidden_ = true;
        keSetCameraMode(1);
    }
    else
        keSetCameraMode(2);
}

void Viewer::rideCollision()
{
    const int objects = keSceneTotalObjects(kScene);
    for (int i = 1; i <= objects; ++i)
        keSetObjectCollisionOn(i);
    keSetCameraJumpSpeed(0.05f);
    // The objects get their collision in any case, but the camera's automatic collision is
    // switched on for a ride only; without gravity its last two values are 0.
    if (riding_)
    {
        const bool gravity = rideOption(RIDE_GRAVITY);
        keAutomaticCameraCollisionOn(0.2f, gravity ? 0.05f : 0.0f, gravity ? 0.6f : 0.0f);
    }
}

void Viewer::endRide()
{
    riding_ = false;
    if (cursorHidden_)
    {
        keShowMouse();
        cursorHidden_ = false;
    }
    if (rideOption(RIDE_COLLISION))
        keAutomaticCameraCollisionOff();
    keSetCameraMode(0);
}

void Viewer::loop()
{
    // The first measurement starts here, so loading time does not count in the FPS.
    fpsStart_ = keTimer();
    while (engine_.device->run() && !keEscapeKeyEverPressed())
    {
        // Read once, so the clock, Layout's moves and the FPS count share one time within a frame.
        const int now = keTimer();
        if (!keDataFromArchive())
            keViewerPollShaders();
        // Runs before the idle test, so scene changes and Layout's frames are followed in skipped
        // frames too.
        if (has(RUN_SYNC_UPDATE))
            followLayout(now);
        if (idle())
            continue;
        if (updateStatus_ != 0)
            keText(0, 30, "%s",
                   updateStatus_ == -1 ? "Scene takes long time to update... please wait"
                                       : "UPDATE SCENE FAILED: the scene has changed too much. "
                                         "Restart the engine.");

        clock_->frame(now, readKeys());
        rideKeys();
        // The right button switches the ride on and off. endRide turns the camera's collision off,
        // so a new ride must set it up again.
        if (keRightButtonPressed())
        {
            if (riding_)
                endRide();
            else
            {
                startRide();
                if (rideOption(RIDE_COLLISION))
                    rideCollision();
            }
        }
        // In a first-person ride the cursor comes back while the window is inactive. Hide and show
        // are called only when the state changes.
        if (riding_ && rideOption(RIDE_FIRST_PERSON))
        {
            const bool active = keIsWindowActive();
            if (active && !cursorHidden_)
                keHideMouse();
            else if (!active && cursorHidden_)
                keShowMouse();
            cursorHidden_ = active;
        }
        if (keKeyPressed(kF12))
            keRenderSetDebug(debugMode_ = debugMode_ ? 0 : 1);
        if (keKeyPressed(kKeyS))
            screenshotRequested_ = true;
        if (clock_->takeUserSeek() && !keSceneIsAnimated(kScene))
            kePlaySyncNotice();
        animate();
        // The text is left out of a screenshot, and such a frame does not enter the FPS count.
        if (!screenshotRequested_)
            drawHud(now);
        present();
    }
}

void Viewer::followLayout(int now)
{
    if (keViewerSceneChanged())
        reloadScene(now);
    const int g = keLayoutFrame();
    // A repeated frame or one outside the scene is ignored and not remembered.
    if (g == lastLayoutFrame_ || g < keSceneFrameStart(kScene) || g > keSceneFrameEnd(kScene))
        return;
    // Rounded up so that the time does not fall into the frame before: at 30 fps frame 1 after the
    // start lies at 33.33 ms; 34 reaches it, 33 would not.
    const int t = std::max(0, int(std::ceil(frameToMs(g))));
    clock_->moveTo(now, t);
    lastLayoutFrame_ = g;
}

void Viewer::reloadScene(int now)
{
    // When the wait runs out, the old scene stays on show and the watch is armed again before
    // returning.
    if (!keViewerWaitSceneUnlocked(kSceneUnlockWaitMs))
    {
        kePrint("Scene takes long time to update... please wait\n");
        updateStatus_ = -1;
        keViewerRearmScene();
        return;
    }
    // Kept as a frame, not a time, since the reload may change the first frame or the rate. Frame
    // 48 from a start at 0 is 2000 ms at 24 fps but 1600 ms at 30 fps.
    const double frame = shownFrame(clock_->shownTime());
    kePrint("Update Scene...\n");
    updateStatus_ = keReloadScene(scene_.file.c_str(), kScene, has(RUN_NO_SYNC_BAKE) ? 1 : 0);
    // Released after the reload whether it worked or not.
    keViewerReleaseScene();
    if (updateStatus_ != 0)
        kePrint("ERROR : UPDATE SCENE FAILED\n");
    else
    {
        // Only the offset is taken over; the music file itself is not loaded again.
        if (has(RUN_MUSIC))
            clock_->setMusicOffset(keSceneMusicOffset(kScene));
        clock_->setLength(sceneLength());
        clock_->moveTo(now, int(frameToMs(frame)));
    }
    keViewerRearmScene();
}

bool Viewer::idle()
{
    // Each of these alone calls for a full frame: idling needs a paused, unchanged clock and an
    // inactive window.
    if (has(RUN_NO_IDLE_INACTIVE) || clock_->isDirty() || !clock_->isPaused() || keIsWindowActive())
    {
        skipped_ = 0;
        return false;
    }
    // Nine passes sleep 10 ms each and skip the frame, the tenth draws, so an idle window is
    // redrawn after about 90 ms of sleep.
    if (++skipped_ < kIdleFrames)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }
    skipped_ = 0;
    return false;
}

SKeViewerKeys Viewer::readKeys()
{
    SKeViewerKeys keys;
    keys.toggleLoop = keKeyPressed(kReturn);
    keys.togglePause = keKeyPressed(kSpace);
    // Arrows steer the ride while riding; their taps are dropped then.
    const bool right = heldOrPressed(kRight);
    const bool left = heldOrPressed(kLeft);
    // The single | evaluates both sides, so the plus keys are read even when the arrow already
    // counts; || would leave their taps unread. The next line does the same for minus.
    keys.forward = (right && !riding_) | anyHeldOrPressed({kPlusKeys[0], kPlusKeys[1]});
    keys.backward = (left && !riding_) | anyHeldOrPressed({kMinusKeys[0], kMinusKeys[1]});
    keys.shift = keShiftKey();
    return keys;
}

void Viewer::rideKeys()
{
    // Both keys are read before the test for a ride, so taps made outside one are read and
    // dropped.
    const bool slower = heldOrPressed(kKey1);
    const bool faster = heldOrPressed(kKey2);
    if (!riding_ || (!slower && !faster))
        return;
    // The speed does not fall below 1: from 5 the step down gives 1, not -5. With both keys held
    // the two steps cancel out, except near that limit.
    if (slower)
        rideSpeed_ = std::max(1, rideSpeed_ - kRideSpeedStep);
    if (faster)
        rideSpeed_ += kRideSpeedStep;
    keSetCameraMoveSpeed(float(rideSpeed_) * kCmPerSecondToMoveSpeed);
}

void Viewer::animate()
{
    const bool changed = clock_->pausedTime() != lastPausedTime_;
    // A paused scene is animated again only when its paused time changed or the clock is dirty;
    // takeDirty clears that mark once the scene is up to date.
    if (!clock_->isPaused() || changed || clock_->isDirty())
    {
        keAnimateScene(kScene, clock_->shownTime());
        clock_->takeDirty();
    }
    lastPausedTime_ = clock_->isPaused() ? clock_->pausedTime() : -1;
}

void Viewer::drawHud(int now)
{
    const int shown = clock_->shownTime();
    keInk(0);
    keInkAlpha(20);
    keBox(0, 0, 180, 30);
    keInk(keRGB(255, 255, 255));
    // Back to full opacity, or the text would be drawn as faintly as the box behind it.
    keInkAlpha(255);
    // The last part of the time is tenths of a second: 61234 ms reads 1mn1sec2.
    keText(0, 0, "Frame=%4.2f time=%dmn%dsec%d millisec=%d", shownFrame(shown), shown / 60000,
           shown / 1000 % 60, shown / 100 % 10, shown);
    // Averages over 30 drawn frames: 500 ms for them gives 60 FPS and 16.67 ms per frame. If no
    // time has passed, the earlier figures stay.
    if (++fpsFrames_ >= kFpsFrames)
    {
        const int elapsed = now - fpsStart_;
        if (elapsed > 0)
            fps_.emplace(float(kFpsFrames) * 1000.0f / float(elapsed),
                         float(elapsed) / float(kFpsFrames));
        fpsFrames_ = 0;
        fpsStart_ = now;
    }
    if (fps_)
        keText(0, 15, "FPS=%.2f (%.2f ms/frm)", double(fps_->first), double(fps_->second));
    if (!riding_ || !engine_.camera)
        return;
    keText(105, 15, "%s %dcm/s", rideOption(RIDE_FIRST_PERSON) ? "Ride FPS" : "Ride", rideSpeed_);
    keInk(0);
    keInkAlpha(20);
    keBox(0, 30, 90, 60);
    keInk(keRGB(255, 255, 255));
    keInkAlpha(255);
    const irr::core::vector3df at = engine_.camera->getPosition();
    const irr::core::vector3df angles = viewAngles(*engine_.camera);
    keText(0, 30, "X %.3f", double(at.X));
    keText(0, 40, "Y %.3f", double(at.Y));
    keText(0, 50, "Z %.3f", double(at.Z));
    keText(50, 30, "H %.1f", double(signedAngle(angles.Y)));
    keText(50, 40, "P %.1f", double(signedAngle(angles.X)));
    keText(50, 50, "B %.1f", 0.0);
}

void Viewer::present()
{
    if (!screenshotRequested_)
    {
        keSync();
        return;
    }
    // Read before the buffers swap: the finished frame, without the display.
    keRenderFrame(
        []
        {
            const std::string path = keNextViewerScreenshot(g_screenshotCounter);
            keScreenShot(path.c_str());
        });
    screenshotRequested_ = false;
}

void Viewer::end()
{
    // The ride ends first, while the scene and its camera still exist.
    if (riding_)
        endRide();
    if (music_)
    {
        keStopMusic(kMusic);
        keDeleteMusic(kMusic);
    }
    keDeleteScene(kScene);
    keSetLoadSceneCallback(nullptr, nullptr);
    keViewerStopWatches();
    kePrint("Kest Engine scene viewer ended\n");
}

} // namespace

// Finds the first free number from counter upwards: with 0 and 1 taken it returns
// "../screenshot_0002.png". The counter stays on the returned number, so the next call moves on
// only if that file was written; lower numbers freed meanwhile are not reused.
std::string keNextViewerScreenshot(int& counter)
{
    char name[64];
    for (;; ++counter)
    {
        std::snprintf(name, sizeof name, "../screenshot_%04d.png", counter);
        std::error_code ec;
        // With the error code exists does not throw; on an error it returns false and the name is
        // taken as free.
        if (!std::filesystem::exists(name, ec))
            return name;
    }
}

int keViewScene(const char* scenePath, const SKeRunOptions& options)
{
    kePrint("Kest Engine scene viewer started\n");
    std::string path = scenePath ? scenePath : "";
    // The file dialog is offered only for an empty path with both flags set; cancelling it returns
    // -1 without a message.
    if (path.empty() && (options.flags & RUN_VIEWER) && (options.flags & RUN_LOAD_ONLY))
    {
        const std::optional<std::string> chosen = askForScene();
        if (!chosen)
            return -1;
        path = *chosen;
    }
    KeEngineDevice* engine = keEngineDevice();
    // The engine must be set up before this call; a missing device is reported just like an empty
    // path.
    if (path.empty() || !engine || !engine->device)
    {
        keReport(KE_LOG_ERROR | KE_REPORT_BOX, -1, "Failed to load scene");
        return -1;
    }
    Viewer viewer(*engine, options);
    return viewer.run(path);
}
