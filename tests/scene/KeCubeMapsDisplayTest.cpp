// Cube maps in a running engine on OpenGL: six big coloured cubes stand
// around the origin like the walls of a room, a cube map rendered there is
// seen through a mirror ball; the cube-map commands and their messages;
// scenes that make, render and release their cube maps and probe sets.
#include "effects/CKeEffectManager.h"
#include "render/CKeCubeMap.h"
#include "render/CKeLightSceneNodeExt.h"
#include "render/CKeManager.h"
#include "render/CKeProbes.h"
#include "render/IKeSceneManager.h"
#include "render/IKeSceneNodeExt.h"
#include "render/KeRendering.h"
#include "scene/KeCubeMaps.h"
#include "scene/KeLights.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneContext.h"
#include "scene/KeSceneRegistry.h"
#include "tests/KeLogCapture.h"
#include "tests/overlay/KeOverlayTestSupport.h"
#include "tests/support/KeTestEngine.h"

#include <array>
#include <functional>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <tuple>

using namespace irr;

namespace
{
constexpr u32 kView = 64;
const std::string kHello = KEST_SOURCE_DIR "/examples/hello";

// +X, -X, +Y, -Y, +Z, -Z.
const std::array<core::vector3df, 6> kAxes = {
    {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
const std::array<video::SColor, 6> kWalls = {
    video::SColor(255, 255, 0, 0),   video::SColor(255, 0, 255, 0),
    video::SColor(255, 0, 0, 255),   video::SColor(255, 255, 255, 0),
    video::SColor(255, 0, 255, 255), video::SColor(255, 255, 0, 255)};

// A ball seen from far away along +Z fills the view: pixel (x, y) is the
// point (px, py) of the unit disc, its normal n = (px, py, -sqrt(1 - r^2)),
// and the view direction (0, 0, 1) reflects to d - 2 (d.n) n. The centre
// reflects straight back (-Z), r = 0.707 on an axis reflects sideways along
// that axis, and the rim reflects forward (+Z).
constexpr const char* kMirror = R"(// [KEST_BEGIN]
// title Mirror ball
// [KEST_END]
samplerCUBE Env : register(s0);
struct VsOut { float4 position : POSITION; float2 uv : TEXCOORD0; };
VsOut vs_main(float4 position : POSITION, float2 uv : TEXCOORD0)
{
    VsOut o;
    o.position = position;
    o.uv = uv;
    return o;
}
float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    float2 p = float2(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0);
    float r2 = dot(p, p);
    if (r2 >= 1.0)
        return float4(0.0, 0.0, 0.0, 1.0);
    float3 n = float3(p, -sqrt(1.0 - r2));
    float3 d = float3(0.0, 0.0, 1.0);
    return texCUBElod(Env, float4(d - 2.0 * dot(d, n) * n, 0.0));
}
)";

// Where on the 64 x 64 ball each wall shows (see kMirror).
struct SMirrorProbe
{
    u32 x, y;
    int wall;
};
constexpr SMirrorProbe kMirrorProbes[] = {
    {54, 31, 0}, {9, 31, 1}, {32, 9, 2}, {32, 54, 3}, {62, 31, 4}, {32, 32, 5}};

int nearestWall(video::SColor c)
{
    int best = -1;
    int bestDistance = 1 << 30;
    for (int wall = 0; wall < 6; ++wall)
    {
        const int dr = int(c.getRed()) - int(kWalls[size_t(wall)].getRed());
        const int dg = int(c.getGreen()) - int(kWalls[size_t(wall)].getGreen());
        const int db = int(c.getBlue()) - int(kWalls[size_t(wall)].getBlue());
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance)
        {
            best = wall;
            bestDistance = distance;
        }
    }
    return best;
}

class CubeMapsDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.start(video::EDT_OPENGL, kView, kView));
        device = engine.device();
        manager = engine.running()->manager.get();
        ext = manager->getVideoDriverExt();
        keAppRenderSettings()->background = video::SColor(255, 0, 0, 0);
    }

    void TearDown() override { keDeleteAllScenes(); }

    // Walls of 8 units centred 6 units out: seen from the origin every
    // direction meets the wall of its largest component. A white unit cube
    // at (1.8, 1.2, 0.9) stands before the +X wall, up and towards +Z, so
    // that a face turned over or mirrored shows it in the wrong place.
    void buildRoom()
    {
        scene::ISceneManager* smgr = device->getSceneManager();
        smgr->addCubeSceneNode(1, nullptr, -1, {1.8f, 1.2f, 0.9f})
            ->setMaterialFlag(video::EMF_LIGHTING, false);
        for (size_t i = 0; i < kAxes.size(); ++i)
        {
            scene::IMeshSceneNode* wall = smgr->addCubeSceneNode(8, nullptr, -1, kAxes[i] * 6);
            wall->setMaterialFlag(video::EMF_LIGHTING, false);
            smgr->getMeshManipulator()->setVertexColors(wall->getMesh(), kWalls[i]);
        }
    }

    // The mirror ball drawn into a target of the view's size, read back.
    std::vector<video::SColor> mirror(video::ITexture* environment)
    {
        const std::string file = scratch.file("Mirror.fx");
        std::ofstream(file) << kMirror;
        const KeIrrPtr<CKeEffect> effect =
            manager->getEffectManager()->createEffect(file.c_str(), nullptr);
        EXPECT_TRUE(effect) << log.text();
        video::ITexture* target =
            device->getVideoDriver()->addRenderTargetTexture({kView, kView}, "MirrorView");
        std::vector<video::SColor> pixels;
        core::dimension2du size;
        if (!effect || !target || !keBeginRendering())
            return pixels;
        CKeRenderServices* services = manager->getRenderServices();
        services->setRenderTargets(&target, 1, true, true, video::SColor(255, 0, 0, 0));
        EXPECT_TRUE(services->drawEffectQuad(effect.get(), 0, 0, environment));
        EXPECT_TRUE(ext->readPixels(pixels, size));
        services->setRenderTargets(nullptr, 0, false, false, video::SColor(0));
        keEndRendering();
        device->getVideoDriver()->removeTexture(target);
        EXPECT_EQ(size, core::dimension2du(kView, kView));
        return pixels;
    }

    int loadCube(int id)
    {
        return keLoadObject((kHello + "/cube.obj").c_str(), id);
    }

    KeLogCapture log;
    KeScratchFolder scratch;
    KeTestEngine engine;
    IrrlichtDevice* device = nullptr;
    CKeManager* manager = nullptr;
    IKeVideoDriverExt* ext = nullptr;
};

// Both kinds of cube map reflect the room the right way round: the plain
// render target and the pre-filtered half-float map (level 0).
TEST_F(CubeMapsDisplayTest, AMirrorBallShowsEachWallInItsDirection)
{
    buildRoom();
    for (const int renderType : {0, 1})
    {
        SCOPED_TRACE(renderType == 1 ? "filtered" : "plain");
        const int id = 10 + renderType;
        ASSERT_EQ(keMakeCubeMap(id, 32, renderType, 0), 0) << log.text();
        EXPECT_EQ(keCubeMapRendered(id), 0);
        ASSERT_EQ(keRenderCubeMap(id, 0, 0, 0, 0), 0) << log.text();
        EXPECT_EQ(keCubeMapRendered(id), 1);
        EXPECT_EQ(keCubeMapObject(id)->getPosition(), core::vector3df(0, 0, 0));
        const std::vector<video::SColor> ball = mirror(keCubeMapTexture(id));
        ASSERT_EQ(ball.size(), size_t{kView * kView});
        for (const SMirrorProbe& probe : kMirrorProbes)
        {
            const video::SColor seen = ball[probe.y * kView + probe.x];
            EXPECT_EQ(nearestWall(seen), probe.wall)
                << "at " << probe.x << "," << probe.y << " 0x" << std::hex << seen.color;
            if (renderType == 0)
            {
                EXPECT_EQ(seen.color, kWalls[size_t(probe.wall)].color)
                    << "at " << probe.x << "," << probe.y;
            }
        }
        EXPECT_EQ(ball[0].color & 0xFFFFFFu, 0u) << "outside the ball";

        // (54, 17) reflects towards (0.77, 0.50, 0.40): the marker. Its
        // mirror images (54, 46) (y turned over) and (46, 22) (z turned
        // over) reflect past it onto the +X wall.
        const auto brightness = [&](u32 x, u32 y)
        {
            const video::SColor c = ball[y * kView + x];
            return c.getRed() + c.getGreen() + c.getBlue();
        };
        if (renderType == 0)
        {
            EXPECT_EQ(ball[17 * kView + 54].color, 0xFFFFFFFFu);
            EXPECT_EQ(ball[46 * kView + 54].color, kWalls[0].color);
            EXPECT_EQ(ball[22 * kView + 46].color, kWalls[0].color);
        }
        else
        {
            EXPECT_GT(brightness(54, 17), brightness(54, 46) + 200);
            EXPECT_GT(brightness(54, 17), brightness(46, 22) + 200);
        }
    }
}

