#include "render/files/KeDataFiles.h"

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "core/KeLog.h"
#include "pack/KeFileSystem.h"
#include "render/files/CKeImageLoader.h"
#include "render/files/CKeMeshLoaderOBJ.h"
#include "render/files/KeReadFile.h"

#include <algorithm>
#include <climits>

using namespace irr;

namespace
{
constexpr const char* kMeshExtensions[] = {"x", "obj", "lwo"};

// The bytes as an Irrlicht file of that name; the file owns a copy.
KeIrrPtr<io::IReadFile> memoryFile(io::IFileSystem& files, const std::string& path,
                                   const std::vector<uint8_t>& bytes)
{
    if (bytes.size() > size_t{INT_MAX})
        return {};
    auto* copy = new c8[bytes.empty() ? 1 : bytes.size()];
    std::copy(bytes.begin(), bytes.end(), copy);
    return KeIrrPtr<io::IReadFile>::adopt(
        files.createMemoryReadFile(copy, s32(bytes.size()), path.c_str(), true));
}

KeIrrPtr<io::IReadFile> openData(IrrlichtDevice& device, const std::string& path, const char* what)
{
    const auto bytes = keFileReadAll(path);
    if (!bytes)
    {
        keLog(KE_LOG_ERROR, "cannot read the %s file '%s'", what, path.c_str());
        return {};
    }
    auto file = memoryFile(*device.getFileSystem(), path, *bytes);
    if (!file)
        keLog(KE_LOG_ERROR, "the %s file '%s' is too large", what, path.c_str());
    return file;
}

scene::IMeshLoader* irrlichtMeshLoaderFor(scene::ISceneManager& scene, const std::string& path)
{
    // Newest first, as Irrlicht asks them itself.
    for (u32 i = scene.getMeshLoaderCount(); i > 0; --i)
        if (scene::IMeshLoader* loader = scene.getMeshLoader(i - 1);
            loader && loader->isALoadableFileExtension(path.c_str()))
            return loader;
    return nullptr;
}
} // namespace

video::ITexture* keLoadTexture(IrrlichtDevice* device, const std::string& path)
{
    video::IVideoDriver* driver = device ? device->getVideoDriver() : nullptr;
    if (!driver || path.empty())
        return nullptr;
    if (video::ITexture* known = driver->findTexture(path.c_str()))
        return known;
    const auto file = openData(*device, path, "image");
    if (!file)
        return nullptr;
    // Scenes may load before a manager registered the engine's loader.
    KeIrrPtr<CKeImageLoader> own;
    CKeImageLoader* loader = keFindImageLoader(driver);
    if (!loader)
    {
        own = KeIrrPtr<CKeImageLoader>::adopt(new CKeImageLoader(driver));
        loader = own.get();
    }
    const auto image = KeIrrPtr<video::IImage>::adopt(loader->decode(file.get()));
    return image ? driver->addTexture(path.c_str(), image.get()) : nullptr;
}

bool keIsMeshFileName(const std::string& path)
{
    const auto extension = keFileExtension(path.c_str());
    if (!extension)
        return false;
    for (const char* accepted : kMeshExtensions)
        if (*extension == accepted)
            return true;
    return false;
}

scene::IAnimatedMesh* keLoadMesh(IrrlichtDevice* device, const std::string& path)
{
    scene::ISceneManager* scene = device ? device->getSceneManager() : nullptr;
    if (!scene || path.empty())
        return nullptr;
    if (scene::IAnimatedMesh* known = scene->getMeshCache()->getMeshByName(path.c_str()))
        return known;
    if (!keIsMeshFileName(path))
    {
        const auto extension = keFileExtension(path.c_str());
        keLog(KE_LOG_ERROR, "Mesh '%s' refused: the mesh format \"%s%s\" is not supported",
              path.c_str(), extension ? "." : "", extension ? extension->c_str() : "");
        return nullptr;
    }
    const auto file = openData(*device, path, "mesh");
    if (!file)
        return nullptr;
    KeIrrPtr<scene::IAnimatedMesh> mesh;
    if (*keFileExtension(path.c_str()) == "obj")
    {
        const auto obj = KeIrrPtr<CKeMeshLoaderOBJ>::adopt(new CKeMeshLoaderOBJ(device));
        mesh = KeIrrPtr<scene::IAnimatedMesh>::adopt(obj->createMesh(file.get()));
    }
    else if (scene::IMeshLoader* loader = irrlichtMeshLoaderFor(*scene, path))
        mesh = KeIrrPtr<scene::IAnimatedMesh>::adopt(loader->createMesh(file.get()));
    if (!mesh)
    {
        keLog(KE_LOG_ERROR, "Mesh '%s' could not be loaded", path.c_str());
        return nullptr;
    }
    scene->getMeshCache()->addMesh(path.c_str(), mesh.get());
    return mesh.get();
}
