// The one process-wide engine context: the device, the services the
// bootstrap reaches through it, the requested set-up values and the ID tables.
#pragma once

#include "core/KeIrrPtr.h"
#include "scene/KeIdTable.h"

#include <array>
#include <string>
#include <vector>

namespace irr
{
class IrrlichtDevice;
namespace video
{
class IVideoDriver;
}
namespace scene
{
class ISceneManager;
class ICameraSceneNode;
class ISceneNodeAnimator;
} // namespace scene
namespace gui
{
class IGUIEnvironment;
class IGUIFont;
} // namespace gui
} // namespace irr

class CKeManager;
class CKeSceneManager;

// Which Irrlicht video driver the engine runs on.
enum KeDriverKind : int
{
    KE_DRIVER_DEFAULT = -1, // OpenGL
    KE_DRIVER_OPENGL = 0,
    KE_DRIVER_NULL = 1, // headless: no window, no rendering
};

// The nine tables of the context, in the order the bootstrap creates them.
enum KeIdTableKind : int
{
    KE_TABLE_IMAGES,
    KE_TABLE_OBJECTS,
    KE_TABLE_LIGHTS,
    KE_TABLE_FX_EMITTERS,
    KE_TABLE_CAMERA_SHADERS,
    KE_TABLE_EFFECTS,
    KE_TABLE_CUBE_MAPS,
    KE_TABLE_RENDERERS,
    KE_TABLE_PROBES,
    KE_TABLE_COUNT,
};

struct KeContext
{
    bool ready = false;
    // Device-owned services are plain pointers: the device outlives them all.
    KeIrrPtr<irr::IrrlichtDevice> device;
    irr::video::IVideoDriver* driver = nullptr;
    irr::scene::ISceneManager* sceneManager = nullptr;
    irr::gui::IGUIEnvironment* gui = nullptr;
    irr::gui::IGUIFont* builtInFont = nullptr;
    irr::scene::ICameraSceneNode* camera = nullptr;
    irr::scene::ISceneNodeAnimator* rideAnimator = nullptr;

    int width = 0;
    int height = 0;
    int bits = 0;
    int antialias = 0;
    int stereo = 0;
    int lightPrePass = 0;
    bool fullScreen = false;
    KeDriverKind driverKind = KE_DRIVER_OPENGL;

    KeIrrPtr<CKeManager> manager;
    // The scene-manager extension the object and light commands create nodes
    // through; held here until the engine manager hands one out itself.
    KeIrrPtr<CKeSceneManager> sceneExt;
    std::string shaderCacheFolder;
    std::string textureFolder;
    std::string curlNoiseCacheFile;
    std::vector<std::string> shaderFolders; // rebuilt when their shaders change
    bool deviceWasReset = false;

    std::array<KeIdTablePtr, KE_TABLE_COUNT> tables;
};

KeContext& keContext();

// The table of a kind, or null while the engine is not created.
KeIdTable* keIdTable(KeIdTableKind kind);

// Destroys one record of a table; the command layer that fills a table
// registers it, so the records (and the scene nodes they hold) are released
// before the device goes.
using KeRecordRelease = void (*)(int32_t id, void* record);
void keSetIdTableRecordRelease(KeIdTableKind kind, KeRecordRelease release);
KeRecordRelease keIdTableRecordRelease(KeIdTableKind kind);
