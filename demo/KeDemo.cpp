/*
 * Turns a demo ini into an SKeDemo record, loads its scenes, music and shaders, and deletes them
 * again. keDemoParse fills the record one section at a time through SectionReader. keDemoLoad runs
 * the parse and then the loads, each step only if the one before returned 0. The timing check
 * comes after the scenes because it reads their music names, and before the music because it may
 * write a name for loadMusics. SKeDemoIds supplies the IDs for all steps, and -1 marks what was
 * not made, so keDemoUnload also works after a partial load.
 */
#include "demo/KeDemo.h"

#include "app/KeEngine.h"
#include "app/KeInput.h"
#include "audio/KeMusic.h"
#include "core/KeLog.h"
#include "overlay/KeLoadingScreen.h"
#include "pack/KeFileSystem.h"
#include "pack/KeIniFile.h"
#include "scene/KeSceneRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace
{

// Every load failure is an error with the message box.
constexpr uint32_t kFail = KE_LOG_ERROR | KE_REPORT_BOX;

// The limit counts bytes: with KE_DEMO_MAX_TEXT a value of 130 bytes keeps its first 127, and a
// shorter one passes unchanged.
std::string limited(std::string text, size_t maxLength)
{
    if (text.size() > maxLength)
        text.resize(maxLength);
    return text;
}

std::string lower(std::string text)
{
    // The cast matters where char is signed: tolower is undefined for negative values other than
    // EOF, which bytes above 127 would become.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Reads the keys of one section; integers as the INI library reads them
// (base 0: decimal, 0x hexadecimal, leading 0 octal).
class SectionReader
{
public:
    SectionReader(const KeIniFile& ini, std::string section)
        : ini_(ini), section_(std::move(section))
    {
    }

    // Keys are looked up as "section:key", for example "setup:musicdirectory". An absent key gives
    // no value, which text() turns into an empty string and integer() into its fallback.
    std::optional<std::string> raw(const std::string& key) const
    {
        return ini_.get(section_ + ":" + key);
    }
    bool has(const std::string& key) const { return raw(key).has_value(); }
    std::string text(const std::string& key) const
    {
        return limited(raw(key).value_or(std::string()), KE_DEMO_MAX_TEXT);
    }
    // The fallback stands in only for a missing key. Text that does not start with a number reads
    // as 0, and "12ms" reads as 12.
    int integer(const std::string& key, int fallback) const
    {
        const auto value = raw(key);
        if (!value)
            return fallback;
        return int(std::strtol(value->c_str(), nullptr, 0));
    }

private:
    // Held by reference, so the ini must outlive the reader; the section name is the reader's own
    // copy.
    const KeIniFile& ini_;
    std::string section_;
};

// Builds the dotted key of a list entry: "extra", 3 and "time" give "extra.3.time".
std::string indexed(const char* list, int index, const char* key)
{
    return std::string(list) + "." + std::to_string(index) + "." + key;
}

// Collects the extra scenes in index order. Gaps in the numbering are allowed, since an incomplete
// entry is skipped and the scan goes on.
void parseExtras(const SectionReader& in, SKeDemoPart& part)
{
    for (int i = 0; i < KE_DEMO_LIST_INDICES; ++i)
    {
        // The limit counts accepted entries, not indices: with extras 0 to 14 filled, 15 to 19 are
        // not looked at.
        if (int(part.extras.size()) >= KE_DEMO_MAX_EXTRAS)
            break;
        if (!in.has(indexed("extra", i, "directory")) || !in.has(indexed("extra", i, "filename")))
            continue;
        SKeDemoExtra extra;
        // The position in the vector differs from the file's index once an entry was skipped, so
        // the index is kept for the error message in loadScenes.
        extra.index = i;
        extra.directory = in.text(indexed("extra", i, "directory"));
        extra.filename = in.text(indexed("extra", i, "filename"));
        extra.time = in.integer(indexed("extra", i, "time"), 0);
        extra.length = in.integer(indexed("extra", i, "length"), 0);
        extra.reuseObjects = in.integer(indexed("extra", i, "reuseobjects"), 0);
        extra.flushObjects = in.integer(indexed("extra", i, "flushobjects"), 0);
        part.extras.push_back(std::move(extra));
    }
}

void parseShaders(const SectionReader& in, SKeDemoPart& part)
{
    for (int i = 0; i < KE_DEMO_LIST_INDICES; ++i)
    {
        if (int(part.shaders.size()) >= KE_DEMO_MAX_SHADERS)
            break;
        // The name alone decides whether an entry exists; without a length its window is empty and
        // the shader is never shown.
        if (!in.has(indexed("shader", i, "name")))
            continue;
        SKeDemoShader shader;
        shader.name = in.text(indexed("shader", i, "name"));
        shader.time = in.integer(indexed("shader", i, "time"), 0);
        shader.length = in.integer(indexed("shader", i, "length"), 0);
        part.shaders.push_back(std::move(shader));
    }
}

// No count check is needed as for the other lists: the scan covers 20 indices, which is also
// KE_DEMO_MAX_FADERS.
void parseFaders(const SectionReader& in, SKeDemoPart& part)
{
    for (int i = 0; i < KE_DEMO_LIST_INDICES; ++i)
    {
        if (!in.has(indexed("fader", i, "time")))
            continue;
        SKeDemoFader fader;
        fader.time = in.integer(indexed("fader", i, "time"), -1);
        fader.length = in.integer(indexed("fader", i, "length"), 1000);
        fader.fadeLength = in.integer(indexed("fader", i, "fadelength"), 1000);
        // The mask keeps the low 24 bits, so 0x01FF8000 becomes 0xFF8000.
        fader.colour = uint32_t(in.integer(indexed("fader", i, "color"), 0)) & 0xFFFFFFu;
        // Only the presence of the key counts: "fadein = 0" also makes this a fade in.
        fader.fadeIn = in.has(indexed("fader", i, "fadein"));
        part.faders.push_back(fader);
    }
}

SKeDemoPart parsePart(const KeIniFile& ini, const std::string& section)
{
    const SectionReader in(ini, section);
    SKeDemoPart part;
    part.name = limited(section, KE_DEMO_MAX_PART_NAME);
    // -1 stands for "no time given"; keDemoCheckTiming then has to derive the time from the
    // scene's music or reject the part.
    part.time = in.integer("time", -1);
    part.timeReset = in.integer("timereset", 0);
    part.music = in.text("music");
    part.palette = in.text("palette");
    const char* const channels[] = {"palette.r", "palette.g", "palette.b"};
    // One channel per part: the first key found in the order r, g, b wins, and without any of them
    // paletteChannel stays -1.
    for (int c = 0; c < 3; ++c)
        if (in.has(channels[c]))
        {
            part.paletteChannel = c;
            part.paletteValue = in.integer(channels[c], -1);
            break;
        }
    part.directory = in.text("directory");
    part.filename = in.text("filename");
    // The record's defaults of 0.1 and 1000 hold only for a part without this key.
    if (const auto range = in.raw("camerarange"))
    {
        // A number that is not read stays 0.
        part.cameraNear = 0.0f;
        part.cameraFar = 0.0f;
        std::sscanf(range->c_str(), "%f %f", &part.cameraNear, &part.cameraFar);
    }
    part.reuseObjects = in.integer("reuseobjects", 0);
    part.flushObjects = in.integer("flushobjects", 0);
    parseExtras(in, part);
    parseShaders(in, part);
    parseFaders(in, part);
    // Provisional, as the time may still be -1 here; keDemoCheckTiming sets the offset again once
    // the time is known.
    part.sceneTimeOffset = part.timeReset ? 0 : part.time;
    return part;
}

// "name" of a scene's music without folder and extension, plus ".mp3".
std::string sceneMusicFile(const std::string& named)
{
    return kePathFilename(named, false) + ".mp3";
}

// Walking back from part `index`: the first earlier part with music, or
// nothing; -1 in `error` when an earlier part without music resets the clock.
std::optional<size_t> previousMusicPart(const SKeDemo& demo, size_t index, bool& timeresetFound)
{
    // Cleared first, so the caller can tell "no earlier music" from "stopped at a clock reset",
    // which both return nothing.
    timeresetFound = false;
    // The unsigned index is tested before it is decremented, so the walk covers index - 1 down to
    // 0 and does nothing for the first part.
    for (size_t j = index; j-- > 0;)
    {
        const SKeDemoPart& earlier = demo.parts[j];
        // Music is tested before the reset: an earlier part that has both is a valid find, because
        // its music starts together with the restarted clock.
        if (!earlier.music.empty())
            return j;
        if (earlier.timeReset != 0)
        {
            timeresetFound = true;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The demo's load progress over all parts, and its interruption.
struct SLoadProgress
{
    int part = 0;
    int parts = 1;
    // Switched off while extras load, so that their percentages do not send the bar back to the
    // start of the part.
    bool show = true;
};

bool interrupted()
{
    KeEngineDevice* engine = keEngineDevice();
    // Without an engine device the window counts as open, and only Escape can interrupt.
    if (engine && engine->device && !engine->device->run())
        return true;
    return keEscapeKeyEverPressed();
}

// Load callback: data is the SLoadProgress of loadScenes. With four parts, the second one at 50
// percent shows (1 * 100 + 50) / 4 = 37.5. The interruption is checked even when no progress is
// shown.
int loadProgress(int percent, void* data)
{
    const auto* progress = static_cast<const SLoadProgress*>(data);
    if (progress->show && keLoadingScreenShown())
        keLoadingScreenProgress(float(progress->part * 100 + percent) / float(progress->parts));
    return interrupted() ? 1 : 0;
}

// Records the first ID of each kind the scene was given, then advances the counters. It must run
// after the load, because the totals are asked of the loaded scene.
SKeDemoSceneIds takeSceneIds(SKeDemoIds& ids, int sceneId, bool locked)
{
    SKeDemoSceneIds used;
    used.scene = sceneId;
    used.object = ids.object;
    used.light = locked ? -1 : ids.light;
    used.emitter = ids.emitter;
    used.cubeMap = ids.cubeMap;
    used.cameraEffect = locked ? -1 : ids.cameraEffect;
    used.renderer = locked ? -1 : ids.renderer;
    used.effect = locked ? -1 : ids.effect;
    // The allocator moves past everything the load made.
    ids.scene = sceneId + 1;
    // With the next object ID at 1 and 12 objects in the scene, the scene keeps 1 and the next one
    // starts at 13. The max keeps a negative total from moving a counter back over IDs in use.
    ids.object += std::max(0, keSceneTotalObjects(sceneId));
    ids.emitter += std::max(0, keSceneTotalFxEmitters(sceneId));
    ids.cubeMap += std::max(0, keSceneTotalCubeMaps(sceneId));
    // A camera-locked scene is recorded with -1 for these kinds, so their counters stay where they
    // are for the next scene.
    if (!locked)
    {
        ids.light += std::max(0, keSceneTotalLights(sceneId));
        ids.cameraEffect += std::max(0, keSceneTotalCameraShaders(sceneId));
        ids.effect += std::max(0, keSceneTotalEffects(sceneId));
        if (keSceneHasRenderCommands(sceneId))
            ids.renderer += 1;
    }
    return used;
}

// 0, -1 (reported) or 1 (interrupted).
int loadOneScene(const SKeDemo& demo, const std::string& directory, const std::string& file,
                 bool reuse, bool locked, SKeDemoIds& ids, SKeDemoSceneIds& out)
{
    // The scene's own folder becomes the current directory for the load, or the demo's folder when
    // none is named. loadScenes goes back to the demo folder at the end.
    keSetDir(directory.empty() ? demo.folder.c_str()
                               : keJoinDataPath(demo.folder, directory).c_str());
    SKeSceneLoadIds load;
    load.objectBase = ids.object;
    load.lightBase = ids.light;
    load.emitterBase = ids.emitter;
    load.cubeMapBase = ids.cubeMap;
    load.cameraEffectBase = ids.cameraEffect;
    load.rendererId = ids.renderer;
    load.effectBase = ids.effect;
    load.shareMeshes = reuse;
    load.lockToCamera = locked;
    const int sceneId = ids.scene;
    // Only a completed load records IDs and moves the counters. Otherwise out keeps its -1 values,
    // and unloading passes over this scene.
    const int result = keLoadScene(sceneId, file.c_str(), directory.c_str(), load);
    if (result != 0)
        return result;
    out = takeSceneIds(ids, sceneId, locked);
    return 0;
}

// Loads the main scene of each part and then its extras, in file order, until one returns
// something other than 0. Extras load with lockToCamera set, main scenes without it.
int loadScenes(SKeDemo& demo, SKeDemoIds& ids)
{
    SLoadProgress progress;
    progress.parts = std::max<int>(1, int(demo.parts.size()));
    keSetLoadSceneCallback(loadProgress, &progress);
    int result = 0;
    for (size_t i = 0; i < demo.parts.size() && result == 0; ++i)
    {
        SKeDemoPart& part = demo.parts[i];
        progress.part = int(i);
        progress.show = true;
        if (part.hasScene())
        {
            result = loadOneScene(demo, part.directory, part.filename, part.reuseObjects != 0,
                                  false, ids, part.ids);
            // Only a failure is reported; an interruption by the user ends the loading without a
            // message.
            if (result == -1)
                keReport(kFail, -1, "Fail to load scene %s", part.filename.c_str());
            if (result != 0)
                break;
        }
        progress.show = false;
        for (SKeDemoExtra& extra : part.extras)
        {
            if (extra.filename.empty())
                continue;
            result = loadOneScene(demo, extra.directory, extra.filename, extra.reuseObjects != 0,
                                  true, ids, extra.ids);
            if (result == -1)
                keReport(kFail, -1, "Fail to load in scene %s the extra id=%d %s", part.filename.c_str(),
                     extra.index, extra.filename.c_str());
            // Leaves the extras loop only; the outer loop then stops because its condition asks
            // for result == 0.
            if (result != 0)
                break;
        }
    }
    keSetDir(demo.folder.c_str());
    // The callback holds a pointer to the local progress, so it must be cleared before returning.
    // This is why the loops break instead of returning.
    keSetLoadSceneCallback(nullptr, nullptr);
    return result == 1 ? 1 : (result == 0 ? 0 : -1);
}

int loadMusics(SKeDemo& demo, SKeDemoIds& ids)
{
    for (SKeDemoPart& part : demo.parts)
    {
        if (part.music.empty())
            continue;
        // Each part with music gets its own ID, so two parts naming the same file load it twice.
        const int id = ids.music++;
        const std::string path = keJoinDataPath(demo.musicDirectory, part.music);
        keLoadMusic(path.c_str(), id);
        // The existence check is the success test of the load. The part receives its ID only after
        // it, so a failed one keeps -1.
        if (!keMusicExist(id))
        {
            keReport(kFail, -1, "Fail to load music %s", part.music.c_str());
            return -1;
        }
        part.musicId = id;
    }
    return 0;
}

// Loads each distinct shader name once, ignoring case, and lets all entries with that name share
// the ID: "Glow.fx" and "glow.fx" end up with one camera effect.
int loadShaders(SKeDemo& demo, SKeDemoIds& ids)
{
    struct SLoaded
    {
        std::string name;
        int id;
    };
    std::vector<SLoaded> loaded;
    const SKeDemoCameraEffects effects = keDemoCameraEffectsInUse();
    for (SKeDemoPart& part : demo.parts)
        for (SKeDemoShader& shader : part.shaders)
        {
            const auto same = std::find_if(
                loaded.begin(), loaded.end(), [&](const SLoaded& l)
                { return strcasecmp(l.name.c_str(), shader.name.c_str()) == 0; });
            if (same != loaded.end())
            {
                shader.cameraEffect = same->id;
                continue;
            }
            // Counts distinct names, not entries. The limit equals 64 parts times 10 shaders, so
            // raising either of those limits means raising this one too.
            if (int(loaded.size()) >= KE_DEMO_MAX_SHADER_NAMES)
            {
                keReport(kFail, -1, "Failed to load shader %s", shader.name.c_str());
                return -1;
            }
            const int id = ids.cameraEffect++;
            const std::string path = keJoinDataPath(demo.shadersDirectory, shader.name);
            if (!effects.load(path, id))
            {
                keReport(kFail, -1, "Failed to load shader %s", shader.name.c_str());
                return -1;
            }
            loaded.push_back({shader.name, id});
            shader.cameraEffect = id;
        }
    return 0;
}

} // namespace

// Returned by reference: a hook set here takes effect the next time keDemoCameraEffectsInUse
// builds its set.
SKeDemoCameraEffects& keDemoCameraEffects()
{
    // Replaced only by tests; every demo reads it.
    static SKeDemoCameraEffects effects;
    return effects;
}

int keDemoParse(SKeDemo& demo, const char* path)
{
    // Cleared before anything can fail, so no parts or IDs of an earlier demo remain after an
    // error.
    demo = SKeDemo();
    if (!path)
    {
        keReport(kFail, -1, "Fail to load %s", "(no path)");
        return -1;
    }
    const std::optional<KeIniFile> ini = KeIniFile::load(path);
    if (!ini)
    {
        keReport(kFail, -1, "Fail to parse ini");
        return -1;
    }
    const SectionReader setup(*ini, "setup");
    demo.musicDirectory = setup.text("musicdirectory");
    demo.paletteDirectory = setup.text("palettedirectory");
    demo.shadersDirectory = setup.text("shadersdirectory");
    demo.ignoreSceneMusic = setup.integer("ignore_scene_music", -1);
    for (const std::string& section : ini->sections())
    {
        // Any section with "part" somewhere in its name counts, in any case: "Part1" as well as
        // "intro_PART". Their order becomes the playing order.
        if (lower(section).find("part") == std::string::npos)
            continue;
        // Too many parts is only a warning: the first 64 are kept and the demo still plays.
        if (int(demo.parts.size()) >= KE_DEMO_MAX_PARTS)
        {
            keLog(KE_LOG_WARN, "Part %s: more than %d parts, ignored", section.c_str(),
                  KE_DEMO_MAX_PARTS);
            continue;
        }
        demo.parts.push_back(parsePart(*ini, section));
    }
    if (demo.parts.empty())
    {
        keReport(kFail, -1, "No parts!");
        return -1;
    }
    return 0;
}

int keDemoCheckTiming(SKeDemo& demo, const KeDemoSceneMusicLookup& sceneMusic)
{
    // Parts are settled in file order, since a later part reads the music name and offset that
    // this loop has already fixed for earlier ones.
    for (size_t i = 0; i < demo.parts.size(); ++i)
    {
        SKeDemoPart& part = demo.parts[i];
        const char* name = part.name.c_str();
        std::optional<SKeDemoSceneMusic> own;
        // Only an explicit ignore_scene_music of 0 brings scene music into play; a missing key
        // reads as -1 and leaves it out.
        if (demo.ignoreSceneMusic == 0 && part.hasScene() && sceneMusic)
            own = sceneMusic(part);
        // Compared below with the parts' music names exactly, including case, so a match needs the
        // bare file name ending in ".mp3".
        const std::string ownFile = own ? sceneMusicFile(own->name) : std::string();
        bool timeresetFound = false;

        if (part.time != -1)
        {
            // The part has a time, so its scene's music can start with it. It must differ from the
            // music already playing and begin at offset 0, because the part starts it from its
            // beginning.
            if (part.music.empty() && own)
            {
                const auto previous = previousMusicPart(demo, i, timeresetFound);
                if (timeresetFound)
                {
                    keReport(kFail, -1,
                     "Part %s: timereset no supported before a part that has a music within the scene",
                     name);
                    return -1;
                }
                if (previous && demo.parts[*previous].music == ownFile)
                {
                    keReport(kFail, -1, "Part %s: music within the scene, with a time in the part :the music "
                         "must not be the same music than previous",
                         name);
                    return -1;
                }
                if (own->offset != 0)
                {
                    keReport(kFail, -1, "Part %s: music within the scene, with a time in the part :the music "
                         "offset within the scene must be zero",
                         name);
                    return -1;
                }
                // Stored as if the ini had named it: loadMusics will load it, and later parts find
                // it when they walk back.
                part.music = ownFile;
            }
            part.sceneTimeOffset = part.timeReset ? 0 : part.time;
            continue;
        }
        if (!part.music.empty())
        {
            keReport(kFail, -1, "Part %s: no time, but music specified in the part, impossible to determine "
                 "time begin of the part",
                 name);
            return -1;
        }
        if (!own)
        {
            keReport(kFail, -1, "Part %s: no time, and no music specified in scene, impossible to determine "
                 "time begin of the part",
                 name);
            return -1;
        }
        const auto previous = previousMusicPart(demo, i, timeresetFound);
        if (timeresetFound)
        {
            keReport(kFail, -1,
                     "Part %s: timereset no supported before a part that has a music within the scene",
                     name);
            return -1;
        }
        if (!previous)
        {
            keReport(kFail, -1, "Part %s: when no time in part and a music in the scene, there must be a music "
                 "before",
                 name);
            return -1;
        }
        if (demo.parts[*previous].music != ownFile)
        {
            keReport(kFail, -1, "Part %s: when no time in part, the music in the scene must be the same than "
                 "the previous music",
                 name);
            return -1;
        }
        // The scene's offset is a position in the running music, so it is added to where that
        // music's part began: a start at 10000 and an offset of 5000 give a part time of 15000.
        part.time = demo.parts[*previous].sceneTimeOffset + own->offset;
        part.sceneTimeOffset = part.time;
    }
    return 0;
}

int keDemoLoad(SKeDemo& demo, const char* path, SKeDemoIds& ids)
{
    if (keDemoParse(demo, path) != 0)
        return -1;
    demo.folder = kePathPath(kePathFull(path));
    // A current-directory entry stands in for an empty folder, so that joined paths and keSetDir
    // still have something to work with.
    if (demo.folder.empty())
        demo.folder = ".";
    keSetDir(demo.folder.c_str());
    keLoadingScreenStart();
    keSetDir(demo.folder.c_str());

    for (SKeDemoPart& part : demo.parts)
        if (!part.palette.empty())
        {
            // Named and numbered only: nothing is loaded or applied yet.
            part.paletteId = ids.palette++;
        }

    int result = loadScenes(demo, ids);
    if (result == 0)
        result = keDemoCheckTiming(
            demo,
            [](const SKeDemoPart& part) -> std::optional<SKeDemoSceneMusic>
            {
                // Both a null and an empty name mean that the scene brings no music.
                const char* named = keSceneMusicName(part.ids.scene);
                if (!named || !*named)
                    return std::nullopt;
                return SKeDemoSceneMusic{named, keSceneMusicOffset(part.ids.scene)};
            });
    if (result == 0)
        result = loadMusics(demo, ids);
    if (result == 0)
        result = loadShaders(demo, ids);
    // Reached after success, failure and interruption alike, because the steps above are skipped
    // rather than returned from.
    keLoadingScreenEnd();
    return result;
}

// Each ID goes back to -1 once deleted, so a second call finds nothing to do, and scenes already
// flushed during playback are passed over.
void keDemoUnload(SKeDemo& demo)
{
    for (SKeDemoPart& part : demo.parts)
        if (part.musicId != -1)
        {
            keDeleteMusic(part.musicId);
            part.musicId = -1;
        }
    for (SKeDemoPart& part : demo.parts)
    {
        if (part.ids.scene != -1)
            keDeleteScene(part.ids.scene);
        part.ids.scene = -1;
        for (SKeDemoExtra& extra : part.extras)
        {
            if (extra.ids.scene != -1)
                keDeleteScene(extra.ids.scene);
            extra.ids.scene = -1;
        }
    }
    const SKeDemoCameraEffects effects = keDemoCameraEffectsInUse();
    for (SKeDemoPart& part : demo.parts)
        for (SKeDemoShader& shader : part.shaders)
        {
            // Entries sharing a name share one camera effect: deleted once.
            if (shader.cameraEffect != -1)
            {
                // A copy is needed: the loops below also reach this shader and set its
                // cameraEffect to -1 while the ID is still being compared.
                const int id = shader.cameraEffect;
                effects.remove(id);
                for (SKeDemoPart& other : demo.parts)
                    for (SKeDemoShader& same : other.shaders)
                        if (same.cameraEffect == id)
                            same.cameraEffect = -1;
            }
            shader.cameraEffect = -1;
        }
}
