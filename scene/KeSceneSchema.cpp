/*
 * Resolves a parsed KF document into an SKeScene, a typed view of the scene's sections. Values
 * that can change over time stay as KfNode pointers for later sampling, while settings read once
 * become plain numbers or strings. The work runs in two passes: first each section is resolved by
 * its own function, then linkNames turns names into list indices, which needs the lists complete.
 * Render commands are read last, from the resolved scene. The scene keeps the document, because
 * its entries point into that tree.
 */
#include "scene/KeSceneSchema.h"

#include "core/KeLog.h"
#include "kf/KfLoad.h"
#include "kf/KfSample.h"
#include "scene/KeRenderCommandsReader.h"

#include <cctype>
#include <cstring>

// The position of a name is its slot in volumetricKeys, since resolveKeys fills both arrays with
// the same index. Reordering the names moves the nodes to other slots.
const std::array<const char*, KE_VOL_KEY_COUNT> keVolumetricKeyNames = {
    "flags",      "sprite",  "dissolve",    "shadow",   "radius",  "base",  "height",
    "luminosity", "opacity", "attenuation", "redShift", "density", "color", "jitteredSampling"};

// Positions match the slots of hyperVoxelKeys, so a new name needs its place and the count changed
// together. A missing initializer would leave a null name at the end.
const std::array<const char*, KE_HYPERVOXEL_KEY_COUNT> keHyperVoxelKeyNames = {
    "particleSize",  "color",
    "luminosity",    "opacity",
    "density",       "clipFlags",
    "clipAlpha",     "clipThreshold",
    "clipRotation",  "clipFrameOffset",
    "clipFilename",  "clipFileExt",
    "clipFrameRate", "gradientParticleSize",
    "gradientColor"};

// Positions match the slots of particleFxKeys, filled by resolveKeys.
const std::array<const char*, KE_PARTICLE_FX_KEY_COUNT> keParticleFxKeyNames = {
    "generatorSize", "centerPosition", "particleLimit",  "velocity",       "parentMotion",
    "positionBlur",  "gravity",        "birthRate",      "nozzle",         "sizeEffect",
    "generateBy",    "lifeTime",       "lifeTime_pm",    "explosion",      "velocityP",
    "startFrame",    "fixed",          "weight",         "weight_pm",      "resistance",
    "resistance_pm", "vibration",      "threshold",      "size",           "size_pm",
    "vibrationMin",  "maxSpeed",       "randomVelocity", "curlNoisePower", "curlNoiseFrequency"};

// Used in both directions: resolveKeys stores nodes by these positions, and keRenderSettingIndex
// turns a name back into one. For example, CH_GLOW_RADIUS is slot 2 in both.
const std::array<const char*, KE_RENDER_SETTING_COUNT> keRenderSettingKeyNames = {
    "CH_GLOW_ENABLE",
    "CH_GLOW_INTENSITY",
    "CH_GLOW_RADIUS",
    "CH_GLOW_SURFACE_INTENSITY",
    "CH_BLOOM_ENABLE",
    "CH_BLOOM_THRESHOLD",
    "CH_BLOOM_INTENSITY",
    "CH_STREAK_ENABLE",
    "CH_STREAK_THRESHOLD",
    "CH_STREAK_INTENSITY",
    "CH_STREAK_TINT",
    "CH_STREAK_ATTENUATION",
    "CH_STREAK_ANGLE",
    "CH_DOF_ADVANCED_ENABLE",
    "CH_DOF_MINFOCUSDIST",
    "CH_DOF_FOCUSEDDIST",
    "CH_DOF_MAXFOCUSDIST",
    "CH_DOF_RADIUSSCALE",
    "CH_SSAO_ENABLE",
    "CH_SSAO_DISTANCEREACH",
    "CH_SSAO_MAXDEPTHDECLINE",
    "CH_SSAO_DEPTHALIASINGEPSILON",
    "CH_SSAO_OUTPUTMULTIPLIER",
    "CH_SHADOW_ENABLE",
    "CH_SHADOW_EPSILON",
    "CH_CAMERARANGE_ENABLE",
    "CH_CAMERARANGE_MIN",
    "CH_CAMERARANGE_MAX",
    "CH_VELOCITY_SOLID",
    "CH_VELOCITY_TRANSPARENT",
    "CH_AA_JITTER",
    "CH_AA_LOCATION",
    "CH_AA_MODE",
    "CH_AA_BLENDING",
    "CH_AA_BLENDING_WEIGHT",
    "CH_AA_VLIMIT_ENABLE",
    "CH_AA_VLIMIT_VAL"};

