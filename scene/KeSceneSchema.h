// A scene description resolved once into the entries of its keys, so that
// sampling a frame does no lookups. Every pointer is a KF entry of the
// scene's document (null when the key is absent); values read once are also
// kept resolved, with their defaults. The record keeps its document alive.
#pragma once

#include "kf/KfDocument.h"
#include "effects/KeSurfaceChannels.h"
#include "render/SKeRenderCommand.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What an effect parameter is, from the type of its value.
enum KeEffectParameterKind : int
{
    KE_EFFECT_PARAM_TEXTURE,
    KE_EFFECT_PARAM_ANIMATED_SCALAR,
    KE_EFFECT_PARAM_VECTOR,
    KE_EFFECT_PARAM_SCALAR,
    KE_EFFECT_PARAM_INTEGER,
    KE_EFFECT_PARAM_ARRAY,
    KE_EFFECT_PARAM_UNKNOWN,
};

struct SKeSceneEffectParameter
{
    const char* name = "";
    const KfNode* value = nullptr;
    KeEffectParameterKind kind = KE_EFFECT_PARAM_UNKNOWN;
    int32_t imgColorspace = 0;
    int32_t imgReference = 0;
};

struct SKeSceneEffect
{
    const KfNode* entry = nullptr; // the "Effect" node; null when absent
    const char* filename = nullptr;
    const char* cflags = nullptr;
    std::vector<SKeSceneEffectParameter> parameters;
};

struct SKeSceneInfo
{
    const KfNode* entry = nullptr;
    int32_t frameStart = 0;
    int32_t frameEnd = 0;
    int32_t frameStep = 1; // never 0: a missing or 0 step samples every frame
    float framesPerSecond = 0;
    const KfNode* renderCamera = nullptr;
    const char* loadAudio = nullptr;
    float audioStartTime = 0;
    int32_t effectSilentParamError = 0;
};

struct SKeSceneMdd
{
    const KfNode* entry = nullptr;
    const char* filename = nullptr; // the object loads as a point cache only with it
    int32_t applyCacheTo = 0;
    int32_t endBehavior = 0;
    float mddTotalTime = 0;
    const KfNode* times = nullptr;
    int32_t postBehavior = 0;
};

struct SKeSceneCubeMapUse
{
    const char* renderCubeMap = nullptr;
    int cubeMap = -1; // index into cubeMaps, -1 when the name is unknown
    const KfNode* aabbPosition = nullptr;
    const KfNode* aabbScale = nullptr;
    const KfNode* influence = nullptr;
};

struct SKeSceneObject
{
    const KfNode* entry = nullptr;
    const char* name = nullptr;
    const char* kfilename = nullptr;
    const char* filename = nullptr;
    int sceneObject = -1; // index into sceneObjects by "filename", -1 when none
    const KfNode* position = nullptr;
    const KfNode* rotation = nullptr;
    const KfNode* scale = nullptr;
    const KfNode* hide = nullptr;
    SKeSceneMdd mdd;
    std::vector<const KfNode*> morphs; // each entry's "value" track
    int32_t pointCloudCount = 0;
    int32_t pointCloudFlags = 0;
    int32_t shadowOpts = 0;
    int32_t selectionMask = 0;
    const char* vertexTextureName = nullptr;
    int32_t vertexTextureContent = 0;
    int32_t vertexTextureFormat = 0;
    std::vector<SKeSceneCubeMapUse> useCubeMaps;
};

struct SKeSceneSurfaceChannel
{
    const KfNode* entry = nullptr;
    const KfNode* value = nullptr;
    const char* imgFilename = nullptr;
    int32_t imgColorspace = 0;
    int32_t imgMipmap = 1;
};

struct SKeSceneSurface
{
    const KfNode* entry = nullptr;
    const char* name = nullptr;
    const KfNode* parameters = nullptr;
    std::array<SKeSceneSurfaceChannel, KE_SURFACE_CHANNEL_COUNT> channels;
    const KfNode* shader = nullptr;
    int32_t applyToSurface = 0;
    SKeSceneEffect effect;
};

