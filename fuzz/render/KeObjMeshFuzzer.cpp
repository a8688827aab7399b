// Arbitrary bytes as an OBJ file, through the engine's OBJ reader to a mesh
// of the null driver's scene manager: never reads outside the input, and
// every index of a mesh it returns names one of its buffer's vertices.
#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "core/KeLog.h"
#include "fuzz/render/KeFuzzNullDevice.h"
#include "render/files/CKeMeshLoaderOBJ.h"

#include <cstdlib>

namespace
{
struct FuzzScene
{
    FuzzScene()
    {
        device = keFuzzNullDevice();
        loader = KeIrrPtr<CKeMeshLoaderOBJ>::adopt(new CKeMeshLoaderOBJ(device.get()));
    }
    KeIrrPtr<irr::IrrlichtDevice> device;
    KeIrrPtr<CKeMeshLoaderOBJ> loader;
};

void checkIndices(irr::scene::IMesh& mesh)
{
    for (irr::u32 b = 0; b < mesh.getMeshBufferCount(); ++b)
    {
        irr::scene::IMeshBuffer* buffer = mesh.getMeshBuffer(b);
        const irr::u16* indices = buffer->getIndices();
        for (irr::u32 i = 0; i < buffer->getIndexCount(); ++i)
            if (indices[i] >= buffer->getVertexCount())
                std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScene fuzz;
    // No material file or texture of that name exists: the mesh alone is read.
    auto file =
        KeIrrPtr<irr::io::IReadFile>::adopt(fuzz.device->getFileSystem()->createMemoryReadFile(
            const_cast<uint8_t*>(data), irr::s32(size), "/nonexistent/fuzz.obj", false));
    const auto mesh =
        KeIrrPtr<irr::scene::IAnimatedMesh>::adopt(fuzz.loader->createMesh(file.get()));
    if (mesh && mesh->getMesh(0))
        checkIndices(*mesh->getMesh(0));
    return 0;
}