// A cube map rendered elsewhere sees the room from there: from (0, 0, -1.5)
// the axes still meet their own walls, but the rim's direction
// (0.577, 0, 0.816) now meets the +X wall at z = 1.33 before reaching the
// +Z wall at z = 2. The objects' binds read where it was rendered from.
TEST_F(CubeMapsDisplayTest, ObjectsReflectTheCubeMapsTheyAreGivenUntilItIsDeleted)
{
    buildRoom();
    ASSERT_EQ(loadCube(1), 0) << log.text();
    ASSERT_EQ(keMakeCubeMap(2, 16, 0, 0), 0);
    ASSERT_EQ(keMakeCubeMap(3, 16, 0, 0), 0);
    keHideObject(1);
    ASSERT_EQ(keRenderCubeMap(2, 0, 0, -1.5f, 1), 0);
    keSetObjectCubeMap(1, 2);
    keSetObjectCubeMap2(1, 3);
    IKeSceneNodeExt* objectExt = keFindNodeExt(keGetObjectNode(1));
    ASSERT_NE(objectExt, nullptr);
    EXPECT_EQ(objectExt->getCubeMap(), keCubeMapTexture(2));
    EXPECT_EQ(objectExt->getCubeMap2(), keCubeMapTexture(3));
    EXPECT_EQ(CKeCubeMap::positionOfTexture(objectExt->getCubeMap()),
              core::vector3df(0, 0, -1.5f));
    const std::vector<video::SColor> ball = mirror(objectExt->getCubeMap());
    ASSERT_EQ(ball.size(), size_t{kView * kView});
    for (SMirrorProbe probe : kMirrorProbes)
    {
        if (probe.wall == 4)
            probe.wall = 0;
        EXPECT_EQ(ball[probe.y * kView + probe.x].color, kWalls[size_t(probe.wall)].color)
            << "at " << probe.x << "," << probe.y;
    }

    keSetObjectCubeMap2(1, -1);
    EXPECT_EQ(objectExt->getCubeMap2(), nullptr);
    keSetObjectCubeMap2(1, 3);
    keDeleteCubeMap(2);
    EXPECT_EQ(objectExt->getCubeMap(), nullptr) << "taken off the object";
    EXPECT_EQ(objectExt->getCubeMap2(), keCubeMapTexture(3)) << "the other one stays";
    keDeleteCubeMap(3);
    EXPECT_EQ(objectExt->getCubeMap2(), nullptr);
    EXPECT_FALSE(CKeCubeMap::positionOfTexture(nullptr).has_value());
}

// Someone still holding a deleted cube map's texture keeps it alive (with a
// warning), and the ID takes a new cube map with textures of its own.
TEST_F(CubeMapsDisplayTest, AHeldTextureNeitherDiesNorBlocksTheNextCubeMap)
{
    ASSERT_EQ(keMakeCubeMap(4, 16, 0, 1), 0);
    const KeIrrPtr<video::ITexture> held = KeIrrPtr<video::ITexture>::share(keCubeMapTexture(4));
    ASSERT_TRUE(held);
    keDeleteCubeMap(4);
    EXPECT_TRUE(log.contains("Cannot remove texture of cubemap latlong still references 2 on it!"))
        << log.text();
    EXPECT_FALSE(log.contains("Cannot remove texture of cubemap still"))
        << "the cube nobody held is gone";
    ASSERT_EQ(keMakeCubeMap(4, 16, 0, 1), 0) << log.text();
    EXPECT_NE(keCubeMapTexture(4), held.get());
    EXPECT_EQ(held->getSize(), core::dimension2du(2, 1)) << "16 gives H = 11 -> 0 -> 1";
}

