#include "render/files/KeDataFiles.h"

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "core/KeLog.h"
#include "pack/KeFileSystem.h"
#include "platform/KeIsolated.h"
#include "render/files/CKeImageLoader.h"
#include "render/files/CKeMeshLoaderOBJ.h"
#include "render/files/KeReadFile.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>
#include <vector>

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

std::optional<std::vector<uint8_t>> readData(const std::string& path, const char* what)
{
    auto bytes = keFileReadAll(path);
    if (!bytes)
        keLog(KE_LOG_ERROR, "cannot read the %s file '%s'", what, path.c_str());
    return bytes;
}

KeIrrPtr<io::IReadFile> openData(IrrlichtDevice& device, const std::string& path,
                                 const std::vector<uint8_t>& bytes, const char* what)
{
    auto file = memoryFile(*device.getFileSystem(), path, bytes);
    if (!file)
        keLog(KE_LOG_ERROR, "the %s file '%s' is too large", what, path.c_str());
    return file;
}

KeIrrPtr<io::IReadFile> openData(IrrlichtDevice& device, const std::string& path, const char* what)
{
    const auto bytes = readData(path, what);
    return bytes ? openData(device, path, *bytes, what) : KeIrrPtr<io::IReadFile>{};
}

// Irrlicht's .x and .lwo loaders crash, abort or loop forever on damaged
// files, and we cannot fix them here, so each file is first read by them in
// a child process. A valid mesh of a few megabytes loads in well under a
// second; 10 s and 1 GiB more address space leave room for the largest an
// artist exports while a hostile file is stopped soon enough for a viewer.
// A probe that passes proves no more than that this run of the loader ended
// well: a read past the end of a cut text .x may land on harmless heap bytes
// in the child and on a fatal address here.
const SKeIsolatedLimits kMeshProbeLimits{std::chrono::seconds(10), uint64_t{1} << 30};

// Run in the child: a fresh null device of its own, so nothing of the
// parent's window or GL context is touched; textures the mesh names may or
// may not load there, the mesh itself is what counts.
int probeMesh(const std::string& path, const std::vector<uint8_t>& bytes)
{
    SIrrlichtCreationParameters params;
    params.DriverType = video::EDT_NULL;
    params.LoggingLevel = ELL_NONE;
    const auto device = KeIrrPtr<IrrlichtDevice>::adopt(createDeviceEx(params));
    if (!device)
        return 1;
    const auto file = memoryFile(*device->getFileSystem(), path, bytes);
    scene::IAnimatedMesh* mesh = file ? device->getSceneManager()->getMesh(file.get()) : nullptr;
    const bool hasBuffers = mesh && mesh->getMesh(0) && mesh->getMesh(0)->getMeshBufferCount() > 0;
    return hasBuffers ? 0 : 1;
}

// Whether Irrlicht's own loader read the bytes in a child; logs why not.
bool survivesIrrlichtLoader(const std::string& path, const std::vector<uint8_t>& bytes)
{
    switch (keRunIsolated([&] { return probeMesh(path, bytes); }, kMeshProbeLimits))
    {
    case EKeIsolatedResult::Ok:
        return true;
    case EKeIsolatedResult::Crashed:
        keLog(KE_LOG_ERROR, "Mesh '%s' refused: its loader crashed on it", path.c_str());
        return false;
    case EKeIsolatedResult::TimedOut:
        keLog(KE_LOG_ERROR, "Mesh '%s' refused: its loader did not finish in %lld s", path.c_str(),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::seconds>(kMeshProbeLimits.time).count()));
        return false;
    case EKeIsolatedResult::Failed:
        break;
    }
    keLog(KE_LOG_ERROR, "Mesh '%s' refused: its loader could not read it", path.c_str());
    return false;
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
    // The bytes are read once: the child probes the very bytes loaded here.
    const auto bytes = readData(path, "mesh");
    if (!bytes)
        return nullptr;
    const bool ownReader = *keFileExtension(path.c_str()) == "obj";
    if (!ownReader && !survivesIrrlichtLoader(path, *bytes))
        return nullptr;
    const auto file = openData(*device, path, *bytes, "mesh");
    if (!file)
        return nullptr;
    KeIrrPtr<scene::IAnimatedMesh> mesh;
    if (ownReader)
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