struct SKeSceneObjectFile
{
    const KfNode* entry = nullptr;
    const char* filename = nullptr;
    std::vector<SKeSceneSurface> surfaces;
};

struct SKeSceneCamera
{
    const KfNode* entry = nullptr;
    const KfNode* position = nullptr;
    const KfNode* rotation = nullptr;
    const KfNode* zoomFactor = nullptr;
    int32_t resolutionWidth = 640;
    int32_t resolutionHeight = 480;
    int32_t flags = 0;
    const KfNode* focalDistance = nullptr;
    const KfNode* fStop = nullptr;
    const KfNode* separation = nullptr;
    const KfNode* convergencePoint = nullptr;
    int32_t usingConvergencePoint = 0;
};

enum KeVolumetricKey : int
{
    KE_VOL_FLAGS,
    KE_VOL_SPRITE,
    KE_VOL_DISSOLVE,
    KE_VOL_SHADOW,
    KE_VOL_RADIUS,
    KE_VOL_BASE,
    KE_VOL_HEIGHT,
    KE_VOL_LUMINOSITY,
    KE_VOL_OPACITY,
    KE_VOL_ATTENUATION,
    KE_VOL_RED_SHIFT,
    KE_VOL_DENSITY,
    KE_VOL_COLOR,
    KE_VOL_JITTERED_SAMPLING,
    KE_VOL_KEY_COUNT
};

struct SKeSceneLight
{
    const KfNode* entry = nullptr;
    const char* name = nullptr;
    const KfNode* position = nullptr;
    const KfNode* rotation = nullptr;
    int32_t type = 1;
    const KfNode* color = nullptr;
    const KfNode* intensity = nullptr;
    int32_t lux = 0;
    const KfNode* coneAngles = nullptr;
    int32_t falloff = 0;
    const KfNode* range = nullptr;
    int32_t shadowType = 0;
    const KfNode* shadowColor = nullptr;
    int32_t shadMapSize = 0;
    float shadMapFuzz = 0;
    int32_t distantShadowPosition = 0;
    const KfNode* distantShadowPositionOffset = nullptr;
    const KfNode* distantShadowDimWidth = nullptr;
    const KfNode* distantShadowDimHeight = nullptr;
    const char* projImage = nullptr;
    int32_t flags = 0;
    const KfNode* hide = nullptr;
    const KfNode* volumetric = nullptr;
    std::array<const KfNode*, KE_VOL_KEY_COUNT> volumetricKeys{};
};

constexpr int KE_HYPERVOXEL_KEY_COUNT = 15;
constexpr int KE_PARTICLE_FX_KEY_COUNT = 30;

struct SKeSceneFxEmitter
{
    const KfNode* entry = nullptr;
    const char* name = nullptr;
    int32_t type = 0;
    const char* parentName = nullptr;
    int parent = -1; // index into fxEmitters by "parentName", ignoring case
    const KfNode* position = nullptr;
    const KfNode* rotation = nullptr;
    const KfNode* scale = nullptr;
    const KfNode* hyperVoxel = nullptr;
    std::array<const KfNode*, KE_HYPERVOXEL_KEY_COUNT> hyperVoxelKeys{};
    const KfNode* particleFx = nullptr;
    std::array<const KfNode*, KE_PARTICLE_FX_KEY_COUNT> particleFxKeys{};
    const KfNode* shader = nullptr;
    SKeSceneEffect effect;
};

struct SKeScenePostProc
{
    const KfNode* entry = nullptr;
    int32_t useframe = 0;
    int32_t startframe = 0;
    int32_t endframe = 0;
    SKeSceneEffect effect;
};

// Names of a hide or show set, each linked to "Objects" by exact name.
struct SKeSceneObjectSet
{
    std::vector<const char*> names;
    std::vector<int> objects; // -1 for a name no object has
};

struct SKeSceneCubeMap
{
    const KfNode* entry = nullptr;
    const char* name = nullptr;
    int32_t renderType = 0;
    int32_t textureSize = 0;
    float renderTime = 0;
    int32_t hideObject = 0;
    SKeSceneObjectSet hideSet;
    SKeSceneObjectSet showSet;
    const KfNode* position = nullptr;
    const KfNode* cameraOffset = nullptr;
    int32_t showVolumetric = 0;
    int32_t clampVolumetric = 0;
    float clampVolumetricMax = 0;
    int32_t useLatLong = 0;
};