TEST_F(CubeMapsDisplayTest, CommandsReportWhatTheyCannotDo)
{
    ASSERT_EQ(keMakeCubeMap(5, 256, 0, 1), 0);
    EXPECT_EQ(keCubeMapTexture(5)->getSize(), core::dimension2du(320, 160));
    const struct
    {
        std::function<int()> call;
        int result;
        const char* message;
    } cases[] = {
        {[] { return keMakeCubeMap(5, 16, 0, 0); }, -1, "invalid CubeMap ID 5 : "},
        {[] { return keMakeCubeMap(1000, 16, 0, 0); }, -1, "invalid CubeMap ID 1000 : "},
        {[] { return keMakeCubeMap(6, 0, 0, 0); }, -1, "Failed to create cube map"},
        {[] { return keCubeMapExist(6); }, 0, nullptr},
        {[] { return keCubeMapRendered(7); }, 0, "CubeMap ID 7 does not exist. "},
        {[] { return keRenderCubeMap(7, 0, 0, 0, 1); }, -1, "CubeMap ID 7 does not exist. "},
        {[] { return keCubeMapObject(7) ? 1 : 0; }, 0, "CubeMap ID 7 does not exist. "},
        {[]
         {
             keDeleteCubeMap(7);
             return 0;
         },
         0, "CubeMap ID 7 does not exist. "},
        {[]
         {
             keSetObjectCubeMap(1, 7);
             return 0;
         },
         0, "CubeMap ID 7 does not exist. "},
    };
    ASSERT_EQ(loadCube(1), 0);
    for (const auto& c : cases)
    {
        log.lines.clear();
        EXPECT_EQ(c.call(), c.result) << (c.message ? c.message : "");
        if (c.message)
        {
            EXPECT_TRUE(log.contains(c.message)) << log.text();
        }
    }
    // A filtered map needs a scene of its own.
    ASSERT_EQ(keMakeCubeMap(8, 16, 1, 0), 0);
    log.lines.clear();
    EXPECT_FALSE(keCubeMapObject(8)->render(keRenderSceneIntoTarget, {0, 0, 0}, false));
    EXPECT_TRUE(log.contains("CKeCubeMap::render can only render filtered cubemap when "
                             "renderStandalone=true"));
    EXPECT_FALSE(keCubeMapObject(8)->isRendered());
}

constexpr const char* kScene = R"({ Scene
  { SceneInfo
    frameStart I4 0
    frameEnd I4 10
    frameStep I4 1
    framesPerSecond FP 30.0
  }
  { Objects
    { Object
      name STR "Ball"
      kfilename STR "cube.obj"
      position FP 0 0 0
      rotation FP 0 0 0
      scale FP 1 1 1
      hide FP 0
      { UseCubeMaps
        { Use
          renderCubeMap STR "Room"
          influence FP 1
        }
      }
    }
  }
  { CubeMaps
    { CubeMap
      name STR "Room"
      renderType I4 0
      textureSize I4 16
      renderTime FP 0
      position FP 0 1 0
      cameraOffset FP 0 0.5 0
      useLatLong I4 0
    }
  }
  { Probes
    { Probe
      name STR "A"
      position FP 1 2 3
      radius FP 4
    }
    { Probe
      name STR "B"
      position FP -1 0 0
      radius FP 2
    }
  }
  { ProbesSettings
    renderTime FP 0
    textureName STR "SceneProbes"
    textureSize I4 8
  }
}
)";

