// Arbitrary bytes as a mesh file of a format Irrlicht's own loaders read,
// through keLoadMesh as a scene's "kfilename" takes them: whatever the loader
// does to the child it runs in, this process gets a mesh or an error and lives
// on. KE_FUZZ_FILE_NAME picks the format by its extension. Each input costs
// a fork, so runs are a few hundred inputs a second at best.
#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "core/KeLog.h"
#include "fuzz/render/KeFuzzNullDevice.h"
#include "render/files/KeDataFiles.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace
{
struct FuzzScene
{
    FuzzScene()
    {
        device = keFuzzNullDevice();
        // keLoadMesh reads files by name; one file per fuzzing process.
        path = (std::filesystem::temp_directory_path() /
                ("kest-fuzz-" + std::to_string(std::random_device{}()) + "-" + KE_FUZZ_FILE_NAME))
                   .string();
    }
    ~FuzzScene() { std::remove(path.c_str()); }
    KeIrrPtr<irr::IrrlichtDevice> device;
    std::string path;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScene fuzz;
    std::FILE* file = std::fopen(fuzz.path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    if (irr::scene::IAnimatedMesh* mesh = keLoadMesh(fuzz.device.get(), fuzz.path))
        fuzz.device->getSceneManager()->getMeshCache()->removeMesh(mesh);
    return 0;
}
