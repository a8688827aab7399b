// A demo description (*.demo.ini): parts in file order, each a main scene
// with extra scenes, post-effect shaders and colour fades over time windows,
// timed against music. Parsing fills the record, loading makes the scenes,
// music and camera effects it names, checking the timing rules on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

constexpr int KE_DEMO_MAX_PARTS = 64;
constexpr int KE_DEMO_MAX_EXTRAS = 15;
constexpr int KE_DEMO_MAX_SHADERS = 10;
constexpr int KE_DEMO_MAX_FADERS = 20;
// Every list is scanned for indices 0 to 19.
constexpr int KE_DEMO_LIST_INDICES = 20;
constexpr int KE_DEMO_MAX_TEXT = 127;
constexpr int KE_DEMO_MAX_PART_NAME = 39;
constexpr int KE_DEMO_MAX_SHADER_NAMES = 640;

// The IDs a scene load filled (-1: none).
struct SKeDemoSceneIds
{
    int scene = -1;
    int object = -1;
    int light = -1;
    int emitter = -1;
    int cubeMap = -1;
    int cameraEffect = -1;
    int renderer = -1;
    int effect = -1;
};

struct SKeDemoExtra
{
    int index = 0; // its index in the file
    std::string directory;
    std::string filename;
    int time = 0;
    int length = 0;
    int reuseObjects = 0;
    int flushObjects = 0;
    SKeDemoSceneIds ids;
    bool active = false;
};

struct SKeDemoShader
{
    std::string name;
    int time = 0;
    int length = 0;
    int cameraEffect = -1;
    bool active = false;
    bool done = false;
};

struct SKeDemoFader
{
    int time = -1;
    int length = 1000;
    int fadeLength = 1000;
    uint32_t colour = 0; // 0xRRGGBB
    bool fadeIn = false;
    bool active = false;
    bool done = false;
};

struct SKeDemoPart
{
    std::string name;
    int time = -1;
    int timeReset = 0;
    std::string music;
    std::string palette;
    int paletteChannel = -1; // 0 r, 1 g, 2 b
    int paletteValue = -1;
    std::string directory;
    std::string filename;
    float cameraNear = 0.1f;
    float cameraFar = 1000.0f;
    int reuseObjects = 0;
    int flushObjects = 0;
    std::vector<SKeDemoExtra> extras;
    std::vector<SKeDemoShader> shaders;
    std::vector<SKeDemoFader> faders;
    // The demo time at which this section's scene shows its time 0.
    int sceneTimeOffset = 0;

    // Filled by loading.
    int musicId = -1;
    int paletteId = -1;
    SKeDemoSceneIds ids;

    bool hasScene() const { return !filename.empty(); }
    bool hasMusic() const { return musicId != -1; }
};

struct SKeDemo
{
    std::string musicDirectory;
    std::string paletteDirectory;
    std::string shadersDirectory;
    int ignoreSceneMusic = -1;
    std::vector<SKeDemoPart> parts;
    // The folder of the demo file (absolute), set by loading.
    std::string folder;
};

// The next free IDs a demo load hands out.
struct SKeDemoIds
{
    int scene = 0;
    int object = 1;
    int light = 0;
    int emitter = 0;
    int cubeMap = 0;
    int cameraEffect = 0;
    int renderer = 0;
    int effect = 0;
    int palette = 1;
    int music = 1;
};

// What the timing rules need of a part's own scene: its music (the name as
// the scene gives it) and the music's offset in ms.
struct SKeDemoSceneMusic
{
    std::string name;
    int offset = 0;
};
using KeDemoSceneMusicLookup = std::function<std::optional<SKeDemoSceneMusic>(const SKeDemoPart&)>;

// Camera effects as the demo's shader entries use them: the engine's camera
// effects, unless a hook replaces one (tests record the calls).
struct SKeDemoCameraEffects
{
    std::function<bool(const std::string& path, int id)> load;
    std::function<void(int id)> show;
    std::function<void(int id)> hide;
    std::function<void(int id)> remove;
};
// Hooks that replace the engine's camera effects; none by default.
SKeDemoCameraEffects& keDemoCameraEffects();
// The set hooks, the engine's camera-effect commands for the others.
SKeDemoCameraEffects keDemoCameraEffectsInUse();

// Reads the file into the cleared record; 0, or -1 after "Fail to parse ini",
// "No parts!" or "Fail to load %s" (no path).
int keDemoParse(SKeDemo& demo, const char* path);
// Applies the timing rules to parsed parts: fills a missing time from the
// scene's music, records the scene music as the section's music name and
// sets each section's sceneTimeOffset. 0, or -1 after the rule's message.
int keDemoCheckTiming(SKeDemo& demo, const KeDemoSceneMusicLookup& sceneMusic);
// Parses and loads everything the demo needs; 0, -1 on failure, 1 when the
// load was interrupted (window closed, Escape).
int keDemoLoad(SKeDemo& demo, const char* path, SKeDemoIds& ids);
// Deletes the music, scenes and shader camera effects the load made.
void keDemoUnload(SKeDemo& demo);