TEST_F(CubeMapsDisplayTest, AScenesCubeMapsAndProbesLiveAndDieWithIt)
{
    std::filesystem::copy_file(kHello + "/cube.obj", scratch.file("cube.obj"));
    std::filesystem::copy_file(kHello + "/cube.mtl", scratch.file("cube.mtl"));
    std::ofstream(scratch.file("room.lws.ini")) << kScene;
    io::IFileSystem* files = device->getFileSystem();
    const io::path previous = files->getWorkingDirectory();
    files->changeWorkingDirectoryTo(scratch.folder().c_str());
    SKeSceneLoadIds ids;
    ids.objectBase = 20;
    ids.cubeMapBase = 30;
    ids.probesId = 7;
    const int loaded = keLoadScene(2, "room.lws.ini", "room", ids);
    files->changeWorkingDirectoryTo(previous);
    ASSERT_EQ(loaded, 0) << log.text();
    EXPECT_FALSE(log.contains("cannot be created")) << log.text();
    EXPECT_FALSE(log.contains("Failed to create probes")) << log.text();
    EXPECT_EQ(keSceneTotalCubeMaps(2), 1);
    ASSERT_EQ(keCubeMapExist(30), 1);
    IKeSceneNodeExt* ballExt = keFindNodeExt(keGetObjectNode(20));
    ASSERT_NE(ballExt, nullptr);
    EXPECT_EQ(ballExt->getCubeMap(), keCubeMapTexture(30)) << "given at load";

    CKeProbes* probes = keProbesObject(7);
    ASSERT_NE(probes, nullptr);
    EXPECT_EQ(probes->getProbeCount(), 2u);
    EXPECT_EQ(probes->getProbePosition(0), core::vector3df(1, 2, 3));
    EXPECT_EQ(probes->getProbeRadius(1), 2.0f);
    EXPECT_EQ(probes->getRenderTexture()->getSize(), core::dimension2du(48, 16));

    kePrepareSceneRender(2);
    EXPECT_EQ(keCubeMapRendered(30), 1) << log.text();
    EXPECT_EQ(keCubeMapObject(30)->getPosition(), core::vector3df(0, 1.5f, 0))
        << "position plus camera offset";
    EXPECT_TRUE(probes->isRendered()) << log.text();

    IKeSceneManager* sceneExt = keSceneContext().sceneExt;
    keShowScene(2);
    EXPECT_EQ(sceneExt->getActiveProbes(), probes);
    keHideScene(2);
    EXPECT_EQ(sceneExt->getActiveProbes(), nullptr);

    keDeleteScene(2);
    EXPECT_EQ(keCubeMapExist(30), 0);
    EXPECT_EQ(ext->findTexture("SceneProbes.render"), nullptr) << "the probe textures went too";
    EXPECT_FALSE(log.contains("Cannot remove texture")) << log.text();
}

// A reload that moves a probe keeps the set and moves the probe; one that
// adds a probe makes the set again at the new count. Either renders it.
TEST_F(CubeMapsDisplayTest, AReloadMovesOrRemakesTheProbeSet)
{
    std::filesystem::copy_file(kHello + "/cube.obj", scratch.file("cube.obj"));
    std::filesystem::copy_file(kHello + "/cube.mtl", scratch.file("cube.mtl"));
    const std::string original = kScene;
    const std::string probeB = "      position FP -1 0 0\n      radius FP 2\n";
    ASSERT_NE(original.find(probeB), std::string::npos);
    std::string moved = original;
    moved.replace(moved.find(probeB), probeB.size(),
                  "      position FP -1 5 0\n      radius FP 2\n");
    std::string added = moved;
    added.insert(added.find("  }\n  { ProbesSettings"),
                 "    { Probe\n      name STR \"C\"\n"
                 "      position FP 0 0 4\n      radius FP 1\n    }\n");
    io::IFileSystem* files = device->getFileSystem();
    const io::path previous = files->getWorkingDirectory();
    files->changeWorkingDirectoryTo(scratch.folder().c_str());
    std::ofstream(scratch.file("room.lws.ini")) << original;
    SKeSceneLoadIds ids;
    ids.objectBase = 20;
    ids.cubeMapBase = 30;
    ids.probesId = 7;
    ASSERT_EQ(keLoadScene(2, "room.lws.ini", "room", ids), 0) << log.text();
    CKeProbes* first = keProbesObject(7);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->isRendered());

    std::ofstream(scratch.file("room.lws.ini")) << moved;
    ASSERT_EQ(keReloadScene("room.lws.ini", 2, 1), 0) << log.text();
    EXPECT_EQ(keProbesObject(7), first) << "the same set";
    EXPECT_EQ(first->getProbePosition(1), core::vector3df(-1, 5, 0));
    EXPECT_TRUE(first->isRendered()) << log.text();

    std::ofstream(scratch.file("room.lws.ini")) << added;
    ASSERT_EQ(keReloadScene("room.lws.ini", 2, 1), 0) << log.text();
    files->changeWorkingDirectoryTo(previous);
    CKeProbes* remade = keProbesObject(7);
    ASSERT_NE(remade, nullptr) << log.text();
    EXPECT_EQ(remade->getProbeCount(), 3u);
    EXPECT_EQ(remade->getProbePosition(2), core::vector3df(0, 0, 4));
    EXPECT_EQ(remade->getRenderTexture()->getSize(), core::dimension2du(48, 24));
    EXPECT_TRUE(remade->isRendered()) << log.text();
    EXPECT_FALSE(log.contains("Cannot recreate probes")) << log.text();
}

