// The running part of the engine: the Irrlicht device and everything the
// engine made over it. Members are declared in the order create() makes
// them, so they go in reverse: scenes before the tables their objects sit in,
// the tables before the renderers, the engine layer before the device.
#pragma once

#include "app/KeBootstrap.h"
#include "audio/KeMusic.h"
#include "core/KeIrrPtr.h"
#include "core/KeLend.h"
#include "core/KeOnExit.h"
#include "overlay/KeOverlay.h"
#include "overlay/SKeOverlay.h"
#include "render/KeRendering.h"
#include "render/SKeRendering.h"
#include "scene/KeIdTable.h"
#include "scene/KeSceneContext.h"
#include "scene/SKeSceneRegistry.h"
#include "watch/KeWatches.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CKeManager;
class CKeEffectManager;
class CKeSceneManager;
class CKeEventReceiver;
class IKeSceneNodeAnimatorCamera;

// The nine ID tables, in the order the bootstrap creates them.
enum class EKeIdTable
{
    Images,
    Objects,
    Lights,
    FxEmitters,
    CameraShaders,
    Effects,
    CubeMaps,
    Renderers,
    Probes,
};
constexpr size_t KE_ID_TABLE_COUNT = 9;

// Destroys one record of a table; the command layer that fills a table
// registers it, so the records (and the scene nodes they hold) are released
// before the device goes.
using KeRecordRelease = void (*)(int32_t id, void* record);

// The ID tables and how their records are released; releasing happens on
// destruction, table by table.
class KeIdTables
{
public:
    KeIdTables() = default;
    ~KeIdTables();
    KeIdTables(const KeIdTables&) = delete;
    KeIdTables& operator=(const KeIdTables&) = delete;

    // False (bootstrap message set) when a table could not be made.
    bool create();
    KeIdTable* table(EKeIdTable kind) const;
    void setRecordRelease(EKeIdTable kind, KeRecordRelease release);
    KeRecordRelease recordRelease(EKeIdTable kind) const;

private:
    std::array<KeIdTablePtr, KE_ID_TABLE_COUNT> tables_;
    std::array<KeRecordRelease, KE_ID_TABLE_COUNT> releases_{};
};

// The joystick reading the ke* joystick commands switch on and off.
struct SKeJoystickReading
{
    bool on = false;
    irr::core::array<irr::SJoystickInfo> joysticks;
};

class KeEngineDevice
{
public:
    // Nothing is made yet: the engine object holds it before create(), so
    // the ke* commands the steps use already reach it.
    explicit KeEngineDevice(const SKeSettings& given);
    ~KeEngineDevice();

    // False on failure, with the failing step's text as the bootstrap
    // message; the caller then destroys it, which releases what was made.
    bool create();
    KeEngineDevice(const KeEngineDevice&) = delete;
    KeEngineDevice& operator=(const KeEngineDevice&) = delete;

    // The manager's input recorder; null before the engine layer exists.
    CKeEventReceiver* eventReceiver() const;

    // Resolved: every value is the one in use.
    const SKeSettings settings;
    bool ready = false;

    // Device-owned services are plain pointers: the device outlives them all.
    KeIrrPtr<irr::IrrlichtDevice> device;
    irr::video::IVideoDriver* driver = nullptr;
    irr::scene::ISceneManager* sceneManager = nullptr;
    irr::gui::IGUIEnvironment* gui = nullptr;
    irr::gui::IGUIFont* builtInFont = nullptr;
    irr::scene::ICameraSceneNode* camera = nullptr;
    // Held by the camera.
    IKeSceneNodeAnimatorCamera* rideAnimator = nullptr;

private:
    // Message boxes stop hiding the window, the file layer lets go of the
    // device's file system: both before the device goes.
    KeOnExit windowReleased_;
    KeOnExit fileSystemDetached_;

public:
    KeIrrPtr<CKeManager> manager;
    // The manager's scene-manager extension, which the object and light
    // commands create nodes through.
    KeIrrPtr<CKeSceneManager> sceneExt;
    std::string shaderCacheFolder;
    std::string textureFolder;
    std::string curlNoiseCacheFile;
    std::vector<std::string> shaderFolders; // rebuilt when their shaders change
    bool deviceWasReset = false;
    // The timer's value at the first keTimer call, which reads 0.
    std::optional<irr::u32> timerOrigin;

    SKeRendering rendering;

private:
    KeLend<SKeRendering> renderingLent_{keUseRendering, rendering};

public:
    // Lent before the tables it names, so record releases still see it.
    SKeSceneContext sceneContext;

private:
    KeLend<SKeSceneContext> sceneContextLent_{keUseSceneContext, sceneContext};

public:
    KeIdTables tables;

public:
    SKeSceneRegistry scenes;

private:
    // Taking the registry back deletes the scenes, while the tables exist.
    KeLend<SKeSceneRegistry> scenesLent_{keUseSceneRegistry, scenes};

public:
    SKeJoystickReading joystick;
    // The 2D commands' draw list, states and loading screen; its queued
    // draws hold textures, so it goes before the tables and the device.
    SKeOverlay overlay;

private:
    KeLend<SKeOverlay> overlayLent_{keUseOverlay, overlay};

public:
    // File and folder watches; their threads end before the shader services
    // they rebuild through go.
    KeWatches watches;

private:
    KeLend<KeWatches> watchesLent_{keUseWatches, watches};

public:
    // Filled at the end of keSetup, emptied first by keTerm; last, so it also
    // goes first.
    KeMusicTable music;

private:
    KeLend<KeMusicTable> musicLent_{keUseMusicTable, music};

private:
    bool setUp();
    bool createEngineLayer();
    bool initBuiltInEffects();
    bool initCurlNoise();
    void fillSceneContext();
    void fillOverlay();
};