namespace
{
// The lookup result goes on unchecked, here and in the resolvers below, so a missing entry travels
// down as a null node. The code relies on the KF functions accepting null.
const char* text(const KfNode* node, const char* key)
{
    return kfString(kfFind(node, key));
}

// The fallback applies just when the key is absent; an entry that is present goes through kfInt,
// even if its value is 0.
int32_t integer(const KfNode* node, const char* key, int32_t fallback = 0)
{
    const KfNode* entry = kfFind(node, key);
    return entry ? kfInt(entry) : fallback;
}

// Values read once take a track's first frame.
float once(const KfNode* node, const char* key)
{
    return KF_FP_AtFrame(kfFind(node, key), 0);
}

// Null equals nothing, not even another null. This keeps an object without a filename from being
// linked to a file entry that also lacks one.
bool same(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

// Visits children in document order, so lists built through it keep that order and their indices
// can serve as links.
template <class Fn> void forEachEntry(const KfNode* list, Fn&& fn)
{
    for (uint32_t i = 0; i < kfChildCount(list); ++i)
        fn(kfChild(list, i));
}

// Each slot is written, with null for a key that is not found, so out never keeps older pointers.
// The shared N makes the compiler reject arrays of different lengths.
template <size_t N>
void resolveKeys(const KfNode* node, const std::array<const char*, N>& names,
                 std::array<const KfNode*, N>& out)
{
    for (size_t i = 0; i < N; ++i)
        out[i] = kfFind(node, names[i]);
}

// Derives the kind from how the value is stored, as the entry carries no kind of its own that is
// read here. The array test comes before the type switch, so arrays are recognised whatever their
// element type.
KeEffectParameterKind parameterKind(const KfNode* value)
{
    if (!value)
        return KE_EFFECT_PARAM_UNKNOWN;
    if (value->kind == KF_ARRAY)
        return KE_EFFECT_PARAM_ARRAY;
    if (value->kind != KF_VALUE)
        return KE_EFFECT_PARAM_UNKNOWN;
    switch (value->type)
    {
    case KF_STR:
        return KE_EFFECT_PARAM_TEXTURE;
    case KF_FP_C:
        return KE_EFFECT_PARAM_ANIMATED_SCALAR;
    case KF_FP:
        // Exactly three floats make a vector; any other count is treated as a scalar.
        return value->count == 3 ? KE_EFFECT_PARAM_VECTOR : KE_EFFECT_PARAM_SCALAR;
    case KF_I4:
    case KF_U4:
        return KE_EFFECT_PARAM_INTEGER;
    }
    return KE_EFFECT_PARAM_UNKNOWN;
}

// The owner is the node directly above the Effect entry: a Shader node for surfaces and emitters,
// the entry itself for post processes. Without an Effect node, entry is null, which tells the
// caller that there is none.
SKeSceneEffect resolveEffect(const KfNode* owner)
{
    SKeSceneEffect effect;
    effect.entry = kfFind(owner, "Effect");
    effect.filename = text(effect.entry, "filename");
    effect.cflags = text(effect.entry, "cflags");
    forEachEntry(kfFind(effect.entry, "Parameters"),
                 [&](const KfNode* entry)
                 {
                     SKeSceneEffectParameter parameter;
                     // The parameter's name is the name of the node itself, not a value stored
                     // under it.
                     parameter.name = entry->name;
                     parameter.value = kfFind(entry, "value");
                     parameter.kind = parameterKind(parameter.value);
                     parameter.imgColorspace = integer(entry, "img_colorspace");
                     parameter.imgReference = integer(entry, "img_reference");
                     effect.parameters.push_back(parameter);
                 });
    return effect;
}

// Frame range and step are read once as integers, while renderCamera is kept as a node so that it
// can be sampled over time.
void resolveInfo(const KfNode* scene, SKeSceneInfo& info)
{
    info.entry = kfFind(scene, "SceneInfo");
    info.frameStart = integer(info.entry, "frameStart");
    info.frameEnd = integer(info.entry, "frameEnd");
    // Track time divides by the step: a step of 0 would stop every track.
    info.frameStep = integer(info.entry, "frameStep", 1);
    // The default of 1 covers a missing key; this covers one that is present but unusable. A
    // stored 0 or -2 both become 1.
    if (info.frameStep <= 0)
        info.frameStep = 1;
    info.framesPerSecond = once(info.entry, "framesPerSecond");
    info.renderCamera = kfFind(info.entry, "renderCamera");
    info.loadAudio = text(info.entry, "loadAudio");
    info.audioStartTime = once(info.entry, "audioStartTime");
    info.effectSilentParamError = integer(info.entry, "effectSilentParamError");
}

// The times node is kept for sampling, and the other settings are read once. An object without an
// MDD entry gets a record whose entry is null.
SKeSceneMdd resolveMdd(const KfNode* object)
{
    SKeSceneMdd mdd;
    mdd.entry = kfFind(object, "MDD");
    mdd.filename = text(mdd.entry, "filename");
    mdd.applyCacheTo = integer(mdd.entry, "applyCacheTo");
    mdd.endBehavior = integer(mdd.entry, "endBehavior");
    mdd.mddTotalTime = once(mdd.entry, "mddTotalTime");
    mdd.times = kfFind(mdd.entry, "times");
    mdd.postBehavior = integer(mdd.entry, "postBehavior");
    return mdd;
}

// Transform and visibility stay as nodes because they may be animated. The sceneObject and cubeMap
// links are not set here: they need the complete lists and are filled by linkNames.
SKeSceneObject resolveObject(const KfNode* entry)
{
    SKeSceneObject object;
    object.entry = entry;
    object.name = text(entry, "name");
    object.kfilename = text(entry, "kfilename");
    object.filename = text(entry, "filename");
    object.position = kfFind(entry, "position");
    object.rotation = kfFind(entry, "rotation");
    object.scale = kfFind(entry, "scale");
    object.hide = kfFind(entry, "hide");
    object.mdd = resolveMdd(entry);
    // A morph without a value still adds a null, so positions in morphs match those in the
    // document.
    forEachEntry(kfFind(entry, "Morphs"),
                 [&](const KfNode* morph) { object.morphs.push_back(kfFind(morph, "value")); });
    object.pointCloudCount = integer(entry, "pointCloudCount");
    object.pointCloudFlags = integer(entry, "pointCloudFlags");
    object.shadowOpts = integer(entry, "shadowOpts");
    object.selectionMask = integer(entry, "selectionMask");
    object.vertexTextureName = text(entry, "vertexTextureName");
    object.vertexTextureContent = integer(entry, "vertexTextureContent");
    object.vertexTextureFormat = integer(entry, "vertexTextureFormat");
    forEachEntry(kfFind(entry, "UseCubeMaps"),
                 [&](const KfNode* use)
                 {
                     SKeSceneCubeMapUse cubeMap;
                     cubeMap.renderCubeMap = text(use, "renderCubeMap");
                     cubeMap.aabbPosition = kfFind(use, "aabbPosition");
                     cubeMap.aabbScale = kfFind(use, "aabbScale");
                     cubeMap.influence = kfFind(use, "influence");
                     object.useCubeMaps.push_back(cubeMap);
                 });
    return object;
}

// Channels have fixed slots: channel i is looked up under keSurfaceChannelNames[i], so that table
// needs at least as many names as there are channels. A channel not in the document keeps its slot
// with a null entry.
SKeSceneSurface resolveSurface(const KfNode* entry)
{
    SKeSceneSurface surface;
    surface.entry = entry;
    surface.name = text(entry, "name");
    surface.parameters = kfFind(entry, "Parameters");
    for (size_t i = 0; i < surface.channels.size(); ++i)
    {
        SKeSceneSurfaceChannel& channel = surface.channels[i];
        channel.entry = kfFind(surface.parameters, keSurfaceChannelNames[i]);
        channel.value = kfFind(channel.entry, "value");
        channel.imgFilename = text(channel.entry, "img_filename");
        channel.imgColorspace = integer(channel.entry, "img_colorspace");
        // Mipmapping is on unless the document says otherwise, unlike the other integers here,
        // which default to 0.
        channel.imgMipmap = integer(channel.entry, "img_mipmap", 1);
    }
    surface.shader = kfFind(entry, "Shader");
    surface.applyToSurface = integer(surface.shader, "applyToSurface");
    surface.effect = resolveEffect(surface.shader);
    return surface;
}

SKeSceneObjectFile resolveObjectFile(const KfNode* entry)
{
    SKeSceneObjectFile file;
    file.entry = entry;
    file.filename = text(entry, "filename");
    forEachEntry(kfFind(entry, "Surfaces"),
                 [&](const KfNode* surface) { file.surfaces.push_back(resolveSurface(surface)); });
    return file;
}

// Position, rotation and the lens values remain nodes for sampling per frame; resolution and flags
// are fixed for the camera.
SKeSceneCamera resolveCamera(const KfNode* entry)
{
    SKeSceneCamera camera;
    camera.entry = entry;
    camera.position = kfFind(entry, "position");
    camera.rotation = kfFind(entry, "rotation");
    camera.zoomFactor = kfFind(entry, "zoomFactor");
    // The count is checked before two items are read, so a single value cannot lead to a read past
    // its end.
    if (const KfNode* resolution = kfFind(entry, "resolution");
        resolution && kfCount(resolution) >= 2)
    {
        const auto* items = static_cast<const int32_t*>(kfData(resolution));
        // The data is read as 32-bit integers just when the stored type says so. Both sizes must
        // be positive, and they are set together or not at all: 1920 by 0 leaves both fields at
        // their defaults.
        if (resolution->type == KF_I4 && items && items[0] > 0 && items[1] > 0)
        {
            camera.resolutionWidth = items[0];
            camera.resolutionHeight = items[1];
        }
    }
    camera.flags = integer(entry, "flags");
    camera.focalDistance = kfFind(entry, "focalDistance");
    camera.fStop = kfFind(entry, "fStop");
    camera.separation = kfFind(entry, "separation");
    camera.convergencePoint = kfFind(entry, "convergencePoint");
    camera.usingConvergencePoint = integer(entry, "usingConvergencePoint");
    return camera;
}

// Colour, intensity, range and cone angles stay as nodes to be sampled, while type, flags and the
// shadow map settings are read once.
SKeSceneLight resolveLight(const KfNode* entry)
{
    SKeSceneLight light;
    light.entry = entry;
    light.name = text(entry, "name");
    light.position = kfFind(entry, "position");
    light.rotation = kfFind(entry, "rotation");
    // A light that names no type gets type 1 rather than the usual 0.
    light.type = integer(entry, "type", 1);
    light.color = kfFind(entry, "color");
    light.intensity = kfFind(entry, "intensity");
    light.lux = integer(entry, "lux");
    light.coneAngles = kfFind(entry, "coneAngles");
    light.falloff = integer(entry, "falloff");
    light.range = kfFind(entry, "range");
    light.shadowType = integer(entry, "shadowType");
    light.shadowColor = kfFind(entry, "shadowColor");
    light.shadMapSize = integer(entry, "shadMapSize");
    light.shadMapFuzz = once(entry, "shadMapFuzz");
    light.distantShadowPosition = integer(entry, "distantShadowPosition");
    light.distantShadowPositionOffset = kfFind(entry, "distantShadowPositionOffset");
    light.distantShadowDimWidth = kfFind(entry, "distantShadowDimWidth");
    light.distantShadowDimHeight = kfFind(entry, "distantShadowDimHeight");
    light.projImage = text(entry, "projImage");
    light.flags = integer(entry, "flags");
    light.hide = kfFind(entry, "hide");
    light.volumetric = kfFind(entry, "Volumetric");
    // Without a Volumetric node the lookups run on null, so callers can test volumetric first
    // instead of each key.
    resolveKeys(light.volumetric, keVolumetricKeyNames, light.volumetricKeys);
    return light;
}

// Both particle blocks are resolved whatever the emitter's type, so later code picks by type or by
// which node is present. The parent is kept by name here and becomes an index in linkNames.
SKeSceneFxEmitter resolveEmitter(const KfNode* entry)
{
    SKeSceneFxEmitter emitter;
    emitter.entry = entry;
    emitter.name = text(entry, "name");
    emitter.type = integer(entry, "type");
    emitter.parentName = text(entry, "parentName");
    emitter.position = kfFind(entry, "position");
    emitter.rotation = kfFind(entry, "rotation");
    emitter.scale = kfFind(entry, "scale");
    emitter.hyperVoxel = kfFind(entry, "HyperVoxel");
    resolveKeys(emitter.hyperVoxel, keHyperVoxelKeyNames, emitter.hyperVoxelKeys);
    emitter.particleFx = kfFind(entry, "ParticleFx");
    resolveKeys(emitter.particleFx, keParticleFxKeyNames, emitter.particleFxKeys);
    emitter.shader = kfFind(entry, "Shader");
    emitter.effect = resolveEffect(emitter.shader);
    return emitter;
}

SKeScenePostProc resolvePostProc(const KfNode* entry)
{
    SKeScenePostProc post;
    post.entry = entry;
    post.useframe = integer(entry, "useframe");
    post.startframe = integer(entry, "startframe");
    post.endframe = integer(entry, "endframe");
    // The Effect node sits directly under the post process, with no Shader node between them.
    post.effect = resolveEffect(entry);
    return post;
}

// Collects the names of the child nodes, not their values. The matching object indices are added
// later by linkSet.
SKeSceneObjectSet resolveSet(const KfNode* owner, const char* key)
{
    SKeSceneObjectSet set;
    forEachEntry(kfFind(owner, key),
                 [&](const KfNode* child) { set.names.push_back(child->name); });
    return set;
}

// Position and cameraOffset stay as nodes, while renderTime and clampVolumetricMax are fixed at
// their first frame.
SKeSceneCubeMap resolveCubeMap(const KfNode* entry)
{
    SKeSceneCubeMap cube;
    cube.entry = entry;
    cube.name = text(entry, "name");
    cube.renderType = integer(entry, "renderType");
    cube.textureSize = integer(entry, "textureSize");
    cube.renderTime = once(entry, "renderTime");
    cube.hideObject = integer(entry, "hideObject");
    cube.hideSet = resolveSet(entry, "hideSet");
    cube.showSet = resolveSet(entry, "showSet");
    cube.position = kfFind(entry, "position");
    cube.cameraOffset = kfFind(entry, "cameraOffset");
    cube.showVolumetric = integer(entry, "showVolumetric");
    cube.clampVolumetric = integer(entry, "clampVolumetric");
    cube.clampVolumetricMax = once(entry, "clampVolumetricMax");
    cube.useLatLong = integer(entry, "useLatLong");
    return cube;
}

SKeSceneProbe resolveProbe(const KfNode* entry)
{
    SKeSceneProbe probe;
    probe.entry = entry;
    probe.name = text(entry, "name");
    probe.position = kfFind(entry, "position");
    // The radius is fixed at its first frame, so animating it has no effect, while position stays
    // a node.
    probe.radius = once(entry, "radius");
    return probe;
}

// There is one settings node for all probes. Its entry stays null when the scene has none, and
// keResolveScene uses that to decide whether probes are on.
void resolveProbesSettings(const KfNode* scene, SKeSceneProbesSettings& settings)
{
    settings.entry = kfFind(scene, "ProbesSettings");
    settings.renderTime = once(settings.entry, "renderTime");
    settings.textureName = text(settings.entry, "textureName");
    settings.textureSize = integer(settings.entry, "textureSize");
    settings.hideSet = resolveSet(settings.entry, "hideSet");
    settings.showSet = resolveSet(settings.entry, "showSet");
}

void resolveCommands(const KfNode* scene, SKeScene& out)
{
    out.renderCommands = kfFind(scene, "KestRenderCommands");
    forEachEntry(kfFind(out.renderCommands, "Commands"),
                 [&](const KfNode* entry)
                 {
                     // The braces fill the command's fields by position, so their order must match
                     // the declaration of the struct.
                     out.commands.push_back({entry, kfFind(entry, "cmd"), kfFind(entry, "Inputs"),
                                             kfFind(entry, "Outputs"),
                                             kfFind(entry, "Parameters")});
                 });
}

// Appends one resolved item per child without filtering, so item i in the list is child i in the
// document.
template <class List, class Resolve>
void resolveList(const KfNode* scene, const char* key, List& out, Resolve resolve)
{
    forEachEntry(kfFind(scene, key), [&](const KfNode* entry) { out.push_back(resolve(entry)); });
}

// The first match wins, so with duplicate names the later entries are never linked to. The result
// is -1 when nothing matches.
template <class Entries, class Match> int findIndex(const Entries& entries, Match match)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (match(entries[i]))
            return int(i);
    return -1;
}

// Keeps objects parallel to names: a name without an object gives -1 rather than being skipped.
// Names A, B, C with B missing might give 4, -1, 7. Clearing first keeps a second run from adding
// to the old indices.
void linkSet(const SKeScene& scene, SKeSceneObjectSet& set)
{
    set.objects.clear();
    for (const char* name : set.names)
        set.objects.push_back(
            findIndex(scene.objects, [&](const SKeSceneObject& o) { return same(o.name, name); }));
}

// Links are indices, not pointers, so they survive copying the lists but go stale if entries are
// reordered, inserted or removed. Run it again after such a change.
void linkNames(SKeScene& scene)
{
    for (SKeSceneObject& object : scene.objects)
    {
        object.sceneObject = findIndex(scene.sceneObjects, [&](const SKeSceneObjectFile& file)
                                       { return same(file.filename, object.filename); });
        for (SKeSceneCubeMapUse& use : object.useCubeMaps)
            use.cubeMap = findIndex(scene.cubeMaps, [&](const SKeSceneCubeMap& cube)
                                    { return same(cube.name, use.renderCubeMap); });
    }
    for (SKeSceneCubeMap& cube : scene.cubeMaps)
    {
        linkSet(scene, cube.hideSet);
        linkSet(scene, cube.showSet);
    }
    linkSet(scene, scene.probesSettings.hideSet);
    linkSet(scene, scene.probesSettings.showSet);
    // Parent names are compared without regard to case, unlike the object and cube map names
    // above. An emitter without a parent name gets -1.
    for (SKeSceneFxEmitter& emitter : scene.fxEmitters)
        emitter.parent =
            findIndex(scene.fxEmitters, [&](const SKeSceneFxEmitter& other)
                      { return keSameTextIgnoringCase(other.name, emitter.parentName); });
}

// Gathers single settings that have a section of their own in the scene. A missing section gives
// null nodes and zero integers, not an error.
void resolveSceneWide(const KfNode* scene, SKeScene& out)
{
    out.backdropZenith = kfFind(kfFind(scene, "BackdropInfo"), "zenith");
    out.lightAmbient = kfFind(kfFind(scene, "LightInfo"), "ambient");
    const KfNode* colorSpace = kfFind(scene, "ColorSpace");
    out.colorSpaceViewer = integer(colorSpace, "ColorSpaceViewer");
    out.colorSpace8BitFiles = integer(colorSpace, "ColorSpace8BitFiles");
    const KfNode* processing = kfFind(scene, "ImageProcessing");
    out.glowEffect = integer(processing, "glowEffect");
    out.glowIntensity = kfFind(processing, "glowIntensity");
    out.glowRadius = kfFind(processing, "glowRadius");
    out.renderSettings = kfFind(scene, "KestRenderSettings");
    resolveKeys(out.renderSettings, keRenderSettingKeyNames, out.renderSettingKeys);
}
} // namespace