// A scene of one small block in the room of buildRoom, and a cube map at
// the origin; the block stands at blockX on the X axis.
std::string blockScene(float blockX, int frameEnd, int textureSize)
{
    return std::string(R"({ Scene
  { SceneInfo
    frameStart I4 0
    frameEnd I4 )") +
           std::to_string(frameEnd) + R"(
    frameStep I4 1
    framesPerSecond FP 30.0
  }
  { Objects
    { Object
      name STR "Block"
      kfilename STR "cube.obj"
      position FP )" +
           std::to_string(blockX) + R"( 0 0
      rotation FP 0 0 0
      scale FP 0.25 0.25 0.25
    }
  }
  { CubeMaps
    { CubeMap
      name STR "Room"
      renderType I4 0
      textureSize I4 )" +
           std::to_string(textureSize) + R"(
      renderTime FP 0
      position FP 0 0 0
      cameraOffset FP 0 0 0
    }
  }
}
)";
}

// A live reload renders the cube map again when its own keys changed (a
// new size makes it again), or, unless bit 0 of the flags says not to bake,
// when the scene is animated or anything else in it changed. The block,
// moved from +X to -X, shows which render the cube holds: the centre of
// the +X face is the red wall only once the cube saw the block moved.
TEST_F(CubeMapsDisplayTest, AReloadRendersTheCubeMapsAgainWhenTheSceneChanged)
{
    std::filesystem::copy_file(kHello + "/cube.obj", scratch.file("cube.obj"));
    std::filesystem::copy_file(kHello + "/cube.mtl", scratch.file("cube.mtl"));
    buildRoom();
    io::IFileSystem* files = device->getFileSystem();
    const io::path previous = files->getWorkingDirectory();
    files->changeWorkingDirectoryTo(scratch.folder().c_str());
    const auto centreOfFace = [](int face)
    {
        video::ITexture* cube = keCubeMapTexture(30);
        IKeVideoDriverExt* driverExt = keSceneContext().manager->getVideoDriverExt();
        SKeLockedRect rect;
        SKeTextureLock* lock =
            cube ? driverExt->lockTextureCube(cube, EKeLockMode::ReadOnly, 0, face, rect) : nullptr;
        if (!lock)
            return 0u;
        const u32 texel =
            static_cast<const u32*>(rect.bits)[rect.height / 2 * (rect.pitch / 4) + rect.width / 2];
        driverExt->unlockTexture(lock);
        return texel;
    };
    const struct
    {
        const char* what;
        int frameEnd;
        int newSize;
        int flags;
        bool rendered;
    } cases[] = {
        {"animated scene", 10, 16, 0, true},
        {"animated scene, no bake asked", 10, 16, 1, false},
        {"still scene whose object moved", 1, 16, 0, true},
        {"cube map of a new size, no bake asked", 1, 32, 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::ofstream(scratch.file("block.lws.ini")) << blockScene(1.5f, c.frameEnd, 16);
        SKeSceneLoadIds ids;
        ids.objectBase = 20;
        ids.cubeMapBase = 30;
        ASSERT_EQ(keLoadScene(3, "block.lws.ini", "block", ids), 0) << log.text();
        kePrepareSceneRender(3);
        EXPECT_NE(centreOfFace(0), kWalls[0].color) << "the block is before the +X wall";
        EXPECT_EQ(centreOfFace(1), kWalls[1].color);

        std::ofstream(scratch.file("block.lws.ini")) << blockScene(-1.5f, c.frameEnd, c.newSize);
        ASSERT_EQ(keReloadScene("block.lws.ini", 3, c.flags), 0) << log.text();
        EXPECT_EQ(keCubeMapTexture(30)->getSize().Width, u32(c.newSize));
        EXPECT_EQ(centreOfFace(0) == kWalls[0].color, c.rendered);
        EXPECT_EQ(centreOfFace(1) == kWalls[1].color, !c.rendered);
        keDeleteScene(3);
    }
    files->changeWorkingDirectoryTo(previous);
}

// Records, each time it is drawn, how the lights' volumetric settings stand.
class CKeVolumetricSpy final : public scene::ISceneNode
{
public:
    CKeVolumetricSpy(scene::ISceneManager* smgr, std::vector<int> lights)
        : ISceneNode(smgr->getRootSceneNode(), smgr), lights_(std::move(lights))
    {
        setAutomaticCulling(scene::EAC_OFF);
    }

    void OnRegisterSceneNode() override
    {
        if (IsVisible)
            SceneManager->registerNodeForRendering(this, scene::ESNRP_SOLID);
        ISceneNode::OnRegisterSceneNode();
    }

    void render() override { seen.insert(state()); }
    const core::aabbox3df& getBoundingBox() const override { return box_; }

    // Per light: volumetric on, clamp on, clamp value.
    std::vector<std::tuple<bool, bool, float>> state() const
    {
        std::vector<std::tuple<bool, bool, float>> out;
        for (int id : lights_)
        {
            const SKeLightSettings& settings = keGetLightExt(id)->settings();
            out.emplace_back(settings.volumetric, settings.intensityClampOverride,
                             settings.intensityClamp);
        }
        return out;
    }

    std::set<std::vector<std::tuple<bool, bool, float>>> seen;

private:
    std::vector<int> lights_;
    core::aabbox3df box_{-1, -1, -1, 1, 1, 1};
};

constexpr const char* kVolumetricScene = R"({ Scene
  { SceneInfo
    frameStart I4 0
    frameEnd I4 1
    frameStep I4 1
    framesPerSecond FP 30.0
  }
  { Lights
    { Light
      name STR "Point"
      type I4 1
      position FP 0 3 0
      flags I4 32
    }
    { Light
      name STR "Spot"
      type I4 2
      position FP 0 3 0
      flags I4 32
    }
    { Light
      name STR "Plain"
      type I4 1
      position FP 0 3 0
      flags I4 0
    }
  }
  { CubeMaps
    { CubeMap
      name STR "Room"
      renderType I4 0
      textureSize I4 8
      renderTime FP 0
      position FP 0 0 0
      showVolumetric I4 1
      clampVolumetric I4 1
      clampVolumetricMax FP 0.5
    }
  }
  { Probes
    { Probe
      name STR "A"
      position FP 0 0 0
      radius FP 1
    }
  }
  { ProbesSettings
    renderTime FP 0
    textureName STR "VolumetricProbes"
    textureSize I4 8
  }
}
)";

