// A scene whose objects carry LightWave surfaces, loaded by a running engine
// on OpenGL: the objects with surfaces get the forward material effect with
// their textures, the one without keeps its mesh material, and the setup's
// "shaders 0" keeps Irrlicht's materials for all of them.
#include "app/KeEngine.h"
#include "effects/CKeEffect.h"
#include "render/IKeSceneNodeExt.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneRegistry.h"

#include <gtest/gtest.h>
#include <string>

using namespace irr;

namespace
{

const std::string kFolder = KEST_SOURCE_DIR "/examples/hello";

// Object IDs in the order of the scene's list.
enum
{
    kCube = 0,
    kTile = 3,
    kGlass = 4,
    kPlate = 5,
};

class SceneSurfaces : public ::testing::TestWithParam<int>
{
};

TEST_P(SceneSurfaces, ObjectsDrawWithTheirSurfacesUnlessTheSetupSaysNo)
{
    const int shaders = GetParam();
    SKeSettings request;
    request.width = 64;
    request.height = 64;
    request.vsync = 0;
    request.antialias = 0;
    request.lightPrePass = 0;
    request.shaders = shaders;
    request.driver = EKeDriver::OpenGL;
    KeEngine engine;
    ASSERT_TRUE(engine.start(request)) << "no OpenGL device (is a display available?)";
    io::IFileSystem* files = engine.running()->device->getFileSystem();
    const io::path previous = files->getWorkingDirectory();
    files->changeWorkingDirectoryTo(kFolder.c_str());
    ASSERT_EQ(keLoadScene(0, "surfaces.lws.ini", "surfaces", {}), 0);
    files->changeWorkingDirectoryTo(previous);
    ASSERT_EQ(keSceneTotalObjects(0), 6);

    const bool effects = shaders != 0;
    EXPECT_EQ(keFindNodeExt(keGetObjectNode(kCube))->getEffect(0), nullptr)
        << "no surface entry: the mesh's own material";
    for (const int id : {kTile, kGlass, kPlate})
        EXPECT_EQ(keFindNodeExt(keGetObjectNode(id))->getEffect(0) != nullptr, effects) << id;

    const video::SMaterial& tile = keGetObjectNode(kTile)->getMaterial(0);
    if (effects)
    {
        ASSERT_NE(tile.TextureLayer[0].Texture, nullptr);
        EXPECT_NE(std::string(tile.TextureLayer[0].Texture->getName().getPath().c_str())
                      .find("checker.png"),
                  std::string::npos);
        const video::SMaterial& glass = keGetObjectNode(kGlass)->getMaterial(0);
        video::IMaterialRenderer* renderer =
            engine.running()->device->getVideoDriver()->getMaterialRenderer(
                u32(glass.MaterialType));
        ASSERT_NE(renderer, nullptr);
        EXPECT_TRUE(renderer->isTransparent()) << "the glass blends";
    }
    // The normal map's plate gets tangents either way.
    bool tangents = false;
    bool secondSet = false;
    keFindNodeExt(keGetObjectNode(kPlate))->getBufferInfo(0, tangents, secondSet);
    EXPECT_TRUE(tangents);
    keDeleteScene(0);
}

INSTANTIATE_TEST_SUITE_P(Shaders, SceneSurfaces, ::testing::Values(-1, 0));

} // namespace