struct SKeSceneProbe
{
    const KfNode* entry = nullptr;
    const char* name = nullptr;
    const KfNode* position = nullptr;
    float radius = 0;
};

struct SKeSceneProbesSettings
{
    const KfNode* entry = nullptr;
    float renderTime = 0;
    const char* textureName = nullptr;
    int32_t textureSize = 0;
    SKeSceneObjectSet hideSet;
    SKeSceneObjectSet showSet;
};

constexpr int KE_RENDER_SETTING_COUNT = 37;

struct SKeSceneRenderCommand
{
    const KfNode* entry = nullptr;
    const KfNode* cmd = nullptr;
    const KfNode* inputs = nullptr;
    const KfNode* outputs = nullptr;
    const KfNode* parameters = nullptr;
};

struct SKeScene
{
    KfDocumentPtr document;
    const KfNode* scene = nullptr;

    SKeSceneInfo info;
    std::vector<SKeSceneObject> objects;
    std::vector<SKeSceneObjectFile> sceneObjects;
    std::vector<SKeSceneCamera> cameras;
    std::vector<SKeSceneLight> lights;
    std::vector<SKeSceneFxEmitter> fxEmitters;
    std::vector<SKeScenePostProc> postProcs;
    std::vector<SKeSceneCubeMap> cubeMaps;
    std::vector<SKeSceneProbe> probes;
    SKeSceneProbesSettings probesSettings;
    bool useProbes = false; // probes listed and their settings present

    const KfNode* backdropZenith = nullptr;
    const KfNode* lightAmbient = nullptr;
    int32_t colorSpaceViewer = 0;
    int32_t colorSpace8BitFiles = 0;
    int32_t glowEffect = 0;
    const KfNode* glowIntensity = nullptr;
    const KfNode* glowRadius = nullptr;
    const KfNode* renderSettings = nullptr;
    std::array<const KfNode*, KE_RENDER_SETTING_COUNT> renderSettingKeys{};
    const KfNode* renderCommands = nullptr;
    std::vector<SKeSceneRenderCommand> commands;
    // The section read into records (scene/KeRenderCommandsReader.h).
    SKeRenderCommandList renderCommandList;
    std::vector<SKeSceneEffect> commandEffects;
    std::string renderCommandsError; // empty when the section was read
};

// The key names of the keyed families, in the order of their arrays.
extern const std::array<const char*, KE_VOL_KEY_COUNT> keVolumetricKeyNames;
extern const std::array<const char*, KE_HYPERVOXEL_KEY_COUNT> keHyperVoxelKeyNames;
extern const std::array<const char*, KE_PARTICLE_FX_KEY_COUNT> keParticleFxKeyNames;
extern const std::array<const char*, KE_RENDER_SETTING_COUNT> keRenderSettingKeyNames;

// The "Effect" description of owner (surfaces, emitters, camera effects and
// render command parameters share its form).
SKeSceneEffect keResolveSceneEffect(const KfNode* owner);

// Resolves a loaded document; null with `error` set when it has no "Scene".
std::unique_ptr<SKeScene> keResolveScene(KfDocumentPtr document, std::string& error);
// Loads the file through the KF layer and resolves it.
std::unique_ptr<SKeScene> keLoadSceneSchema(const char* path, std::string& error);

// Name links that ignore case (emitter nozzles and parents, shared meshes);
// a null text never matches.
bool keSameTextIgnoringCase(const char* a, const char* b);

// Index of the named render setting in renderSettingKeys, or -1.
int keRenderSettingIndex(const char* name);

// An integer-valued render setting (the "_ENABLE" and antialias mode keys)
// at track time t: an I4 or U4 key is its number, a float key or track steps
// from frame to frame (an integer never takes the value between two keys);
// an absent key reads 0.
int keSettingInt(const KfNode* key, float t);