// While the cube map renders, only the volumetric point light keeps its
// glow, clamped to 0.5 like the spot's; the probes, whose settings name no
// volumetric keys, render without any (and the cube map's clamp is undone
// by then). Afterwards both glow again, unclamped, and the light that never
// had a glow still has none.
TEST_F(CubeMapsDisplayTest, CubeMapAndProbeRendersSwitchTheVolumetricLights)
{
    std::ofstream(scratch.file("glow.lws.ini")) << kVolumetricScene;
    io::IFileSystem* files = device->getFileSystem();
    const io::path previous = files->getWorkingDirectory();
    files->changeWorkingDirectoryTo(scratch.folder().c_str());
    SKeSceneLoadIds ids;
    ids.lightBase = 40;
    ids.cubeMapBase = 30;
    ids.probesId = 8;
    const int loaded = keLoadScene(4, "glow.lws.ini", "glow", ids);
    files->changeWorkingDirectoryTo(previous);
    ASSERT_EQ(loaded, 0) << log.text();
    scene::ISceneManager* smgr = device->getSceneManager();
    auto* spy = new CKeVolumetricSpy(smgr, {40, 41, 42});
    const auto before = spy->state();
    using S = std::vector<std::tuple<bool, bool, float>>;
    EXPECT_EQ(before, (S{{true, false, 1.0f}, {true, false, 1.0f}, {false, false, 1.0f}}));

    kePrepareSceneRender(4);
    EXPECT_EQ(keCubeMapRendered(30), 1) << log.text();
    EXPECT_TRUE(keProbesObject(8)->isRendered()) << log.text();
    const S cubeMap{{true, true, 0.5f}, {false, true, 0.5f}, {false, false, 1.0f}};
    const S probes{{false, false, 1000000.0f}, {false, false, 1000000.0f}, {false, false, 1.0f}};
    EXPECT_EQ(spy->seen, (std::set<S>{cubeMap, probes}));
    EXPECT_EQ(spy->state(),
              (S{{true, false, 1000000.0f}, {true, false, 1000000.0f}, {false, false, 1.0f}}));
    spy->remove();
    spy->drop();
    keDeleteScene(4);
}

} // namespace
