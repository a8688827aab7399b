#include "render/files/KeDataFiles.h"

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "core/KeLog.h"
#include "pack/KeFileSystem.h"
#include "platform/KeIsolated.h"
#include "render/files/CKeImageLoader.h"
#include "render/files/CKeMeshLoaderOBJ.h"
#include "render/files/KeMeshTransfer.h"
#include "render/files/KeReadFile.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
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

// Irrlicht's .x and .lwo loaders crash, abort, loop forever or read past
// their buffer on damaged files, and we cannot fix them here, so they only
// ever run in a child process, which hands the finished mesh back as plain
// buffers (KeMeshTransfer) that this process checks before it builds its own
// mesh from them. A valid mesh of a few megabytes loads in well under a
// second; 10 s and 1 GiB more address space leave room for the largest an
// artist exports while a hostile file is stopped soon enough for a viewer.
const SKeIsolatedLimits kMeshLoadLimits{std::chrono::seconds(10), uint64_t{1} << 30};
// Most a child may hand back: a mesh this large would not fit the limit.
constexpr long kMaxEncodedMesh = long{1} << 30;

// Run in the child: a fresh null device of its own, so nothing of the
// parent's window or GL context is touched. Textures the mesh names load
// there or not; their names travel with the mesh.
int loadInChild(const std::string& path, const std::vector<uint8_t>& bytes, std::FILE* out)
{
    SIrrlichtCreationParameters params;
    params.DriverType = video::EDT_NULL;
    params.LoggingLevel = ELL_NONE;
    const auto device = KeIrrPtr<IrrlichtDevice>::adopt(createDeviceEx(params));
    if (!device)
        return 1;
    const auto file = memoryFile(*device->getFileSystem(), path, bytes);
    scene::IAnimatedMesh* mesh = file ? device->getSceneManager()->getMesh(file.get()) : nullptr;
    if (!mesh || !mesh->getMesh(0) || mesh->getMesh(0)->getMeshBufferCount() == 0)
        return 1;
    const std::vector<uint8_t> encoded = keEncodeMesh(*mesh->getMesh(0));
    const bool written = std::fwrite(encoded.data(), 1, encoded.size(), out) == encoded.size() &&
                         std::fflush(out) == 0;
    return written ? 0 : 1;
}

std::optional<std::vector<uint8_t>> readBack(std::FILE* in)
{
    if (std::fseek(in, 0, SEEK_END) != 0)
        return std::nullopt;
    const long size = std::ftell(in);
    if (size <= 0 || size > kMaxEncodedMesh || std::fseek(in, 0, SEEK_SET) != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size())
        return std::nullopt;
    return bytes;
}

// The mesh Irrlicht's own loader makes of the bytes, made in a child; null
// after an error naming the file.
KeIrrPtr<scene::IAnimatedMesh> loadIsolated(IrrlichtDevice* device, const std::string& path,
                                            const std::vector<uint8_t>& bytes)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> channel(std::tmpfile(), std::fclose);
    if (!channel)
    {
        keLog(KE_LOG_ERROR, "Mesh '%s' refused: no room to load it apart", path.c_str());
        return {};
    }
    const EKeIsolatedResult result =
        keRunIsolated([&] { return loadInChild(path, bytes, channel.get()); }, kMeshLoadLimits);
    if (result == EKeIsolatedResult::Crashed)
    {
        keLog(KE_LOG_ERROR, "Mesh '%s' refused: its loader crashed on it", path.c_str());
        return {};
    }
    if (result == EKeIsolatedResult::TimedOut)
    {
        keLog(KE_LOG_ERROR, "Mesh '%s' refused: its loader did not finish in %lld s", path.c_str(),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::seconds>(kMeshLoadLimits.time).count()));
        return {};
    }
    const auto encoded = result == EKeIsolatedResult::Ok ? readBack(channel.get()) : std::nullopt;
    if (!encoded)
    {
        keLog(KE_LOG_ERROR, "Mesh '%s' refused: its loader could not read it", path.c_str());
        return {};
    }
    std::string error;
    KeIrrPtr<scene::IAnimatedMesh> mesh = keDecodeMesh(*encoded, device, error);
    if (!mesh)
        keLog(KE_LOG_ERROR, "Mesh '%s' refused: its loader handed back %s", path.c_str(),
              error.c_str());
    return mesh;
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
    const auto bytes = readData(path, "mesh");
    if (!bytes)
        return nullptr;
    KeIrrPtr<scene::IAnimatedMesh> mesh;
    if (*keFileExtension(path.c_str()) == "obj")
    {
        const auto file = openData(*device, path, *bytes, "mesh");
        if (!file)
            return nullptr;
        const auto obj = KeIrrPtr<CKeMeshLoaderOBJ>::adopt(new CKeMeshLoaderOBJ(device));
        mesh = KeIrrPtr<scene::IAnimatedMesh>::adopt(obj->createMesh(file.get()));
        if (!mesh)
        {
            keLog(KE_LOG_ERROR, "Mesh '%s' could not be loaded", path.c_str());
            return nullptr;
        }
    }
    else if (!(mesh = loadIsolated(device, path, *bytes)))
        return nullptr;
    scene->getMeshCache()->addMesh(path.c_str(), mesh.get());
    return mesh.get();
}

scene::IAnimatedMesh* keLoadMeshWithSources(IrrlichtDevice* device, const std::string& path,
                                            std::vector<std::vector<uint32_t>>& sources)
{
    sources.clear();
    const auto extension = keFileExtension(path.c_str());
    if (!device || !extension || *extension != "obj")
        return keLoadMesh(device, path);
    // The cached mesh has no sources: this one is read afresh, and the mesh
    // cache keeps the first one made.
    const auto bytes = readData(path, "mesh");
    const auto file = bytes ? openData(*device, path, *bytes, "mesh") : KeIrrPtr<io::IReadFile>{};
    if (!file)
        return nullptr;
    const auto obj = KeIrrPtr<CKeMeshLoaderOBJ>::adopt(new CKeMeshLoaderOBJ(device));
    auto mesh = KeIrrPtr<scene::IAnimatedMesh>::adopt(obj->createMesh(file.get(), &sources));
    if (!mesh)
    {
        keLog(KE_LOG_ERROR, "Mesh '%s' could not be loaded", path.c_str());
        return nullptr;
    }
    scene::IMeshCache* cache = device->getSceneManager()->getMeshCache();
    if (scene::IAnimatedMesh* known = cache->getMeshByName(path.c_str()))
        return known;
    cache->addMesh(path.c_str(), mesh.get());
    return mesh.get();
}