SKeSceneEffect keResolveSceneEffect(const KfNode* owner)
{
    return resolveEffect(owner);
}

// The comparison is case-sensitive, and a null or unknown name gives -1, which must be tested
// before the result is used as an array index.
int keRenderSettingIndex(const char* name)
{
    for (size_t i = 0; i < keRenderSettingKeyNames.size(); ++i)
        if (same(keRenderSettingKeyNames[i], name))
            return int(i);
    return -1;
}

// A missing document and a document without a Scene node fail alike, with the same message. After
// that point missing sections are accepted, and a problem in the render commands is reported in
// the scene itself, not through error.
std::unique_ptr<SKeScene> keResolveScene(KfDocumentPtr document, std::string& error)
{
    const KfNode* scene = document ? kfFind(document->root, "Scene") : nullptr;
    if (!scene)
    {
        error = "no Scene node";
        return nullptr;
    }
    auto out = std::make_unique<SKeScene>();
    // The node is looked up before the document is moved, as the parameter can no longer be used
    // afterwards. Holding the document in the scene keeps the nodes alive for as long as the
    // entries that point to them.
    out->document = std::move(document);
    out->scene = scene;
    resolveInfo(scene, out->info);
    resolveList(scene, "Objects", out->objects, resolveObject);
    resolveList(scene, "SceneObjects", out->sceneObjects, resolveObjectFile);
    resolveList(scene, "Cameras", out->cameras, resolveCamera);
    resolveList(scene, "Lights", out->lights, resolveLight);
    resolveList(scene, "FxEmitters", out->fxEmitters, resolveEmitter);
    resolveList(scene, "KestPostProcs", out->postProcs, resolvePostProc);
    resolveList(scene, "CubeMaps", out->cubeMaps, resolveCubeMap);
    resolveList(scene, "Probes", out->probes, resolveProbe);
    resolveProbesSettings(scene, out->probesSettings);
    // Probes need both at least one probe entry and the settings node; either one alone leaves
    // them off.
    out->useProbes = !out->probes.empty() && out->probesSettings.entry;
    resolveSceneWide(scene, *out);
    resolveCommands(scene, *out);
    // Must follow the resolveList calls and the probe settings, since it searches the finished
    // lists and fills the sets read above.
    linkNames(*out);
    // A refused section leaves the scene loadable: only its renderer fails.
    keReadRenderCommands(*out, out->renderCommandList, out->commandEffects,
                         out->renderCommandsError);
    return out;
}

// Integer keys are returned as they are and ignore t. Other values are sampled at t with
// KF_FP_Step, and the cast cuts towards zero: 2.9 gives 2 and -2.9 gives -2. A missing key or a
// plain node gives 0.
int keSettingInt(const KfNode* key, float t)
{
    if (!key || key->kind == KF_NODE)
        return 0;
    if (key->type == KF_I4 || key->type == KF_U4)
        return kfInt(key);
    return static_cast<int>(KF_FP_Step(key, t));
}

// Returns null with error set if the file cannot be read or holds no scene. On success the
// document's ownership passes into the result.
std::unique_ptr<SKeScene> keLoadSceneSchema(const char* path, std::string& error)
{
    KfDocumentPtr document = kfLoadFile(path);
    if (!document)
    {
        error = "cannot read the KF file";
        return nullptr;
    }
    return keResolveScene(std::move(document), error);
}

// Null matches nothing, so two missing names are not the same. The casts to unsigned char are
// needed because std::tolower is undefined for negative values, which plain char can give for
// bytes above 127.
bool keSameTextIgnoringCase(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops at the end of the shorter text, so the texts match only if both ended
    // together. "Key" against "KEYS" stops after three letters with the terminator facing S, which
    // gives false.
    return *a == *b;
}
